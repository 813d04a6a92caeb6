#pragma once

// The local WebSocket bridge to the browser extensions: a server on the IPv4
// loopback address only (ws://127.0.0.1:<port>/<sessionId>), text frames of
// JSON objects, every request and reply encrypted with the key of its session
// (32 bytes: formatK002; 64 bytes: formatK001, both ways and in pushes).
//
// The server knows nothing of vaults: it decrypts a request into a JSON
// object, hands it to the delegate (the request dispatcher), encrypts the
// answer and sends it back on the same connection (a large answer, such as a
// vault listing, is written out and sealed in a worker). One process-wide
// object, registered in the service registry; UI thread only.
//
// Everything a peer sends is hostile input. A handshake whose Origin is not a
// browser extension's is refused (403); at most 32 connections are open at
// once; frames above 1 MiB are refused by the server. A connection the system
// could not hand over (out of file descriptors) pauses the listening socket:
// it resumes one second later, the connection still queued, and again after
// each such failure. A frame that fails any
// check gets {"error": "Incorrect request. This socket will be closed.",
// "willClose": true} and its connection is closed (4012) one second later,
// without saying which check failed and without touching an authorised
// session unless the frame decrypted under the session's key. A request is
// decrypted before it may displace the session's connection, and the nonce
// (or IV) of every accepted request is remembered per session, so a captured
// frame cannot be played again. Failures are written to the local log each
// time and reported at most once per kind every 10 minutes. No key, request
// body or reply reaches a log line; path segments are logged cut to 64
// printable characters.

#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebSocket>
#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppTimer;
class QWebSocketServer;
class QWebSocketCorsAuthenticator;

// The reasons of a delayed close, each with its close code and reason text.
enum class SocketCloseReason {
    getSetupProtectedChannelSecret,            // 4010 "getSetupProtectedChannelSecret error"
    checkExtensionPrivateKeyAndGetChannelKey,  // 4011 "checkExtensionPrivateKeyAndGetChannelKey error"
    otherError,                                // 4012 "otherProtocolError"
};
int socketCloseCode(SocketCloseReason reason);
QString socketCloseReasonText(SocketCloseReason reason);

class SocketServer final : public QObject {
    Q_OBJECT

public:
    // The request handler: a decrypted request object to its reply object.
    using Delegate = std::function<QCoro::Task<Json>(Json request)>;
    using OnPortOpened = std::function<QCoro::Task<>(int port)>;
    using OnSessionClosed = std::function<void(const QString& sessionId)>;
    // Runs a close after the delay of a delayed close (one second by default);
    // tests record the closes and run them themselves.
    using DelayedCloseScheduler = std::function<void(QObject* context, std::function<void()> close)>;
    // A monotonic clock in milliseconds (report throttling).
    using Clock = std::function<int64_t()>;

    // The hooks of the pairing flows. The first two must be installed before
    // a set-up message uses them (a missing one is a protocol failure); the
    // others are skipped while absent.
    struct Hooks {
        std::function<QCoro::Task<std::optional<QString>>(QString sessionId, QString extensionPublicKey)>
            getSetupProtectedChannelSecret;
        std::function<QCoro::Task<std::optional<QByteArray>>(QString sessionId, QString extensionSetupCheck)>
            checkExtensionPrivateKeyAndGetChannelKey;
        std::function<void(const QString& extensionPublicKey)> setExtensionPublicKey;
        std::function<void(const QString& sessionId)> onQuickSetupSessionAuthorized;
        std::function<void(const QString& sessionId)> onSessionAuthorized;
        std::function<void(const QString& sessionId)> onSessionRevoked;
    };

    static constexpr int kBindAttempts = 50;
    static constexpr qint64 kMaxIncomingMessageBytes = 1024 * 1024;
    static constexpr int kMaxOpenConnections = 32;
    static constexpr std::size_t kRememberedNoncesPerSession = 65536;
    static constexpr std::chrono::minutes kReportInterval{10};
    static constexpr int kLoggedPathSegmentLength = 64;
    static constexpr std::chrono::seconds kAcceptRetryDelay{1};

    // extensionOriginSchemes: the accepted Origin schemes (deployment setting).
    explicit SocketServer(QStringList extensionOriginSchemes, QObject* parent = nullptr);
    ~SocketServer() override;

    Hooks hooks;
    // The port tried first (once), then random ones.
    std::optional<int> preferredPort;

    // Stores the delegate, binds (preferred port once, then up to 50 attempts
    // in all on random ports 49152-65535), logs, awaits onPortOpened(port).
    // After 50 failures no port is open and the failure is reported under
    // "SocketServer.initOnMainThread"; nothing is thrown.
    QCoro::Task<> initOnMainThread(Delegate delegate, OnPortOpened onPortOpened, OnSessionClosed onSessionClosed);
    // The bound port, none while unbound.
    std::optional<int> port() const;

