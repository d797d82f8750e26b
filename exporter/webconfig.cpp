// SPDX-License-Identifier: MIT
#include "webconfig.h"

#include <crypt.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>

namespace lumivex {

namespace {

// Turns the web configuration YAML into a WebConfig and decodes HTTP Basic credentials. It throws
// WebConfigError as "name:line: message" at the first problem. parseWebConfig walks the top-level
// mapping and checks basic_auth_users itself. It hands tls_server_config to readTls and
// http_server_config to readHttpServerConfig. Each of these refuses unknown keys and reports
// through fail, using yaml-cpp's marks for the line. At request time, parseBasicAuthorization
// splits a header value into user and password through decodeBase64, and bcryptMatches compares a
// password with a configured hash using libxcrypt.
[[noreturn]] void fail(std::string_view name, const YAML::Mark& mark, const std::string& message) {
    const std::string line = mark.is_null() ? std::string("1") : std::to_string(mark.line + 1);
    throw WebConfigError(std::string(name) + ":" + line + ": " + message);
}

std::string scalarOf(std::string_view name, const YAML::Node& node, const std::string& what) {
    // Refuses maps, sequences and null as well as an empty scalar, so a key left without a value,
    // like "cert_file:", fails here with its line.
    if (!node.IsScalar() || node.Scalar().empty()) {
        fail(name, node.Mark(), what + " must be a non-empty string");
    }
    return node.Scalar();
}

// Checks only the shape: 60 characters starting with $2a$, $2b$ or $2y$. Whether libxcrypt can use
// the hash is left to usableBcrypt.
bool looksLikeBcrypt(const std::string& hash) {
    return hash.size() == 60 && hash[0] == '$' && hash[1] == '2' &&
           (hash[2] == 'a' || hash[2] == 'b' || hash[2] == 'y') && hash[3] == '$';
}

// A bcrypt hash that libxcrypt takes as a setting.
bool usableBcrypt(const std::string& hash) {
    if (!looksLikeBcrypt(hash)) {
        return false;
    }
    crypt_data data{};
    // Hashing the empty password with the hash as the setting tests whether libxcrypt can parse
    // its cost and salt. A null result, or one starting with '*', is how crypt_rn reports a
    // rejected setting.
    const char* result = crypt_rn("", hash.c_str(), &data, sizeof data);
    return result != nullptr && result[0] != '*';
}

// Returns the value whose spelling equals the scalar exactly, so case matters. While scanning, it
// collects the spellings it passes, so a miss can list all of them, for example "min_version
// 'TLS14' is not one of TLS10, TLS11, TLS12, TLS13".
template <typename Value, std::size_t Size>
Value namedValue(std::string_view name, const YAML::Node& node, const std::string& what,
                 const std::array<std::pair<std::string_view, Value>, Size>& names) {
    const std::string text = scalarOf(name, node, what);
    std::string known;
    for (const auto& [spelling, value] : names) {
        if (spelling == text) {
            return value;
        }
        known += (known.empty() ? "" : ", ") + std::string(spelling);
    }
    // fail is [[noreturn]], so no return statement is needed after the loop.
    fail(name, node.Mark(), what + " '" + text + "' is not one of " + known);
}

// Lookup is by exact spelling; the order of the entries only sets the order in which error
// messages list them.
constexpr std::array<std::pair<std::string_view, ClientAuth>, 5> ClientAuthNames{{
    {"NoClientCert", ClientAuth::NoClientCert},
    {"RequestClientCert", ClientAuth::RequestClientCert},
    {"RequireAnyClientCert", ClientAuth::RequireAnyClientCert},
    {"VerifyClientCertIfGiven", ClientAuth::VerifyClientCertIfGiven},
    {"RequireAndVerifyClientCert", ClientAuth::RequireAndVerifyClientCert},
}};

constexpr std::array<std::pair<std::string_view, TlsVersion>, 4> TlsVersionNames{{
    {"TLS10", TlsVersion::Tls10},
    {"TLS11", TlsVersion::Tls11},
    {"TLS12", TlsVersion::Tls12},
    {"TLS13", TlsVersion::Tls13},
}};

// Fills a TlsServerConfig from the mapping and keeps the defaults (no client certificate, TLS12 to
// TLS13) for keys that are absent. After reading, it checks the combinations: both files are
// given, a client CA is present exactly when the policy can use one, and the versions are in
// order.
TlsServerConfig readTls(std::string_view name, const YAML::Node& node) {
    if (!node.IsMap()) {
        fail(name, node.Mark(), "tls_server_config must be a mapping with cert_file and key_file");
    }
    TlsServerConfig tls;
    for (const auto& entry : node) {
        const std::string key = entry.first.Scalar();
        const YAML::Node& value = entry.second;
        if (key == "cert_file") {
            tls.certFile = scalarOf(name, value, "cert_file");
        } else if (key == "key_file") {
            tls.keyFile = scalarOf(name, value, "key_file");
        } else if (key == "client_auth_type") {
            tls.clientAuth = namedValue(name, value, "client_auth_type", ClientAuthNames);
        } else if (key == "client_ca_file") {
            tls.clientCaFile = scalarOf(name, value, "client_ca_file");
        } else if (key == "min_version") {
            tls.minVersion = namedValue(name, value, "min_version", TlsVersionNames);
        } else if (key == "max_version") {
            tls.maxVersion = namedValue(name, value, "max_version", TlsVersionNames);
        } else {
            fail(name,
                 entry.first.Mark(),
                 "unknown key 'tls_server_config." + key +
                     "' (expected cert_file, key_file, client_auth_type, client_ca_file, min_version, max_version)");
        }
    }
    if (tls.certFile.empty() || tls.keyFile.empty()) {
        fail(name, node.Mark(), "tls_server_config needs both cert_file and key_file");
    }
    // Only the two verifying policies check certificates against a CA, so only they require
    // client_ca_file. A CA with NoClientCert would never be consulted and is refused below.
    const bool verifies = tls.clientAuth == ClientAuth::VerifyClientCertIfGiven ||
                          tls.clientAuth == ClientAuth::RequireAndVerifyClientCert;
    if (verifies && tls.clientCaFile.empty()) {
        fail(name,
             node.Mark(),
             "tls_server_config: client_auth_type checks client certificates: it needs client_ca_file");
    }
    if (!tls.clientCaFile.empty() && tls.clientAuth == ClientAuth::NoClientCert) {
        fail(
            name, node.Mark(), "tls_server_config: client_ca_file needs a client_auth_type that asks for certificates");
    }
    // The enumerators are declared from oldest to newest, so comparing them compares versions.
    // TLS13 to TLS12 fails, and equal values allow a single version.
    if (tls.minVersion > tls.maxVersion) {
        fail(name, node.Mark(), "tls_server_config: min_version is above max_version");
    }
    return tls;
}

// The token characters of HTTP field names: letters, digits and these symbols. A space or a colon
// therefore makes a name invalid.
bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Headers the server writes itself, which the configuration cannot set.
bool serverOwnHeader(std::string name) {
    // Header names are case-insensitive, so a lowered copy is compared; "Content-Type" is caught
    // as well as "content-type".
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const std::string_view own : {"content-type",
                                       "content-length",
                                       "content-encoding",
                                       "transfer-encoding",
                                       "connection",
                                       "date",
                                       "www-authenticate",
                                       "allow",
                                       "retry-after"}) {
        if (name == own) {
            return true;
        }
    }
    return false;
}

// Returns the headers in file order; a null headers entry yields none. A name that is not a token
// or that the server sets itself is refused, and so is a value holding a control character,
// because CR or LF in a value would end the header line.
std::vector<std::pair<std::string, std::string>> readHttpServerConfig(std::string_view name, const YAML::Node& node) {
    if (!node.IsMap()) {
        fail(name, node.Mark(), "http_server_config must be a mapping with headers");
    }
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& entry : node) {
        const std::string key = entry.first.Scalar();
        if (key != "headers") {
            fail(name, entry.first.Mark(), "unknown key 'http_server_config." + key + "' (expected headers)");
        }
        if (entry.second.IsNull()) {
            continue;
        }
        if (!entry.second.IsMap()) {
            fail(name, entry.second.Mark(), "http_server_config.headers must map header names to values");
        }
        for (const auto& header : entry.second) {
            const std::string headerName = scalarOf(name, header.first, "a header name");
            const std::string value = scalarOf(name, header.second, "the value of " + headerName);
            if (!std::all_of(headerName.begin(), headerName.end(), isTokenChar)) {
                fail(name, header.first.Mark(), "'" + headerName + "' is not a header name");
            }
            if (serverOwnHeader(headerName)) {
                fail(name, header.first.Mark(), "the header " + headerName + " is the server's own");
            }
            // Bytes below space other than tab, and DEL, are refused. Bytes from 0x80 up pass,
            // because the test converts to unsigned char.
            if (std::any_of(value.begin(), value.end(), [](char c) {
                    return (static_cast<unsigned char>(c) < ' ' && c != '\t') || c == 0x7f;
                })) {
                fail(name, header.second.Mark(), "the value of " + headerName + " holds a control character");
            }
            headers.emplace_back(headerName, value);
        }
    }
    return headers;
}

