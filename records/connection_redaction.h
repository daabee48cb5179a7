// Keeps secrets out of everything a person sees: a server's connection text with its passwords
// (every parameter libpq hides, under any spelling) masked, and libpq's messages with any copy
// of them masked.
#pragma once

#include <string>

namespace stb::records {

inline constexpr const char* PASSWORD_MASK = "***";

// A PostgreSQL URL ("postgresql://user:secret@host/db?sslpassword=...") or key=value connection
// text with every secret replaced by PASSWORD_MASK.
std::string RedactConnection(const std::string& connection);

// message with every occurrence of the connection's secrets (and of the connection text itself)
// masked.
std::string ScrubSecrets(const std::string& message, const std::string& connection);

}  // namespace stb::records
