#pragma once

// The connectivity source of this desktop: NetworkManager on the system
// D-Bus. The list of changes is the kinds of NetworkManager's active
// connections ("ActiveConnections", each one's "Type"), in its order:
//
//     "802-3-ethernet" -> ethernet     "802-11-wireless" -> wifi
//     "gsm", "cdma"    -> mobile       "vpn", "wireguard" -> vpn
//     anything else    -> other        no active connection -> [none]
//
// The list is read at start and again whenever NetworkManager announces a
// change of its active connections (or starts); a list equal to the previous
// one is not delivered. An answer of an unexpected shape counts as other and
// is logged once. Without a system bus, or while NetworkManager does not
// answer, nothing is delivered (the machine stays online) and one log line
// says so. Logged texts never hold more than a fixed message and a D-Bus
// error name.

#include "business_logic/business_state/app_indicators/ConnectivitySource.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

class NetworkManagerConnectivitySource final : public QObject, public ConnectivitySource {
    Q_OBJECT

public:
    // Writes one line to the local log; the default writes to the shared daily log.
    using LogWriter = std::function<void(const QString&)>;

    static constexpr const char* kService = "org.freedesktop.NetworkManager";
    static constexpr const char* kPath = "/org/freedesktop/NetworkManager";
    static constexpr const char* kInterface = "org.freedesktop.NetworkManager";
    static constexpr const char* kActiveConnectionInterface = "org.freedesktop.NetworkManager.Connection.Active";

    explicit NetworkManagerConnectivitySource(QDBusConnection bus = QDBusConnection::systemBus(), LogWriter log = {});
    ~NetworkManagerConnectivitySource() override;

    void start(ChangeListener onChange) override;

    static ConnectionKind kindOfConnectionType(const QString& type);

private slots:
    void onPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                             const QStringList& invalidated);
    void onServiceRegistered();

private:
    QCoro::Task<> refresh();
    // The kinds of the active connections, or none when NetworkManager did not answer.
    QCoro::Task<std::optional<QList<ConnectionKind>>> readActiveConnectionKinds();
    void logOnce(const QString& line);

    QDBusConnection m_bus;
    LogWriter m_log;
    ChangeListener m_onChange;
    std::optional<QList<ConnectionKind>> m_lastDelivered;
    std::uint64_t m_generation = 0;
    QSet<QString> m_loggedLines;
};
