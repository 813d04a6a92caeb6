#pragma once

// Certificates made when the test program runs (OpenSSL), never stored: a
// test certificate authority and a server certificate it signed for
// 127.0.0.1 and localhost, plus a self-signed certificate no one trusts.
// Made once per test program (EC P-256 keys, valid from an hour ago for two
// days).
//
//     const TestCertificates& pki = TestCertificates::shared();
//     FakeHttpServer server(pki.serverConfiguration());            // https fake
//     settings.sslConfiguration = pki.clientConfigurationTrustingAuthority();
//     // or QSslConfiguration::defaultConfiguration(): the fake is untrusted

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace testsupport {

struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server;  // signed by authority; subject alternative names IP 127.0.0.1 and DNS localhost
    QSslKey serverKey;
    QSslCertificate selfSigned;  // for 127.0.0.1 and localhost, signed by nobody we trust
    QSslKey selfSignedKey;

    static const TestCertificates& shared();

    // Server side of a fake that presents the authority-signed certificate.
    QSslConfiguration serverConfiguration() const;
    // Server side of a fake that presents the self-signed certificate.
    QSslConfiguration selfSignedServerConfiguration() const;
    // A client configuration that trusts the system store plus the test authority.
    QSslConfiguration clientConfigurationTrustingAuthority() const;
};

}  // namespace testsupport