// The standard base64 alphabet, not the URL-safe one. Any other character, '=' included, gives -1;
// decodeBase64 strips '=' beforehand.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Strips trailing '=' and then emits a byte each time eight bits are buffered. For example, "YTpi"
// gives 24 bits, which are the three bytes "a:b". Padding is not required, and fewer than eight
// bits left at the end are dropped.
std::optional<std::string> decodeBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = base64Value(c);
        if (value < 0) {
            return std::nullopt;
        }
        // Old high bits are never cleared from buffer; only the low bits matter, because each byte
        // is taken by shifting right by the remaining count and masking with 0xff.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return bytes;
}

}  // namespace

// A YAML syntax error is rethrown through fail with the parser's own mark and message. Each
// section is fully checked before it is stored in the result.
WebConfig parseWebConfig(std::string_view text, std::string_view name) {
    YAML::Node root;
    try {
        root = YAML::Load(std::string(text));
    } catch (const YAML::Exception& error) {
        fail(name, error.mark, error.msg);
    }
    WebConfig config;
    // An empty or comment-only file loads as null and means no users, plain HTTP and no extra
    // headers.
    if (root.IsNull()) {
        return config;
    }
    if (!root.IsMap()) {
        fail(name, root.Mark(), "expected a mapping (tls_server_config, http_server_config, basic_auth_users)");
    }
    for (const auto& entry : root) {
        const std::string key = entry.first.Scalar();
        const YAML::Node& value = entry.second;
        if (key == "basic_auth_users") {
            if (value.IsNull()) {
                continue;
            }
            if (!value.IsMap()) {
                fail(name, value.Mark(), "basic_auth_users must map user names to bcrypt hashes");
            }
            for (const auto& user : value) {
                const std::string userName = scalarOf(name, user.first, "a user name");
                const std::string hash = scalarOf(name, user.second, "the hash of " + userName);
                // Basic credentials split user from password at the first ':'. A user name holding
                // one could therefore never match what parseBasicAuthorization returns.
                if (userName.find(':') != std::string::npos) {
                    fail(name, user.first.Mark(), "a user name cannot hold ':'");
                }
                // Checked when the file is loaded, so a mistyped hash stops startup instead of
                // refusing every login later.
                if (!usableBcrypt(hash)) {
                    fail(name, user.second.Mark(), "the password of " + userName + " is not a bcrypt hash ($2y$...)");
                }
                config.basicAuthUsers[userName] = hash;
            }
        } else if (key == "tls_server_config") {
            if (!value.IsNull()) {
                config.tls = readTls(name, value);
            }
        } else if (key == "http_server_config") {
            if (!value.IsNull()) {
                config.headers = readHttpServerConfig(name, value);
            }
        } else {
            fail(name,
                 entry.first.Mark(),
                 "unknown key '" + key + "' (expected tls_server_config, http_server_config, basic_auth_users)");
        }
    }
    return config;
}

