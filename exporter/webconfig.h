// SPDX-License-Identifier: MIT
// The web configuration of Prometheus exporters (--web.config.file): YAML
// with basic_auth_users (user: bcrypt hash), tls_server_config and
// http_server_config.headers, read with yaml-cpp and checked whole before it
// is used; an unknown key is refused with its line. The files it names are
// read by TlsCredentials.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivex {

// A web configuration that cannot be used; what() names the file and the line
// at fault: "web.yml:3: ...".
class WebConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Who must show a certificate, as the exporter toolkit names the policies.
enum class ClientAuth {
    NoClientCert,                // none asked for
    RequestClientCert,           // asked for, not needed, not checked
    RequireAnyClientCert,        // needed, not checked
    VerifyClientCertIfGiven,     // not needed; checked against client_ca_file when shown
    RequireAndVerifyClientCert,  // needed and checked against client_ca_file
};

enum class TlsVersion { Tls10, Tls11, Tls12, Tls13 };

struct TlsServerConfig {
    std::string certFile;
    std::string keyFile;
    ClientAuth clientAuth = ClientAuth::NoClientCert;
    std::string clientCaFile;  // empty: none
    TlsVersion minVersion = TlsVersion::Tls12;
    TlsVersion maxVersion = TlsVersion::Tls13;
};

struct WebConfig {
    std::map<std::string, std::string> basicAuthUsers;         // user name: bcrypt hash
    std::optional<TlsServerConfig> tls;                        // none: plain HTTP
    std::vector<std::pair<std::string, std::string>> headers;  // added to every response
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
