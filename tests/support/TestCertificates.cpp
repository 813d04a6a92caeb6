/*
 * Builds throwaway X.509 certificates with OpenSSL and hands them out as Qt TLS objects and ready
 * configurations. The authority comes first, because its name and key go into the server
 * certificate; the self-signed one depends on neither. Each result crosses from OpenSSL to Qt as
 * PEM text in a memory buffer. The set is built on the first call of shared(), and the
 * configuration methods only read it. A failed check throws std::runtime_error, and the smart
 * pointers free what was made until then.
 */
#include "support/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

struct PkiKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkiCertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct PkiBioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using PkiKey = std::unique_ptr<EVP_PKEY, PkiKeyDeleter>;
using PkiCert = std::unique_ptr<X509, PkiCertDeleter>;

void pkiCheck(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("TestCertificates: ") + what);
}

PkiKey pkiNewKey() {
    PkiKey key(EVP_EC_gen("P-256"));
    pkiCheck(key != nullptr, "key generation");
    return key;
}

// The issuer is passed along because some extension values are worked out from the certificates in
// the context. X509_add_ext stores a copy, so the extension made here is freed here.
void pkiAddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    pkiCheck(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for key, named commonName, signed by issuerKey (issuer null: self-signed).
PkiCert pkiNewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                          bool authority) {
    PkiCert cert(X509_new());
    pkiCheck(cert != nullptr, "certificate");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Offsets are in seconds from now. The hour in the past tolerates a clock that is slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tessaryn tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    // A self-signed certificate is its own issuer, so its subject must be complete before the name
    // is copied from it.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (authority) {
        pkiAddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        pkiAddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // "hash" is computed from the certificate's public key, which therefore has to be set
        // earlier.
        pkiAddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        pkiAddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        pkiAddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        pkiAddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients that connect by address look for an IP entry here; a DNS entry holding the same
        // digits would not match.
        pkiAddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Signing comes last because the signature covers all the fields above. X509_sign returns the
    // signature's length, or 0 on failure.
    pkiCheck(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signature");
    return cert;
}

// The data pointer belongs to the BIO; QByteArray copies the bytes, so the result outlives it.
QByteArray pkiBioBytes(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

QSslCertificate pkiToQt(X509* cert) {
    std::unique_ptr<BIO, PkiBioDeleter> bio(BIO_new(BIO_s_mem()));
    pkiCheck(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
    return QSslCertificate(pkiBioBytes(bio.get()), QSsl::Pem);
}

QSslKey pkiToQt(EVP_PKEY* key) {
    std::unique_ptr<BIO, PkiBioDeleter> bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase: the key is written unencrypted, so Qt can read it without
    // asking.
    pkiCheck(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    // The algorithm given here must match the kind of key pkiNewKey makes.
    return QSslKey(pkiBioBytes(bio.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
}

TestCertificates makeTestCertificates() {
    const PkiKey authorityKey = pkiNewKey();
    const PkiCert authority =
        pkiNewCertificate(authorityKey.get(), "Tessaryn test authority", nullptr, authorityKey.get(), 1, true);
    const PkiKey serverKey = pkiNewKey();
    const PkiCert server =
        pkiNewCertificate(serverKey.get(), "127.0.0.1", authority.get(), authorityKey.get(), 2, false);
    const PkiKey selfSignedKey = pkiNewKey();
    const PkiCert selfSigned =
        pkiNewCertificate(selfSignedKey.get(), "127.0.0.1", nullptr, selfSignedKey.get(), 3, false);

    TestCertificates out;
    out.authority = pkiToQt(authority.get());
    out.server = pkiToQt(server.get());
    out.serverKey = pkiToQt(serverKey.get());
    out.selfSigned = pkiToQt(selfSigned.get());
    out.selfSignedKey = pkiToQt(selfSignedKey.get());
    // Qt turns PEM it cannot parse into a null object instead of throwing.
    pkiCheck(!out.authority.isNull() && !out.server.isNull() && !out.serverKey.isNull(), "conversion");
    return out;
}

QSslConfiguration pkiServerConfiguration(const QSslCertificate& certificate, const QSslKey& key,
                                         const QList<QSslCertificate>& chain) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The server's own certificate must lead the list, followed by any intermediates.
    configuration.setLocalCertificateChain(QList<QSslCertificate>{certificate} + chain);
    configuration.setPrivateKey(key);
    // The server side asks its clients for no certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

}  // namespace

const TestCertificates& TestCertificates::shared() {
    // Initialised once, even with concurrent callers; if making them throws, the next call tries
    // again.
    static const TestCertificates certificates = makeTestCertificates();
    return certificates;
}

QSslConfiguration TestCertificates::serverConfiguration() const {
    return pkiServerConfiguration(server, serverKey, {});
}

QSslConfiguration TestCertificates::selfSignedServerConfiguration() const {
    return pkiServerConfiguration(selfSigned, selfSignedKey, {});
}

QSslConfiguration TestCertificates::clientConfigurationTrustingAuthority() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Changes only this copy, so the default configuration still does not trust the authority.
    configuration.addCaCertificate(authority);
    return configuration;
}

}  // namespace testsupport
