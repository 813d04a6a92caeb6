#pragma once

// Watches D-Bus for the desktop session locking and calls a sender (in the
// program: "platformSessionLock" on "tessaryn_platform_channel" through the
// host messenger). Signals taken:
//   - system bus: logind's Lock signal, and its LockedHint property becoming
//     true, on this process's session (found with GetSessionByPID);
//   - session bus: ActiveChanged(true) of the freedesktop and GNOME
//     screensaver interfaces.
// Signals from any sender are taken (a forged one can only lock the vaults).
// A desktop often sends several of them for one lock: those within
// kCoalesceMs of the last one sent give no new message.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>

class SessionLockWatcher final : public QObject {
    Q_OBJECT

public:
    static constexpr int64_t kCoalesceMs = 2000;

    using Send = std::function<void()>;
    using Log = std::function<void(const QString&)>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<int64_t()>;

    SessionLockWatcher(QDBusConnection systemBus, QDBusConnection sessionBus, Send send, Log log, Clock clock = {});

    // Subscribes to the screensaver signals and looks up the logind session
    // (its signals are taken once it is known). Failures are logged, never raised.
    void start();

    // The logind session watched; empty until known.
    const QString& logindSessionPath() const { return m_sessionPath; }
    // Lock signals received, and messages sent for them.
    int signalsReceived() const { return m_signalsReceived; }
    int messagesSent() const { return m_messagesSent; }

private slots:
    void onLogindLock();
    void onLogindPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                   const QStringList& invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    void watchLogindSession(const QString& path);
    void lockSignalled();

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    Send m_send;
    Log m_log;
    Clock m_clock;
    QString m_sessionPath;
    bool m_sentOnce = false;
    int64_t m_lastSentMs = 0;
    int m_signalsReceived = 0;
    int m_messagesSent = 0;
};
