// Keeps passwords out of everything a person sees: a server's connection text with its password
// masked, and libpq's messages with any copy of the password masked.
#pragma once

#include <string>

namespace stb::records {

inline constexpr const char* PASSWORD_MASK = "***";

// A PostgreSQL URL ("postgresql://user:secret@host/db?password=...") or key=value connection
// text with every password replaced by PASSWORD_MASK.
std::string RedactConnection(const std::string& connection);

// message with every occurrence of the connection's password (and of the connection text
// itself) masked.
std::string ScrubPassword(const std::string& message, const std::string& connection);

}  // namespace stb::records
