#include "business_logic/platform_and_web_services/api/HttpRequestTimeouts.h"

#include <QObject>
#include <QTimer>

#include <utility>

HttpRequestTimers::HttpRequestTimers(QObject* owner, const HttpClientOptions& options,
                                     std::function<void()> onInactive, std::function<void()> onConnectTimeout) {
    inactivity = new QTimer(owner);
    inactivity->setSingleShot(true);
    inactivity->setInterval(options.inactivityTimeout);
    QObject::connect(inactivity, &QTimer::timeout, owner, std::move(onInactive));
    if (options.connectTimeout) {
        connect = new QTimer(owner);
        connect->setSingleShot(true);
        connect->setInterval(*options.connectTimeout);
        QObject::connect(connect, &QTimer::timeout, owner, std::move(onConnectTimeout));
    }
}

void HttpRequestTimers::start() const {
    inactivity->start();
    if (connect) connect->start();
}

void HttpRequestTimers::stop() const {
    inactivity->stop();
    if (connect) connect->stop();
}

void reportBadCertificateOnce(bool& refused, const std::function<void(const QUrl&)>& onBadCertificate,
                              const QUrl& url) {
    if (refused) return;
    refused = true;
    if (onBadCertificate) onBadCertificate(url);
}
