// Masking where the client library reads a secret: the same rules of both forms it takes (a
// URL's user info and its query keys, percent-decoded; key=value words, quoted or bare), and its
// own parser afterwards to check that what is shown holds no secret. Text the check does not
// pass is shown as the parsed parameters instead. The secrets are the parameters the library
// itself marks as ones to hide; a key is taken for one in any case and percent-encoded in both
// forms, so that a spelling the library refuses is masked all the same.
#include "records/connection_redaction.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace stb::records {
namespace {

// What the library shows of a parameter that is to be hidden, as in a connection dialog.
constexpr char HIDDEN_DISPLAY = '*';

// Secrets of other versions of the library, masked too where this one refuses the text.
constexpr const char* KNOWN_SECRETS[] = {"password", "sslpassword", "oauth_client_secret"};

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Where in the connection text a secret's value is spelt: [first, second).
using Span = std::pair<std::size_t, std::size_t>;

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool IsUrl(const std::string& text) {
    return StartsWith(text, "postgresql://") || StartsWith(text, "postgres://");
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// %XX sequences decoded, as the library decodes a URL's parts.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && k + 2 < text.size() && HexValue(text[k + 1]) >= 0 &&
            HexValue(text[k + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[k + 1]) * 16 + HexValue(text[k + 2]));
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The keywords the library hides, with the known ones of other versions.
std::vector<std::string> SecretKeywords() {
    std::vector<std::string> secrets(std::begin(KNOWN_SECRETS), std::end(KNOWN_SECRETS));
    PQconninfoOption* options = PQconninfoParse("", nullptr);
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        if (option->dispchar != nullptr && option->dispchar[0] == HIDDEN_DISPLAY &&
            std::find(secrets.begin(), secrets.end(), option->keyword) == secrets.end()) {
            secrets.emplace_back(option->keyword);
        }
    }
    PQconninfoFree(options);
    return secrets;
}

bool IsSecretKeyword(const std::string& keyword) {
    static const std::vector<std::string> secrets = SecretKeywords();
    return std::find(secrets.begin(), secrets.end(), keyword) != secrets.end();
}

// A key as spelt in the text: percent-decoded and in any case.
bool IsSecretSpelling(const std::string& key) {
    return IsSecretKeyword(Lowercase(PercentDecoded(key)));
}

std::vector<Span> UrlSecretSpans(const std::string& url) {
    std::vector<Span> spans;
    const std::size_t authority = url.find("://") + 3;
    // The user info ends at the first '@' met before any '/'.
    const std::size_t stop = url.find_first_of("@/", authority);
    if (stop != std::string::npos && url[stop] == '@') {
        const std::size_t colon = url.find(':', authority);
        if (colon != std::string::npos && colon < stop) {
            spans.emplace_back(colon + 1, stop);
        }
    }
    const std::size_t query = url.find('?', authority);
    for (std::size_t at = query; at != std::string::npos && at < url.size();) {
        const std::size_t name = at + 1;
        std::size_t end = url.find('&', name);
        end = end == std::string::npos ? url.size() : end;
        const std::size_t equals = url.find('=', name);
        if (equals != std::string::npos && equals < end &&
            IsSecretSpelling(url.substr(name, equals - name))) {
            spans.emplace_back(equals + 1, end);
        }
        at = end < url.size() ? end : std::string::npos;
    }
    return spans;
}

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// key = value words, a value bare (a backslash keeps the next character) or in single quotes.
std::vector<Span> KeywordSecretSpans(const std::string& text) {
    std::vector<Span> spans;
    std::size_t p = 0;
    for (;;) {
        while (p < text.size() && IsSpace(text[p])) {
            ++p;
        }
        if (p >= text.size()) {
            return spans;
        }
        const std::size_t key = p;
        while (p < text.size() && text[p] != '=' && !IsSpace(text[p])) {
            ++p;
        }
        const std::string name = text.substr(key, p - key);
        while (p < text.size() && IsSpace(text[p])) {
            ++p;
        }
        if (p >= text.size() || text[p] != '=') {
            return spans;  // not the library's form; what is shown is checked below
        }
        ++p;
        while (p < text.size() && IsSpace(text[p])) {
            ++p;
        }
        const std::size_t value = p;
        if (p < text.size() && text[p] == '\'') {
            for (++p; p < text.size() && text[p] != '\''; ++p) {
                if (text[p] == '\\') {
                    ++p;
                }
            }
            p = std::min(p + 1, text.size());
        } else {
            for (; p < text.size() && !IsSpace(text[p]); ++p) {
                if (text[p] == '\\') {
                    ++p;
                }
            }
            p = std::min(p, text.size());
        }
        if (IsSecretSpelling(name)) {
            spans.emplace_back(value, p);
        }
    }
}

std::vector<Span> SecretSpans(const std::string& connection) {
    return IsUrl(connection) ? UrlSecretSpans(connection) : KeywordSecretSpans(connection);
}

std::string Masked(std::string text, const std::vector<Span>& spans) {
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        text.replace(span->first, span->second - span->first, PASSWORD_MASK);
    }
    return text;
}

// Every parameter the library reads from the text (keyword, value), or nothing when it cannot.
std::optional<Parameters> Parsed(const std::string& text) {
    PQconninfoOption* options = PQconninfoParse(text.c_str(), nullptr);
    if (options == nullptr) {
        return std::nullopt;
    }
    Parameters given;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->val != nullptr) {
            given.emplace_back(option->keyword, option->val);
        }
    }
    PQconninfoFree(options);
    return given;
}

std::vector<std::string> SecretsIn(const Parameters& parameters) {
    std::vector<std::string> secrets;
    for (const auto& [keyword, value] : parameters) {
        if (IsSecretKeyword(keyword)) {
            secrets.push_back(value);
        }
    }
    return secrets;
}

std::vector<std::string> SecretsOf(const std::string& connection) {
    const auto parameters = Parsed(connection);
    return parameters ? SecretsIn(*parameters) : std::vector<std::string>{};
}

// The parameters as key=value words, the secrets masked.
std::string ParametersText(const Parameters& parameters) {
    std::string text;
    for (const auto& [keyword, value] : parameters) {
        text += (text.empty() ? "" : " ") + keyword + "=" +
                (IsSecretKeyword(keyword) ? std::string(PASSWORD_MASK) : value);
    }
    return text;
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
    const std::string masked = Masked(connection, SecretSpans(connection));
    const auto given = Parsed(connection);
    if (!given || SecretsIn(*given).empty()) {
        // Nothing reads a secret from text the library cannot parse; the mask is a guess.
        return masked;
    }
    const auto shown = Parsed(masked);
    const std::vector<std::string> left = shown ? SecretsIn(*shown) : std::vector<std::string>{};
    if (shown && std::all_of(left.begin(), left.end(),
                             [](const std::string& value) { return value == PASSWORD_MASK; })) {
        return masked;
    }
    return ParametersText(*given);
}

std::string ScrubSecrets(const std::string& message, const std::string& connection) {
    std::string scrubbed = message;
    ReplaceAll(scrubbed, connection, RedactConnection(connection));
    for (const Span& span : SecretSpans(connection)) {
        ReplaceAll(scrubbed, connection.substr(span.first, span.second - span.first),
                   PASSWORD_MASK);
    }
    for (const std::string& secret : SecretsOf(connection)) {
        ReplaceAll(scrubbed, secret, PASSWORD_MASK);
    }
    return scrubbed;
}

}  // namespace stb::records
