// SPDX-License-Identifier: MIT
#include "webconfig.h"

#include <crypt.h>
#include <yaml-cpp/yaml.h>

#include <array>
#include <cctype>
#include <fstream>
#include <sstream>

namespace lumivex {

namespace {

[[noreturn]] void fail(std::string_view name, const YAML::Mark& mark, const std::string& message) {
    const std::string line = mark.is_null() ? std::string("1") : std::to_string(mark.line + 1);
    throw WebConfigError(std::string(name) + ":" + line + ": " + message);
}

std::string scalarOf(std::string_view name, const YAML::Node& node, const std::string& what) {
    if (!node.IsScalar() || node.Scalar().empty()) {
        fail(name, node.Mark(), what + " must be a non-empty string");
    }
    return node.Scalar();
}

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
    const char* result = crypt_rn("", hash.c_str(), &data, sizeof data);
    return result != nullptr && result[0] != '*';
}

TlsServerConfig readTls(std::string_view name, const YAML::Node& node) {
    if (!node.IsMap()) {
        fail(name, node.Mark(), "tls_server_config must be a mapping with cert_file and key_file");
    }
    TlsServerConfig tls;
    for (const auto& entry : node) {
        const std::string key = entry.first.Scalar();
        if (key == "cert_file") {
            tls.certFile = scalarOf(name, entry.second, "cert_file");
        } else if (key == "key_file") {
            tls.keyFile = scalarOf(name, entry.second, "key_file");
        } else {
            fail(name,
                 entry.first.Mark(),
                 "tls_server_config." + key + " is not supported (only cert_file and key_file are)");
        }
    }
    if (tls.certFile.empty() || tls.keyFile.empty()) {
        fail(name, node.Mark(), "tls_server_config needs both cert_file and key_file");
    }
    return tls;
}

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

WebConfig parseWebConfig(std::string_view text, std::string_view name) {
    YAML::Node root;
    try {
        root = YAML::Load(std::string(text));
    } catch (const YAML::Exception& error) {
        fail(name, error.mark, error.msg);
    }
    WebConfig config;
    if (root.IsNull()) {
        return config;
    }
    if (!root.IsMap()) {
        fail(name, root.Mark(), "expected a mapping (tls_server_config, basic_auth_users)");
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
                if (userName.find(':') != std::string::npos) {
                    fail(name, user.first.Mark(), "a user name cannot hold ':'");
                }
                if (!usableBcrypt(hash)) {
                    fail(name, user.second.Mark(), "the password of " + userName + " is not a bcrypt hash ($2y$...)");
                }
                config.basicAuthUsers[userName] = hash;
            }
        } else if (key == "tls_server_config") {
            if (!value.IsNull()) {
                readTls(name, value);
                fail(name, entry.first.Mark(), std::string(TlsUnavailable));
            }
        } else if (key == "http_server_config") {
            fail(name, entry.first.Mark(), "http_server_config is not supported");
        } else {
            fail(name, entry.first.Mark(), "unknown key '" + key + "' (expected tls_server_config, basic_auth_users)");
        }
    }
    return config;
}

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