    // Quick set-up: the set-up state cleared, key stored for sessionId
    // (replacing an earlier key and forgetting its remembered nonces).
    void authorizeSessionDirectly(const QByteArray& keyBytes, const QString& sessionId);
    // The key stored for sessionId as above, the set-up state left as it is.
    void keySession(const QByteArray& keyBytes, const QString& sessionId);
    // The session whose connection a strengthened set-up awaits.
    void setSessionIdBeingSetup(std::optional<QString> sessionId);
    std::optional<QString> sessionIdBeingSetup() const { return m_sessionIdBeingSetup; }
    QWebSocket* connectionBeingSetup() const { return m_connectionBeingSetup; }
    void resetConnectionBeingSetup();
    // Closes the set-up connection (4001 "cancelled"), then resets the set-up
    // state. Failures reported under "SocketServer.cancelConnectionBeingSetup".
    QCoro::Task<> cancelConnectionBeingSetup();
    // connection serves sessionId from now on; then onQuickSetupSessionAuthorized
    // and onSessionAuthorized, each when installed.
    void markConnectionAsAuthorized(QWebSocket* connection, const QString& sessionId);
    // Removes the key, closes the session's connection (4002 "revoked").
    // Failures reported under "SocketServer.revokeSession". No hook is called.
    QCoro::Task<> revokeSession(QString sessionId);
    // Every key removed, every connection closed (4002 "revoked").
    QCoro::Task<> revokeAllSessions();
    // Sends the message, encrypted, to every session that has a connection
    // (in order of authorisation); not awaited, failures dropped.
    void broadcast(const Json& message);

    bool isSessionKeyed(const QString& sessionId) const { return m_sessionKeys.contains(sessionId); }
    // The connection serving a session, or none.
    QWebSocket* connectionOf(const QString& sessionId) const;
    QStringList connectedSessions() const;
    int openConnectionCount() const;

    // For tests: the delayed closes, the report clock, the random ports and
    // the listening server.
    void setDelayedCloseScheduler(DelayedCloseScheduler scheduler);
    void setClock(Clock clock);
    void setRandomPortSource(std::function<int()> source);
    QWebSocketServer* webSocketServer() const { return m_server.get(); }

private:
    // A session's key with the nonces of its accepted requests.
    struct SessionKey;

    void onNewConnection();
    void onAcceptError(QAbstractSocket::SocketError error);
    void scheduleAcceptRetry();
    void resumeListening();
    void onOriginAuthenticationRequired(QWebSocketCorsAuthenticator* authenticator);
    void onTextFrame(QWebSocket* connection, const QString& text);
    void onBinaryFrame(QWebSocket* connection);
    void onDisconnected(QWebSocket* connection);
    QCoro::Task<> handleFrame(QPointer<QWebSocket> connection, QString text);
    // The text of the reply frame.
    QCoro::Task<QString> _secureProtocolWrapper(QPointer<QWebSocket> connection, QString text);
    QCoro::Task<Json> _encryptedRequest(QPointer<QWebSocket> connection, const QString& sessionId, const Json& frame);
    QCoro::Task<> _sendMessageToBrowser(Json message, QString sessionId);
    void _closeConnectionShortlyAfter(QPointer<QWebSocket> connection, SocketCloseReason reason);
    void dropSession(const QString& sessionId);
    void removeChannel(const QString& sessionId);
    // Writes the failure to the local log and reports it unless one of the
    // same kind was reported less than 10 minutes ago.
    void reportThrottled(std::exception_ptr error, const QString& context, const QString& kind);
    int _generateRandomPort();

    QStringList m_originSchemes;
    std::unique_ptr<QWebSocketServer> m_server;
    bool m_listening = false;
    Delegate m_delegate;
    OnSessionClosed m_onSessionClosed;
    std::vector<std::pair<QString, QPointer<QWebSocket>>> m_openChannels;
    QHash<QString, std::shared_ptr<SessionKey>> m_sessionKeys;
    QPointer<QWebSocket> m_connectionBeingSetup;
    std::optional<QString> m_sessionIdBeingSetup;
    QHash<QWebSocket*, QString> m_pathSessionIds;
    DelayedCloseScheduler m_delayedClose;
    Clock m_clock;
    std::function<int()> m_randomPort;
    QHash<QString, int64_t> m_lastReportOfKind;
    // The resumption of accepting after a failed accept (AppTimer).
    std::unique_ptr<AppTimer> m_acceptRetry;
};

// Log form of an outside text: printable characters only, at most 64.
QString loggableSessionSegment(const QString& text);

// The bound port once known (none before), and whether the personal server
// accepted it. UI thread only.
ObservableValue<std::optional<int>>& activeSocketPort();
ObservableValue<bool>& portSyncedToServer();
