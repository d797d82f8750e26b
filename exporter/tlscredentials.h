// SPDX-License-Identifier: MIT
// The certificate, key and client CA that tls_server_config names, read and
// checked with GnuTLS before the web server takes them: a file that cannot
// be read, is not PEM, or a key that does not match its certificate is an
// error naming the file and the reason, never a server without TLS.
#pragma once

#include "webconfig.h"

#include <stdexcept>
#include <string>

namespace lumivex {

class TlsCredentialsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TlsCredentials {
    std::string certificatePem;
    std::string keyPem;
    std::string clientCaPem;  // empty: none
    ClientAuth clientAuth = ClientAuth::NoClientCert;
    std::string priorities;  // GnuTLS's, the versions from min_version to max_version
};

TlsCredentials loadTlsCredentials(const TlsServerConfig& config);

// "NORMAL:-VERS-ALL:+VERS-TLS1.2:+VERS-TLS1.3" for TLS12 to TLS13.
std::string tlsPriorities(TlsVersion min, TlsVersion max);

}  // namespace lumivex
