/*
 * Asks NetworkManager for its active connections with asynchronous D-Bus calls and delivers their
 * kinds when the list has changed. start() hooks up the change signal and the service watcher,
 * then launches a first refresh(); both triggers launch further ones. refresh() awaits
 * readActiveConnectionKinds(), which fetches the object paths and then one type after another.
 * Refreshes can overlap and the object can go away during a wait, so a generation number and a
 * QPointer decide whether a result still counts.
 */
#include "business_logic/business_state/app_indicators/NetworkManagerConnectivitySource.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/services/foundation/FireAndForget.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

#include <QCoroDBus>

#include <utility>

namespace {

const QString kNmPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

void nmWriteLogLine(const QString& text) { LocalLogger::shared().tryWrite(text); }

QDBusMessage nmPropertyGetCall(const QString& path, const QString& interfaceName, const QString& property) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(NetworkManagerConnectivitySource::kService),
                                                       path, kNmPropertiesInterface, QStringLiteral("Get"));
    call << interfaceName << property;
    return call;
}

// The value inside a Properties.Get answer (its single variant argument), or
// an invalid QVariant when the answer has another shape.
QVariant nmPropertyValueOf(const QDBusMessage& reply) {
    // The size is tested first, so the index is valid for an empty answer too.
    const QList<QVariant> arguments = reply.arguments();
    if (arguments.size() != 1 || arguments[0].userType() != qMetaTypeId<QDBusVariant>()) return {};
    return qvariant_cast<QDBusVariant>(arguments[0]).variant();
}

// The object paths of an "ao" value, or none for any other shape.
std::optional<QList<QDBusObjectPath>> nmObjectPathsOf(const QVariant& value) {
    // The value may arrive as a ready list or still marshalled in a QDBusArgument; both are
    // accepted.
    if (value.userType() == qMetaTypeId<QList<QDBusObjectPath>>()) return value.value<QList<QDBusObjectPath>>();
    if (value.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Checked before the extraction below, which expects exactly an array of object paths.
    if (argument.currentSignature() != QStringLiteral("ao")) return std::nullopt;
    QList<QDBusObjectPath> paths;
    argument >> paths;
    return paths;
}

// Either error name is taken to mean that the object asked for no longer exists. Another error
// makes the caller count the connection as other instead of leaving it out.
bool nmConnectionIsGone(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    return name == QStringLiteral("org.freedesktop.DBus.Error.UnknownObject") ||
           name == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
}

}  // namespace

// An empty log function is replaced here, so logOnce() can call m_log without a test.
NetworkManagerConnectivitySource::NetworkManagerConnectivitySource(QDBusConnection bus, LogWriter log)
    : m_bus(std::move(bus)), m_log(log ? std::move(log) : LogWriter(nmWriteLogLine)) {}

NetworkManagerConnectivitySource::~NetworkManagerConnectivitySource() = default;

// Matches the whole text, case included: "GSM" would give other.
ConnectionKind NetworkManagerConnectivitySource::kindOfConnectionType(const QString& type) {
    if (type == QStringLiteral("802-3-ethernet")) return ConnectionKind::ethernet;
    if (type == QStringLiteral("802-11-wireless")) return ConnectionKind::wifi;
    if (type == QStringLiteral("gsm") || type == QStringLiteral("cdma")) return ConnectionKind::mobile;
    if (type == QStringLiteral("vpn") || type == QStringLiteral("wireguard")) return ConnectionKind::vpn;
    return ConnectionKind::other;
}

void NetworkManagerConnectivitySource::start(ChangeListener onChange) {
    m_onChange = std::move(onChange);
    if (!m_bus.isConnected()) {
        logOnce(QStringLiteral("connectivity: no system bus, the machine counts as online"));
        return;
    }
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    // Connected before the first reading, so that a change during that reading starts a newer one.
    // The slot is found by its text signature, which must stay in step with the declaration.
    m_bus.connect(service, path, kNmPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // Only the service's appearance is watched: when it vanishes, the last delivered list stands
    // until a new reading succeeds.
    auto* watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &NetworkManagerConnectivitySource::onServiceRegistered);
    fireAndForget(refresh(), QStringLiteral("NetworkManagerConnectivitySource.refresh"));
}

