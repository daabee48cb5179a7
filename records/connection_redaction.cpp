// Masking by hand for both forms libpq takes, and libpq's own parser to learn the password
// that a message might repeat.
#include "records/connection_redaction.h"

#include <libpq-fe.h>

#include <cctype>

namespace stb::records {
namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool IsUrl(const std::string& text) {
    return StartsWith(text, "postgresql://") || StartsWith(text, "postgres://");
}

// user:secret@ in the URL's authority becomes user:***@.
std::string MaskUserInfo(std::string url) {
    const std::size_t authority = url.find("://") + 3;
    std::size_t end = url.find_first_of("/?", authority);
    if (end == std::string::npos) {
        end = url.size();
    }
    const std::size_t at = url.rfind('@', end);
    if (at == std::string::npos || at < authority) {
        return url;
    }
    const std::size_t colon = url.find(':', authority);
    if (colon != std::string::npos && colon < at) {
        url.replace(colon + 1, at - colon - 1, PASSWORD_MASK);
    }
    return url;
}

// password=... in the URL's query.
std::string MaskQueryPassword(std::string url) {
    std::size_t at = url.find('?');
    while (at != std::string::npos) {
        const std::size_t name = at + 1;
        if (url.compare(name, 9, "password=") == 0) {
            const std::size_t value = name + 9;
            const std::size_t end = url.find('&', value);
            url.replace(value, (end == std::string::npos ? url.size() : end) - value,
                        PASSWORD_MASK);
        }
        at = url.find('&', name);
    }
    return url;
}

// password = value, the value bare or in single quotes with backslash escapes.
std::string MaskKeywordPassword(std::string text) {
    std::size_t at = 0;
    while ((at = text.find("password", at)) != std::string::npos) {
        const bool wordStart = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
        std::size_t p = at + 8;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) {
            ++p;
        }
        if (!wordStart || p >= text.size() || text[p] != '=') {
            at += 8;
            continue;
        }
        ++p;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) {
            ++p;
        }
        std::size_t end = p;
        if (end < text.size() && text[end] == '\'') {
            for (++end; end < text.size() && text[end] != '\''; ++end) {
                if (text[end] == '\\') {
                    ++end;
                }
            }
            end = std::min(end + 1, text.size());
        } else {
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
        }
        text.replace(p, end - p, PASSWORD_MASK);
        at = p + 3;
    }
    return text;
}

std::string PasswordOf(const std::string& connection) {
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), nullptr);
    if (options == nullptr) {
        return {};
    }
    std::string password;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (std::string(option->keyword) == "password" && option->val != nullptr) {
            password = option->val;
        }
    }
    PQconninfoFree(options);
    return password;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return;
    }
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string RedactConnection(const std::string& connection) {
    if (IsUrl(connection)) {
        return MaskQueryPassword(MaskUserInfo(connection));
    }
    return MaskKeywordPassword(connection);
}

std::string ScrubPassword(const std::string& message, const std::string& connection) {
    std::string scrubbed = message;
    ReplaceAll(scrubbed, connection, RedactConnection(connection));
    ReplaceAll(scrubbed, PasswordOf(connection), PASSWORD_MASK);
    return scrubbed;
}

}  // namespace stb::records
