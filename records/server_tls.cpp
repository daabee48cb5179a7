#include "records/server_tls.h"

#include <libpq-fe.h>

#include <memory>
#include <string_view>

namespace stb::records {

std::string MissingTlsReason(pg_conn* connection) {
    // A libpq with TLS names its library even without a connection.
    if (connection == nullptr || PQsslAttribute(nullptr, "library") != nullptr) {
        return {};
    }
    // The options the connection was made with, defaults and the environment's included.
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfo(connection), PQconninfoFree);
    for (const PQconninfoOption* option = options.get(); option != nullptr && option->keyword;
         ++option) {
        if (std::string_view(option->keyword) != "sslmode" || option->val == nullptr) {
            continue;
        }
        const std::string_view mode = option->val;
        if (mode == "require" || mode == "verify-ca" || mode == "verify-full") {
            return "sslmode=" + std::string(mode) +
                   " demands TLS, and this build of stbflash has none (sslmode=prefer, allow or "
                   "disable connect without it)";
        }
    }
    return {};
}

}  // namespace stb::records
