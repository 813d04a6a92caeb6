#pragma once

// The time-outs and the certificate report of one request, kept alike by
// HttpClient (requests through Qt's network access manager) and by
// HttpSingleRequestConnection (a request on a connection of its own): the
// rules are HttpClient's (HttpClient.h).

#include "business_logic/platform_and_web_services/api/HttpClient.h"

#include <QUrl>

#include <functional>

class QObject;
class QTimer;

struct HttpRequestTimers {
    QTimer* inactivity = nullptr;
    // None when the options have no connect time-out.
    QTimer* connect = nullptr;

    // Both single-shot, with the options' intervals, children of owner (none
    // fires once it is gone), not started yet. Each runs its function, in
    // owner's context, when it fires.
    HttpRequestTimers(QObject* owner, const HttpClientOptions& options, std::function<void()> onInactive,
                      std::function<void()> onConnectTimeout);

    void start() const;
    void stop() const;
};

// A certificate error of a request, never ignored (the handshake fails after
// it): `refused` set, and onBadCertificate told of the address the first time.
void reportBadCertificateOnce(bool& refused, const std::function<void(const QUrl&)>& onBadCertificate,
                              const QUrl& url);