void NetworkManagerConnectivitySource::onPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                           const QStringList& invalidated) {
    const QString activeConnections = QStringLiteral("ActiveConnections");
    // The signal carries the name of the interface whose properties changed, and other interfaces
    // can share this object path.
    if (interfaceName != QString::fromLatin1(kInterface)) return;
    // A property can be announced with its new value or merely as invalidated. Either way the list
    // is read afresh, and the value in the signal is not used.
    if (!changed.contains(activeConnections) && !invalidated.contains(activeConnections)) return;
    fireAndForget(refresh(), QStringLiteral("NetworkManagerConnectivitySource.refresh"));
}

void NetworkManagerConnectivitySource::onServiceRegistered() {
    fireAndForget(refresh(), QStringLiteral("NetworkManagerConnectivitySource.refresh"));
}

QCoro::Task<> NetworkManagerConnectivitySource::refresh() {
    QPointer<NetworkManagerConnectivitySource> self(this);
    // If a second refresh takes number 2 while the first waits with number 1, the first finds 1 !=
    // 2 on waking and drops its result, so an older list cannot overwrite a newer one.
    const std::uint64_t generation = ++m_generation;
    std::optional<QList<ConnectionKind>> kinds = co_await readActiveConnectionKinds();
    // Gone meanwhile, or a newer reading started: that one decides.
    if (!self || generation != m_generation || !kinds) co_return;
    // m_lastDelivered is empty until the first delivery, so the first list read differs from it,
    // even [none].
    if (m_lastDelivered == kinds) co_return;
    // Recorded before the listener runs, so a comparison made during that call already sees this
    // list.
    m_lastDelivered = kinds;
    if (m_onChange) m_onChange(*kinds);
}

QCoro::Task<std::optional<QList<ConnectionKind>>> NetworkManagerConnectivitySource::readActiveConnectionKinds() {
    // Becomes null when the object is destroyed; it is tested after each wait, before a member
    // such as m_bus or m_loggedLines is touched.
    QPointer<NetworkManagerConnectivitySource> self(this);
    const QDBusPendingCall listCall = m_bus.asyncCall(
        nmPropertyGetCall(QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("ActiveConnections")));
    const QDBusMessage listReply = co_await listCall;
    if (!self) co_return std::nullopt;
    if (listReply.type() != QDBusMessage::ReplyMessage) {
        logOnce(QStringLiteral("connectivity: NetworkManager does not answer (") + listReply.errorName() +
                QStringLiteral("), the machine counts as online"));
        // No value means "unknown" and makes refresh() deliver nothing, unlike [none], which says
        // that there is no connection.
        co_return std::nullopt;
    }
    const std::optional<QList<QDBusObjectPath>> paths = nmObjectPathsOf(nmPropertyValueOf(listReply));
    if (!paths) {
        logOnce(QStringLiteral("connectivity: unexpected list of active connections, counted as other"));
        co_return QList<ConnectionKind>{ConnectionKind::other};
    }

    QList<ConnectionKind> kinds;
    // One call at a time keeps NetworkManager's order: wifi, a connection gone meanwhile, then vpn
    // gives [wifi, vpn].
    for (const QDBusObjectPath& path : *paths) {
        const QDBusPendingCall typeCall = m_bus.asyncCall(
            nmPropertyGetCall(path.path(), QString::fromLatin1(kActiveConnectionInterface), QStringLiteral("Type")));
        const QDBusMessage typeReply = co_await typeCall;
        if (!self) co_return std::nullopt;
        if (typeReply.type() != QDBusMessage::ReplyMessage) {
            if (nmConnectionIsGone(typeReply)) continue;  // deactivated since the list was read
            logOnce(QStringLiteral("connectivity: the type of an active connection cannot be read (") +
                    typeReply.errorName() + QStringLiteral("), counted as other"));
            kinds << ConnectionKind::other;
            continue;
        }
        const QVariant type = nmPropertyValueOf(typeReply);
        // Also catches the invalid QVariant that nmPropertyValueOf() returns for an answer of the
        // wrong shape.
        if (type.userType() != QMetaType::QString) {
            logOnce(QStringLiteral("connectivity: unexpected type of an active connection, counted as other"));
            kinds << ConnectionKind::other;
            continue;
        }
        kinds << kindOfConnectionType(type.toString());
    }
    // Applies as well when every listed connection was gone before its type was read, so a
    // returned list has at least one entry.
    if (kinds.isEmpty()) kinds << ConnectionKind::none;
    co_return kinds;
}

// Compares whole lines, so the same failure with another D-Bus error name is logged again. The set
// lasts as long as the object.
void NetworkManagerConnectivitySource::logOnce(const QString& line) {
    if (m_loggedLines.contains(line)) return;
    m_loggedLines.insert(line);
    m_log(line);
}
