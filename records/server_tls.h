// Whether a records server's connection asks for TLS that this build cannot give: libpq built
// without it (the Windows build's: Debian has no OpenSSL for MinGW-w64) then says why plainly.
#pragma once

#include <string>

struct pg_conn;

namespace stb::records {

// The reason a connection failed when its sslmode (from the URL, PGSSLMODE or a service file)
// demands TLS and this libpq has none; empty otherwise.
std::string MissingTlsReason(pg_conn* connection);

}  // namespace stb::records
