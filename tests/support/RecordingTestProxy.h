#pragma once

// A small HTTP proxy for tests, on 127.0.0.1 with a port chosen by the
// system. It records every request it is asked to carry and carries it to
// the loopback target:
//  - "CONNECT host:port" (how https goes through a proxy): answers
//    "200 Connection established", then passes the bytes both ways;
//  - absolute form ("GET http://host:port/path HTTP/1.1", how plain http goes
//    through a proxy): forwards each request in origin form, without its
//    Proxy-* headers, and passes the answers back.
// Targets outside the loopback range are refused with 502 (and recorded).
// requireCredentials makes it answer 407 with a Basic challenge to requests
// without the right Proxy-Authorization.
//
//     RecordingTestProxy proxy;
//     environment["https_proxy"] = proxy.address();   // "127.0.0.1:<port>"
//     ... requests ...
//     EXPECT_EQ(proxy.requests().at(0).method, "CONNECT");

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

namespace testsupport {

struct ProxyRequestRecord {
    QByteArray method;  // "CONNECT", "GET", "POST", ...
    QByteArray target;  // "127.0.0.1:4431" or "http://127.0.0.1:8080/path"
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const;
};

class RecordingTestProxy {
public:
    RecordingTestProxy();
    ~RecordingTestProxy();
    RecordingTestProxy(const RecordingTestProxy&) = delete;
    RecordingTestProxy& operator=(const RecordingTestProxy&) = delete;

    quint16 port() const;
    // "127.0.0.1:<port>"
    QString address() const;
    // "PROXY 127.0.0.1:<port>", with "login:password@" when given.
    QString proxyText(const QString& login = {}, const QString& password = {}) const;

    void requireCredentials(const QByteArray& login, const QByteArray& password);

    const std::vector<ProxyRequestRecord>& requests() const;
    // Connections accepted so far.
    int connectionCount() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

}  // namespace testsupport
