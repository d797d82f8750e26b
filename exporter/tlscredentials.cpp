// SPDX-License-Identifier: MIT
#include "tlscredentials.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace lumivex {

namespace {

// Reads the PEM files that a TlsServerConfig names, checks each one with GnuTLS and returns them
// with a GnuTLS priority string. Any failure throws TlsCredentialsError naming the file and the
// reason. loadTlsCredentials parses the certificate and the key separately, so a malformed file is
// blamed under its own path. It then loads the pair into a temporary credentials object, so a key
// that does not belong to its certificate is caught, and next reads the optional client CA. The
// priority string is compiled once only to prove GnuTLS accepts it. Only the PEM texts and
// settings are returned; every GnuTLS object is freed.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw TlsCredentialsError(path + ": cannot be read: " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw TlsCredentialsError(path + ": cannot be read: " + std::strerror(errno));
    }
    return text.str();
}

// Wraps the string's bytes as a GnuTLS datum without copying them, so the datum is valid only
// while `text` lives unchanged. The const_cast is needed only because the struct's pointer is
// non-const.
gnutls_datum_t datumOf(const std::string& text) {
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), static_cast<unsigned>(text.size())};
}

// Frees the credentials object when the owning unique_ptr goes out of scope, so a throw after
// allocation still releases it.
struct CredentialsDeleter {
    void operator()(gnutls_certificate_credentials_t credentials) const {
        gnutls_certificate_free_credentials(credentials);
    }
};
using Credentials = std::unique_ptr<gnutls_certificate_credentials_st, CredentialsDeleter>;

Credentials newCredentials() {
    gnutls_certificate_credentials_t credentials = nullptr;
    if (const int error = gnutls_certificate_allocate_credentials(&credentials); error < 0) {
        throw TlsCredentialsError(std::string("gnutls_certificate_allocate_credentials: ") + gnutls_strerror(error));
    }
    return Credentials(credentials);
}

// The number of certificates in the PEM text; TlsCredentialsError naming `path` when none.
void checkCertificates(const std::string& path, const std::string& pem) {
    gnutls_x509_crt_t* list = nullptr;
    unsigned count = 0;
    const gnutls_datum_t data = datumOf(pem);
    // Parses every certificate in the text into an array that GnuTLS allocates. A zero count is
    // refused as well as a negative code, so a file with no certificate never passes.
    const int error = gnutls_x509_crt_list_import2(&list, &count, &data, GNUTLS_X509_FMT_PEM, 0);
    if (error < 0 || count == 0) {
        throw TlsCredentialsError(
            path + ": not a PEM certificate: " + (error < 0 ? gnutls_strerror(error) : "no certificate in it"));
    }
    // Only validity is wanted here: each parsed certificate is released, and then the array.
    for (unsigned i = 0; i < count; ++i) {
        gnutls_x509_crt_deinit(list[i]);
    }
    gnutls_free(list);
}

void checkKey(const std::string& path, const std::string& pem) {
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_privkey_init(&key);
    const gnutls_datum_t data = datumOf(pem);
    // GNUTLS_PKCS_PLAIN with no password accepts only an unencrypted key, so a
    // passphrase-protected key fails here with its path.
    const int error = gnutls_x509_privkey_import2(key, &data, GNUTLS_X509_FMT_PEM, nullptr, GNUTLS_PKCS_PLAIN);
    // The key is freed before the error test, so both paths release it.
    gnutls_x509_privkey_deinit(key);
    if (error < 0) {
        throw TlsCredentialsError(path + ": not an unencrypted PEM private key: " + gnutls_strerror(error));
    }
}

}  // namespace

// Starts from NORMAL with every version removed, then adds back each version from max down to min.
// For example, Tls12 to Tls13 gives "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2". The enum value
// is the index into Names, and min must not be above max, which readTls ensures.
std::string tlsPriorities(TlsVersion min, TlsVersion max) {
    static constexpr std::array<std::string_view, 4> Names{"TLS1.0", "TLS1.1", "TLS1.2", "TLS1.3"};
    std::string priorities = "NORMAL:-VERS-ALL";
    // The loop counts down and breaks right after appending min, so min equal to max adds one
    // version and the unsigned index never goes below min.
    for (auto version = static_cast<std::size_t>(max);; --version) {
        priorities += ":+VERS-" + std::string(Names.at(version));
        if (version == static_cast<std::size_t>(min)) {
            break;
        }
    }
    return priorities;
}

TlsCredentials loadTlsCredentials(const TlsServerConfig& config) {
    TlsCredentials loaded;
    loaded.certificatePem = readFile(config.certFile);
    loaded.keyPem = readFile(config.keyFile);
    checkCertificates(config.certFile, loaded.certificatePem);
    checkKey(config.keyFile, loaded.keyPem);
    const Credentials credentials = newCredentials();
    const gnutls_datum_t certificate = datumOf(loaded.certificatePem);
    const gnutls_datum_t key = datumOf(loaded.keyPem);
    // Loading certificate and key together is where GnuTLS rejects a key that does not match the
    // certificate, so the message names both files.
    if (const int error = gnutls_certificate_set_x509_key_mem2(
            credentials.get(), &certificate, &key, GNUTLS_X509_FMT_PEM, nullptr, 0);
        error < 0) {
        throw TlsCredentialsError(config.keyFile + ": cannot serve with " + config.certFile + ": " +
                                  gnutls_strerror(error));
    }
    // The client CA is optional; when it is set it must hold at least one certificate, otherwise
    // clientCaPem stays empty.
    if (!config.clientCaFile.empty()) {
        loaded.clientCaPem = readFile(config.clientCaFile);
        checkCertificates(config.clientCaFile, loaded.clientCaPem);
    }
    loaded.clientAuth = config.clientAuth;
    loaded.priorities = tlsPriorities(config.minVersion, config.maxVersion);
    gnutls_priority_t priority = nullptr;
    const char* at = nullptr;
    // Only proves that this GnuTLS accepts the chosen versions; the compiled priority is freed at
    // once, and the string itself is what the web server receives.
    if (const int error = gnutls_priority_init2(&priority, loaded.priorities.c_str(), &at, 0); error < 0) {
        throw TlsCredentialsError("the TLS versions from min_version to max_version cannot be served: " +
                                  std::string(gnutls_strerror(error)));
    }
    gnutls_priority_deinit(priority);
    return loaded;
}

}  // namespace lumivex
