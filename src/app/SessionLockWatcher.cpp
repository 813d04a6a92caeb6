/*
 * Gathers several D-Bus signs of a locking session into one call of the sender. start subscribes
 * to the screensaver signals at once and asks logind for the session without blocking;
 * watchLogindSession subscribes to that session when the reply arrives. The slots filter out what
 * is not a lock and pass the rest to lockSignalled, which counts it and decides whether to send.
 * The two buses are independent: when one is absent, the other is still watched.
 */
#include "app/SessionLockWatcher.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>

#include <unistd.h>

#include <utility>

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kDBusProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The timer starts at the first call, so the first reading is about 0. Differences between
// readings are what counts.
int64_t sessionLockMonotonicMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

}  // namespace

SessionLockWatcher::SessionLockWatcher(QDBusConnection systemBus, QDBusConnection sessionBus, Send send, Log log,
                                       Clock clock)
    : m_systemBus(std::move(systemBus)),
      m_sessionBus(std::move(sessionBus)),
      m_send(std::move(send)),
      m_log(std::move(log)),
      m_clock(clock ? std::move(clock) : Clock(sessionLockMonotonicMs)) {}

void SessionLockWatcher::start() {
    if (m_sessionBus.isConnected()) {
        // Any path: desktops publish the interface under different objects.
        for (const QString& interfaceName :
             {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")}) {
            // The empty service and path match any sender and object. The string-based SLOT form
            // needs the method to stay a declared slot with this exact signature.
            m_sessionBus.connect(QString(), QString(), interfaceName, QStringLiteral("ActiveChanged"), this,
                                 SLOT(onScreenSaverActiveChanged(bool)));
        }
    } else {
        m_log(QStringLiteral("session lock: no session bus, screensaver not watched"));
    }

    if (!m_systemBus.isConnected()) {
        m_log(QStringLiteral("session lock: no system bus, logind not watched"));
        return;
    }
    QDBusMessage lookup = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                         QStringLiteral("GetSessionByPID"));
    // logind expects an unsigned 32-bit argument; a plain pid_t would be marshalled as a signed
    // one and not match the method's signature.
    lookup << static_cast<uint>(::getpid());
    auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(lookup), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError()) {
            // Without a session only the logind signals are lost; the screensaver subscriptions
            // made above stay.
            m_log(QStringLiteral("session lock: no logind session (") + reply.error().name() + QStringLiteral(")"));
            return;
        }
        watchLogindSession(reply.value().path());
    });
}

void SessionLockWatcher::watchLogindSession(const QString& path) {
    m_systemBus.connect(QString(), path, kLogindSession, QStringLiteral("Lock"), this, SLOT(onLogindLock()));
    m_systemBus.connect(QString(), path, kDBusProperties, QStringLiteral("PropertiesChanged"), this,
                        SLOT(onLogindPropertiesChanged(QString, QVariantMap, QStringList)));
    // Set after both subscriptions were requested, so a path that is not empty also tells that
    // this step was reached.
    m_sessionPath = path;
    m_log(QStringLiteral("session lock: watching logind session ") + path);
}

void SessionLockWatcher::onLogindLock() { lockSignalled(); }

void SessionLockWatcher::onLogindPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                   const QStringList&) {
    // PropertiesChanged is shared by all interfaces of the object, so changes of others arrive
    // here too.
    if (interfaceName != kLogindSession) return;
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    // A hint that is absent, not a boolean, or false (an unlock) sends nothing.
    if (hint == changed.constEnd() || hint->typeId() != QMetaType::Bool || !hint->toBool()) return;
    lockSignalled();
}

void SessionLockWatcher::onScreenSaverActiveChanged(bool active) {
    if (active) lockSignalled();
}

void SessionLockWatcher::lockSignalled() {
    ++m_signalsReceived;
    const int64_t now = m_clock();
    // The window runs from the last message sent, and a dropped signal does not extend it: with
    // signals at 10000, 11000 and 12000 ms, the second is dropped (1000 < 2000) and the third is
    // sent (2000 is not less than 2000). m_sentOnce is needed because m_lastSentMs begins at 0: a
    // first signal at 500 ms would otherwise be dropped.
    if (m_sentOnce && now - m_lastSentMs < kCoalesceMs) return;
    m_sentOnce = true;
    m_lastSentMs = now;
    ++m_messagesSent;
    if (m_send) m_send();
}