// Reads the whole file in binary mode and parses it with the path as the name shown in messages.
WebConfig readWebConfig(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw WebConfigError(path + ": cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw WebConfigError(path + ": cannot be read");
    }
    return parseWebConfig(text.str(), path);
}

// Hashes the password again, using the stored hash as the setting; equal output means the password
// matches. The loop ORs together every byte difference instead of stopping at the first one, so
// the time taken does not depend on where the strings first differ.
bool bcryptMatches(const std::string& password, const std::string& hash) {
    crypt_data data{};
    const char* result = crypt_rn(password.c_str(), hash.c_str(), &data, sizeof data);
    if (result == nullptr || result[0] == '*') {
        return false;
    }
    const std::string_view computed(result);
    if (computed.size() != hash.size()) {
        return false;
    }
    unsigned char differ = 0;
    for (std::size_t i = 0; i < hash.size(); ++i) {
        differ |= static_cast<unsigned char>(computed[i] ^ hash[i]);
    }
    return differ == 0;
}

// Accepts the scheme in any letter case, followed by any number of spaces, and refuses values over
// 4096 bytes before decoding. The split is at the first colon, so the password may hold colons:
// "Basic YTpiOmM=" decodes to "a:b:c", which gives user "a" and password "b:c".
std::optional<BasicCredentials> parseBasicAuthorization(std::string_view header) {
    constexpr std::string_view Scheme = "Basic ";
    if (header.size() < Scheme.size() || header.size() > 4096) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < Scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) !=
            std::tolower(static_cast<unsigned char>(Scheme[i]))) {
            return std::nullopt;
        }
    }
    header.remove_prefix(Scheme.size());
    while (!header.empty() && header.front() == ' ') {
        header.remove_prefix(1);
    }
    const std::optional<std::string> decoded = decodeBase64(header);
    if (!decoded) {
        return std::nullopt;
    }
    const std::size_t colon = decoded->find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    return BasicCredentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

}  // namespace lumivex
