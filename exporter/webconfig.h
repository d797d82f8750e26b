// SPDX-License-Identifier: MIT
// The web configuration of Prometheus exporters (--web.config.file): YAML
// with basic_auth_users (user: bcrypt hash), read with yaml-cpp and checked
// whole before the exporter starts. tls_server_config (cert_file, key_file)
// is read and then refused: see TlsUnavailable.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumivex {

// A web configuration that cannot be used; what() names the file and the line
// at fault: "web.yml:3: ...".
class WebConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why tls_server_config is refused. Debian 12's civetweb (1.15), under
// prometheus-cpp's Exposer, is built with TLS but loads libssl.so at run time
// through the OpenSSL 1.1 interface: with OpenSSL 3 a function it looks up is
// missing, and the first TLS connection crashes the server. Put a TLS proxy
// in front of the exporter, or scrape it over a trusted network.
inline constexpr std::string_view TlsUnavailable =
    "tls_server_config is not supported: the web server library of this build (Debian's civetweb 1.15) "
    "cannot serve TLS with OpenSSL 3; serve the exporter behind a TLS proxy instead";

struct TlsServerConfig {
    std::string certFile;
    std::string keyFile;
};

struct WebConfig {
    std::map<std::string, std::string> basicAuthUsers;  // user name: bcrypt hash
};

// The configuration in `text`, read from the file `name` (for messages).
WebConfig parseWebConfig(std::string_view text, std::string_view name);
// The configuration in the file; WebConfigError also when it cannot be read.
WebConfig readWebConfig(const std::string& path);

// True when the password matches the bcrypt hash (libxcrypt's crypt_rn).
bool bcryptMatches(const std::string& password, const std::string& hash);

// The user name and password of an "Authorization: Basic ..." header value;
// none when it is not one.
struct BasicCredentials {
    std::string user;
    std::string password;
};
std::optional<BasicCredentials> parseBasicAuthorization(std::string_view header);

}  // namespace lumivex
