/*
 * Serves a WebSocket endpoint on the IPv4 loopback address, through which browser extensions set
 * up keyed sessions and then exchange encrypted requests, replies and pushes with the program.
 * initOnMainThread binds a port, onNewConnection registers each accepted socket, and a text frame
 * runs through handleFrame into _secureProtocolWrapper, whose result is sent back. The wrapper
 * either performs a set-up step through the hooks or opens an encrypted request, checks it and
 * passes it to the delegate. Sessions live in two tables, m_sessionKeys (the key and its seen
 * nonces) and m_openChannels (the authorized connection); a key can outlive its connection.
 * Coroutines can be suspended while these tables change, so state is checked again after a
 * co_await.
 */
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/services/cryptography/SafariCompatibleCryptography.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/AppTimer.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/SecretBuffer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

const QString kWrapperContext = QStringLiteral("SocketServer._secureProtocolWrapper");
const QString kListenContext = QStringLiteral("WebSocket.stream.listen callback");
const QString kGenericError = QStringLiteral("Incorrect request. This socket will be closed.");
const QString kSocketK001Prefix = QStringLiteral("formatK001-");
const QString kK002Prefix = QStringLiteral("formatK002-");
// Both K001 lengths count characters of the encoded text, not decoded bytes; nonceOf skips the
// first to reach the second.
constexpr int kK001MacLength = 44;
constexpr int kK001IvLength = 24;
// The close is scheduled before the error reply is even returned, so this delay is what lets the
// reply go out first.
constexpr int kDelayedCloseMs = 1000;
// The standard WebSocket code for a temporary overload, kept as a plain number because Qt's
// CloseCode enumeration has no name for it.
constexpr int kTryAgainLaterCode = 1013;

// A failure of the session protocol. Its kind (a fixed text, never outside
// data) groups the reports.
class SocketProtocolError final : public ProgrammingError {
public:
    // Text that varies, such as a session id or an error number, belongs in the first argument
    // only: a kind that varied would give each failure a throttle entry of its own and defeat the
    // throttling.
    SocketProtocolError(QString text, QString kind) : ProgrammingError(std::move(text)), m_kind(std::move(kind)) {}
    // The text doubles as the kind here, so this form is for fixed texts only.
    explicit SocketProtocolError(const QString& text) : SocketProtocolError(text, text) {}
    const QString& kind() const { return m_kind; }

private:
    QString m_kind;
};

class SocketAcceptError final : public ProgrammingError {
public:
    explicit SocketAcceptError(QAbstractSocket::SocketError error)
        : ProgrammingError(QStringLiteral("A connection could not be accepted (socket error %1).").arg(static_cast<int>(error))) {}
};

class SocketServerBindError final : public ProgrammingError {
public:
    SocketServerBindError()
        : ProgrammingError(QStringLiteral("Could not open socket server after tyring 50 random ports.")) {}
};

// The kind of a failure for report throttling.
QString failureKind(std::exception_ptr error) {
    // An exception_ptr can only be examined by rethrowing it. The protocol errors must be caught
    // first, since the std::exception handler groups by type alone and would fold them all into
    // one kind.
    try {
        std::rethrow_exception(error);
    } catch (const SocketProtocolError& e) {
        return e.kind();
    } catch (const std::exception& e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// willClose announces that the connection is about to end, so each use is paired with
// _closeConnectionShortlyAfter. A request that merely fails in the delegate gets a different
// reply, built in the wrapper.
Json errorReply(const QString& error) {
    Json reply = Json::object();
    reply["error"] = error.toStdString();
    reply["willClose"] = true;
    return reply;
}

// The text of a reply frame.
QString frameText(const Json& reply) {
    return QString::fromStdString(compactJson(reply));
}

// The frame {"requestId", "encryptedResponse"} exactly as compactJson writes
// it, built without passing the encrypted text (a few megabytes for a large
// vault's listing) through a JSON value and two UTF-16 conversions. An
// encrypted text is the format tag, base64 and "-": characters JSON leaves
// bare; a text holding anything else goes through the JSON writer.
QString encryptedReplyText(int64_t requestId, QByteArrayView encrypted) {
    // Printable ASCII without quote and backslash needs no escaping and takes one UTF-16 unit per
    // byte, which is what makes the exact length computed below correct.
    const bool bare = std::all_of(encrypted.begin(), encrypted.end(), [](char c) {
        return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\';
    });
    if (!bare) {
        Json reply = Json::object();
        reply["requestId"] = requestId;
        reply["encryptedResponse"] = std::string(encrypted.data(), static_cast<std::size_t>(encrypted.size()));
        return frameText(reply);
    }
    static constexpr QByteArrayView kHead("{\"requestId\":");
    static constexpr QByteArrayView kMiddle(",\"encryptedResponse\":\"");
    static constexpr QByteArrayView kTail("\"}");
    const QByteArray id = QByteArray::number(static_cast<qlonglong>(requestId));
    // The buffer starts uninitialized, so the parts copied below must add up to exactly this size.
    // For id 7 and the text abc that is 13 + 1 + 22 + 3 + 2 = 41 characters.
    QString text(kHead.size() + id.size() + kMiddle.size() + encrypted.size() + kTail.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const QByteArrayView part : {kHead, QByteArrayView(id), kMiddle, encrypted, kTail}) {
        // Reading the bytes as unsigned char widens each one to a char16_t without sign extension.
        out = std::copy(reinterpret_cast<const unsigned char*>(part.data()),
                        reinterpret_cast<const unsigned char*>(part.data()) + part.size(), out);
    }
    return text;
}

// A session's cipher, both ways: the compatibility cipher (formatK001) for a
// 64-byte key, else the secret box (formatK002).
bool usesCompatibilityCipher(QByteArrayView key) { return key.size() == 64; }

// A message sealed with a session's key, as the text sent to the extension:
// with the compatibility cipher, its compact text; with the secret box, its
// UTF-8 text (wiped once sealed). The caller keeps the key alive.
QCoro::Task<QByteArray> sealForSession(QByteArrayView key, const Json& message) {
    if (usesCompatibilityCipher(key)) {
        // The message is held by reference, so it is written out before the first co_await and not
        // touched after it; a caller that does not wait may let its message go.
        const QString text = QString::fromStdString(compactJson(message));
        // The copy lives in the coroutine frame and so lasts until the encryption has finished.
        const QByteArray keyCopy(key.data(), key.size());
        const QString sealed = co_await SafariCompatibleCryptography::encryptWithKey(text, keyCopy);
        co_return sealed.toUtf8();
    }
    // This branch never suspends: the sealed text is ready when the call returns.
    std::string text = compactJson(message);
    QByteArray sealed;
    try {
        sealed = TessarynCryptographyV2::encryptUtf8WithSecretKey(
            QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), key);
    } catch (...) {
        // The clear text is wiped on failure too, before the exception moves on.
        sodium_memzero(text.data(), text.size());
        throw;
    }
    sodium_memzero(text.data(), text.size());
    co_return sealed;
}

// Replies whose text would pass this many bytes are sealed in a worker.
constexpr std::size_t kSealInWorkerAbove = 64 * 1024;

// Whether the reply's compact text would pass kSealInWorkerAbove bytes,
// estimated from its keys, texts and values without writing it; the walk
// stops at the mark, so a large reply costs no more than a small one.
bool isLargeReply(const Json& reply) {
    std::size_t bytes = 0;
    // An explicit stack replaces recursion, so deep nesting does not use up the call stack. It
    // holds pointers into the reply, which must stay unchanged during the walk.
    std::vector<const Json*> pending{&reply};
    while (!pending.empty()) {
        const Json* value = pending.back();
        pending.pop_back();
        // A flat 8 bytes per value stands in for numbers and punctuation. For {"a":"xyz"} the
        // estimate is 8 for the object, 1 + 4 for the key and 8 + 3 for the text: 24, against 11
        // bytes really written.
        bytes += 8;
        if (value->is_string()) {
            bytes += value->get_ref<const std::string&>().size();
        } else if (value->is_object()) {
            for (const auto& [key, member] : value->items()) {
                bytes += key.size() + 4;
                pending.push_back(&member);
            }
        } else if (value->is_array()) {
            for (const Json& element : *value) pending.push_back(&element);
        }
        if (bytes > kSealInWorkerAbove) return true;
    }
    return false;
}

// The reply frame of a large reply made in a worker with the secret box: the
// reply written out, sealed under the copied key, the clear text wiped and the
// reply released there; only the frame's text comes back.
QCoro::Task<QString> sealedReplyFrameInWorker(int64_t requestId, SecretBuffer key, Json reply) {
    // With shared pointers the worker's lambda carries the reply and the key without duplicating
    // their contents. The key is the worker's own, so revoking the session meanwhile does not pull
    // it away.
    auto owned = std::make_shared<Json>(std::move(reply));
    auto keyCopy = std::make_shared<const SecretBuffer>(std::move(key));
    struct Made {
        QString frame;
        // A failure travels back as a value, because QtConcurrent would deliver an ordinary
        // exception wrapped in its own type and the original would not reach the caller's handlers
        // directly.
        std::exception_ptr error;
    };
    auto making = QtConcurrent::run([requestId, owned = std::move(owned), keyCopy = std::move(keyCopy)]() mutable {
        Made made;
        std::string text;
        try {
            text = compactJson(*owned);
            // The lambda is the sole owner by now, so this frees the reply before sealing and the
            // JSON tree does not sit in memory beside the sealed copies.
            owned.reset();
            const QByteArray sealed = TessarynCryptographyV2::encryptUtf8WithSecretKey(
                QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), keyCopy->view());
            made.frame = encryptedReplyText(requestId, sealed);
        } catch (...) {
            made.error = std::current_exception();
        }
        // The handler above has absorbed any exception, so success and failure both pass through
        // this wipe.
        sodium_memzero(text.data(), text.size());
        // Has an effect only when writing the reply threw before the earlier release.
        owned.reset();
        return made;
    });
    Made made = co_await making;
    // Rethrown on the awaiting side, where the wrapper turns it into an error reply for this one
    // request.
    if (made.error) std::rethrow_exception(made.error);
    co_return std::move(made.frame);
}

// The text of a request sealed with a session's key. The caller keeps the key alive.
QCoro::Task<DecryptionResult> openForSession(QByteArrayView key, const QString& text) {
    if (usesCompatibilityCipher(key)) {
        // As in sealing, the copy keeps the key bytes in this coroutine's frame while the
        // decryption is suspended. The secret box below finishes without suspending.
        const QByteArray keyCopy(key.data(), key.size());
        co_return co_await SafariCompatibleCryptography::decryptWithKey(text, keyCopy);
    }
    co_return TessarynCryptographyV2::decryptWithSecretKey(text, key);
}

// The IV (formatK001) or nonce (formatK002) of a text sealed with a session's
// key, decoded: two texts that decode to the same bytes are the same message.
QByteArray nonceOf(const QString& text, QByteArrayView key) {
    // Each way of failing gives an empty array, which the wrapper treats as failed authentication;
    // it must never be remembered as a nonce.
    QString encoded;
    if (usesCompatibilityCipher(key)) {
        if (!text.startsWith(kSocketK001Prefix)) return {};
        // The fixed layout is prefix, MAC, IV. In a text that is too short, mid() yields fewer
        // characters or none, and with none the result is empty.
        encoded = text.mid(kSocketK001Prefix.size() + kK001MacLength, kK001IvLength);
    } else {
        if (!text.startsWith(kK002Prefix)) return {};
        const qsizetype start = kK002Prefix.size();
        // The nonce runs up to the next dash after the prefix: in formatK002-AAAA-BBBB the start
        // is 11 and the end 15, so AAAA is taken and decodes to three bytes.
        const qsizetype end = text.indexOf(QLatin1Char('-'), start);
        if (end < 0) return {};
        encoded = text.mid(start, end - start);
    }
    // By default Qt skips characters that are not base64. Aborting instead refuses a text with
    // stray characters mixed into its nonce.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    return *decoded;
}

// Milliseconds since the first call, from a timer that changes of the wall clock do not disturb.
// Only differences between two readings mean anything.
int64_t steadyMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

}  // namespace

// Codes from 4000 to 4999 are left to applications by the WebSocket standard. The return after the
// switch covers a value outside the enumeration and treats it as otherError.
int socketCloseCode(SocketCloseReason reason) {
    switch (reason) {
    case SocketCloseReason::getSetupProtectedChannelSecret: return 4010;
    case SocketCloseReason::checkExtensionPrivateKeyAndGetChannelKey: return 4011;
    case SocketCloseReason::otherError: return 4012;
    }
    return 4012;
}

// Goes with socketCloseCode, so a new reason needs a case in both. The text for otherError differs
// from its enumerator's name.
QString socketCloseReasonText(SocketCloseReason reason) {
    switch (reason) {
    case SocketCloseReason::getSetupProtectedChannelSecret:
        return QStringLiteral("getSetupProtectedChannelSecret error");
    case SocketCloseReason::checkExtensionPrivateKeyAndGetChannelKey:
        return QStringLiteral("checkExtensionPrivateKeyAndGetChannelKey error");
    case SocketCloseReason::otherError: return QStringLiteral("otherProtocolError");
    }
    return QStringLiteral("otherProtocolError");
}

// Makes text chosen by a client fit for the log: unprintable characters are dropped, so a line
// break cannot start a log line of its own ("ab", a newline and "cd" become "abcd"). Surrogates go
// as well, so no half pair can remain at the cut.
QString loggableSessionSegment(const QString& text) {
    QString out;
    for (const QChar c : text) {
        // The limit counts characters kept, not characters read, and ends the loop early on a very
        // long text.
        if (out.size() >= SocketServer::kLoggedPathSegmentLength) break;
        if (c.isPrint() && !c.isSurrogate()) out.append(c);
    }
    return out;
}

// Held by shared_ptr so that a request in progress keeps its key after the session is revoked.
// Keying a session makes a new object, so comparing pointers tells whether it was re-keyed, even
// with equal bytes. The set answers whether a nonce was seen and the deque remembers their age;
// both hold the same nonces and must change together.
struct SocketServer::SessionKey {
    SecretBuffer bytes;
    std::set<QByteArray> seenNonces;
    std::deque<QByteArray> nonceOrder;
};

// The delayed close, the clock and the port source get working defaults here and can be replaced
// through their setters. Nothing listens until initOnMainThread runs.
SocketServer::SocketServer(QStringList extensionOriginSchemes, QObject* parent)
    : QObject(parent),
      m_originSchemes(std::move(extensionOriginSchemes)),
      m_server(std::make_unique<QWebSocketServer>(QStringLiteral("Tessaryn"), QWebSocketServer::NonSecureMode)),
      m_delayedClose([](QObject* context, std::function<void()> close) {
          // With the connection as the timer's context, Qt drops the pending close if that
          // connection is destroyed first.
          QTimer::singleShot(kDelayedCloseMs, context, std::move(close));
      }),
      m_clock(steadyMs),
      m_randomPort([] { return 49152 + static_cast<int>(QRandomGenerator::system()->bounded(16384)); }) {
    m_server->setMaxPendingConnections(kMaxOpenConnections);
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &SocketServer::onNewConnection);
    connect(m_server.get(), &QWebSocketServer::acceptError, this, &SocketServer::onAcceptError);
    // The connection must be direct: the server reads the authenticator's answer as soon as the
    // signal returns, so a queued slot would decide too late.
    connect(m_server.get(), &QWebSocketServer::originAuthenticationRequired, this,
            &SocketServer::onOriginAuthenticationRequired, Qt::DirectConnection);
}

SocketServer::~SocketServer() {
    // The connections go before the server and the maps they refer to.
    const QList<QWebSocket*> connections = m_pathSessionIds.keys();
    m_pathSessionIds.clear();
    for (QWebSocket* connection : connections) {
        // Disconnecting comes before the abort, whose disconnected signal would otherwise run
        // onDisconnected on a half-destroyed server and schedule a second deletion of the
        // connection.
        connection->disconnect(this);
        connection->abort();
        delete connection;
    }
}

// Empty before a port is bound, and again if resumeListening loses the listening socket.
std::optional<int> SocketServer::port() const {
    if (!m_listening) return std::nullopt;
    return static_cast<int>(m_server->serverPort());
}

// The default source adds 0 to 16383 to 49152, which gives 49152 to 65535, the range set aside for
// dynamic ports.
int SocketServer::_generateRandomPort() { return m_randomPort(); }

QCoro::Task<> SocketServer::initOnMainThread(Delegate delegate, OnPortOpened onPortOpened,
                                             OnSessionClosed onSessionClosed) {
    // The callbacks are stored before listening starts, so the first connection already finds its
    // handler.
    m_delegate = std::move(delegate);
    m_onSessionClosed = std::move(onSessionClosed);
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
        // A preferred port is tried once: it is cleared after a failed attempt, and the remaining
        // attempts draw random ports.
        const int candidate = preferredPort ? *preferredPort : _generateRandomPort();
        // The range is tested before the cast to 16 bits: 65536 would become 0, which asks the
        // system to choose a port itself.
        if (candidate > 0 && candidate <= 65535 && m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(candidate))) {
            m_listening = true;
            const int bound = static_cast<int>(m_server->serverPort());
            addLog(QStringLiteral("- Serving websocket server at ws://") + m_server->serverAddress().toString() +
                   QStringLiteral(":") + QString::number(bound));
            if (onPortOpened) {
                try {
                    // A failure in the callback is only reported; the server is already listening
                    // and stays so.
                    co_await onPortOpened(bound);
                } catch (...) {
                    reportException(std::current_exception(), QStringLiteral("SocketServer.initOnMainThread"));
                }
            }
            co_return;
        }
        addLog(QStringLiteral("⚠️ Port ") + QString::number(candidate) + QStringLiteral(" is occupied. Trying next one..."));
        preferredPort.reset();
    }
    // Reached when all attempts have failed. The failure is reported rather than thrown, so a
    // caller learns of it from port() staying empty.
    reportException(std::make_exception_ptr(SocketServerBindError()), QStringLiteral("SocketServer.initOnMainThread"));
}

void SocketServer::onAcceptError(QAbstractSocket::SocketError error) {
    // Throttled because a shortage that lasts brings the same error back with each retry.
    reportThrottled(std::make_exception_ptr(SocketAcceptError(error)), QStringLiteral("SocketServer.acceptError"),
                    QStringLiteral("accept error"));
    // The listening socket stopped accepting; the connection it could not
    // take stays queued for the next try.
    scheduleAcceptRetry();
}

void SocketServer::scheduleAcceptRetry() {
    // One retry at a time: errors arriving while a timer is pending add nothing.
    if (m_acceptRetry) return;
    m_acceptRetry = startAppTimer(kAcceptRetryDelay, AppTimer::Mode::singleShot, [this] {
        // The slot is emptied before the retry runs, because resumeListening may fail again and
        // call scheduleAcceptRetry, which does nothing while a timer is held.
        m_acceptRetry.reset();
        if (m_listening) resumeListening();
    });
}

void SocketServer::resumeListening() {
    // The listening socket's engine keeps its first error for good: each
    // later "no connection waiting" would read as that error and stop
    // accepting again. A fresh engine takes the same socket over, with its
    // queue of waiting connections.
    const int copy = ::fcntl(static_cast<int>(m_server->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        scheduleAcceptRetry();  // still out of descriptors
        return;
    }
    m_server->close();
    // On success the server owns the duplicate; on failure it must be closed here, and port()
    // reports no port from then on.
    if (!m_server->setSocketDescriptor(copy)) {
        ::close(copy);
        m_listening = false;
        reportException(std::make_exception_ptr(SocketAcceptError(QAbstractSocket::UnknownSocketError)),
                        QStringLiteral("SocketServer.acceptError"));
    }
}

void SocketServer::onOriginAuthenticationRequired(QWebSocketCorsAuthenticator* authenticator) {
    const QString origin = authenticator->origin();
    if (origin.isEmpty()) {
        authenticator->setAllowed(true);  // a local program sends no Origin
        return;
    }
    const qsizetype separator = origin.indexOf(QStringLiteral("://"));
    const QString scheme = separator > 0 ? origin.left(separator).toLower() : QString();
    const bool allowed = !scheme.isEmpty() && m_originSchemes.contains(scheme);
    authenticator->setAllowed(allowed);
    if (!allowed) {
        addLog(QStringLiteral("SocketServer: handshake refused for origin ") + loggableSessionSegment(origin));
    }
}

void SocketServer::onNewConnection() {
    // The loop empties the queue, so connections that piled up behind one signal are all taken.
    while (m_server->hasPendingConnections()) {
        QWebSocket* connection = m_server->nextPendingConnection();
        if (!connection) break;
        // Qt makes the socket a child of the server object; from here this class owns it and
        // decides when it is deleted.
        connection->setParent(this);
        // Authorized or not, registered connections count towards the limit. A refused one is
        // never registered, so it takes no place and gets no handlers.
        if (m_pathSessionIds.size() >= kMaxOpenConnections) {
            addLog(QStringLiteral("SocketServer: too many connections, one refused"));
            connection->close(static_cast<QWebSocketProtocol::CloseCode>(kTryAgainLaterCode), QStringLiteral("tooManyConnections"));
            connection->deleteLater();
            continue;
        }
        // Requests are small: a larger message closes the connection (1009).
        connection->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
        connection->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
        const QStringList segments = connection->requestUrl().path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // The first path segment names the session: /abc/x gives abc, and a bare / gives an empty
        // string, which is registered all the same.
        const QString pathSessionId = segments.value(0);
        m_pathSessionIds.insert(connection, pathSessionId);
        addLog(QStringLiteral("📡 New WebSocket connection received for session ") +
               (pathSessionId.isEmpty() ? QStringLiteral("null") : loggableSessionSegment(pathSessionId)));
        // The set-up connection, when nobody else holds that place yet.
        if (!pathSessionId.isEmpty() && m_sessionIdBeingSetup && pathSessionId == *m_sessionIdBeingSetup &&
            !m_connectionBeingSetup) {
            // A connection whose path does not name the awaited session can still take this place
            // later, with its extensionPublicKey frame.
            m_connectionBeingSetup = connection;
        }
        connect(connection, &QWebSocket::textMessageReceived, this,
                [this, connection](const QString& text) { onTextFrame(connection, text); });
        connect(connection, &QWebSocket::binaryMessageReceived, this,
                [this, connection](const QByteArray&) { onBinaryFrame(connection); });
        connect(connection, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError error) {
            // The peer closing the connection is its ordinary end; the disconnected signal does
            // the clean-up.
            if (error == QAbstractSocket::RemoteHostClosedError) return;
            reportThrottled(std::make_exception_ptr(SocketProtocolError(
                                QStringLiteral("WebSocket error ") + QString::number(static_cast<int>(error)),
                                QStringLiteral("stream error"))),
                            QStringLiteral("SocketServer.initOnMainThread.onError"), QStringLiteral("stream error"));
        });
        connect(connection, &QWebSocket::disconnected, this, [this, connection] { onDisconnected(connection); });
    }
}

// The frame is ignored and the connection stays open, unlike a bad text frame, which leads to a
// close.
void SocketServer::onBinaryFrame(QWebSocket*) {
    const auto error = std::make_exception_ptr(SocketProtocolError(QStringLiteral("Binary frame dropped.")));
    reportThrottled(error, kListenContext, QStringLiteral("Binary frame dropped."));
}

void SocketServer::onTextFrame(QWebSocket* connection, const QString& text) {
    // Nothing waits for the frame to finish, so a second frame can start while the first is
    // suspended and replies may leave in another order; the requestId in a reply tells which
    // request it answers.
    fireAndForget(handleFrame(QPointer<QWebSocket>(connection), text), kListenContext);
}

QCoro::Task<> SocketServer::handleFrame(QPointer<QWebSocket> connection, QString text) {
    // Either object can be destroyed while the wrapper is suspended, so both are checked before
    // anything is sent.
    QPointer<SocketServer> self(this);
    const QString reply = co_await _secureProtocolWrapper(connection, std::move(text));
    if (!self || !connection) co_return;
    connection->sendTextMessage(reply);
}

void SocketServer::onDisconnected(QWebSocket* connection) {
    if (!m_pathSessionIds.contains(connection)) return;
    // Taking the entry out frees a place under the connection limit and makes a second call for
    // the same connection do nothing.
    const QString pathSessionId = m_pathSessionIds.take(connection);
    addLog(QStringLiteral("📴 WebSocket connection closed for session ") +
           (pathSessionId.isEmpty() ? QStringLiteral("null") : loggableSessionSegment(pathSessionId)));
    // The callback runs before the channel is removed, so connectedSessions() still lists the
    // session at that moment. The session's key is kept, which lets the extension reconnect
    // without a new set-up.
    for (const auto& [sessionId, channel] : m_openChannels) {
        if (channel == connection) {
            if (m_onSessionClosed) {
                try {
                    m_onSessionClosed(sessionId);
                } catch (...) {
                    reportException(std::current_exception(), QStringLiteral("SocketServer.onSessionClosed"));
                }
            }
            break;
        }
    }
    std::erase_if(m_openChannels, [connection](const auto& entry) { return entry.second == connection; });
    // Frees the set-up place, so another connection for the awaited session can take it.
    if (m_connectionBeingSetup == connection) m_connectionBeingSetup = nullptr;
    connection->deleteLater();
}

// Logs each failure but reports one per context and kind within kReportInterval. A suppressed
// failure does not renew the time, so an unbroken stream is still reported once per interval: with
// an interval of 60000 ms, failures at 0, 20000 and 70000 would give reports at 0 and 70000.
void SocketServer::reportThrottled(std::exception_ptr error, const QString& context, const QString& kind) {
    addLog(context + QStringLiteral(": ") + describeException(error));
    const int64_t now = m_clock();
    const QString key = context + QLatin1Char('|') + kind;
    const auto last = m_lastReportOfKind.constFind(key);
    const int64_t interval = std::chrono::duration_cast<std::chrono::milliseconds>(kReportInterval).count();
    if (last != m_lastReportOfKind.constEnd() && now - *last < interval) return;
    m_lastReportOfKind.insert(key, now);
    reportException(error, context);
}

void SocketServer::_closeConnectionShortlyAfter(QPointer<QWebSocket> connection, SocketCloseReason reason) {
    if (!connection) return;
    m_delayedClose(connection, [connection, reason] {
        // The pointer is checked again because the connection may have gone during the delay.
        if (!connection) return;
        connection->close(static_cast<QWebSocketProtocol::CloseCode>(socketCloseCode(reason)),
                          socketCloseReasonText(reason));
    });
}

// Works in two stages with different consequences. A failure while reading, authenticating or
// setting up answers with a fixed text and closes the connection; a failure of an authenticated
// request answers that request alone. The set-up branches return directly, so the second stage
// runs only for a request that was opened and accepted.
QCoro::Task<QString> SocketServer::_secureProtocolWrapper(QPointer<QWebSocket> connection, QString text) {
    struct Decrypted {
        int64_t requestId = 0;
        QString clearText;
        // Keeps the key that opened the request, so the answer is sealed with that same key even
        // if the session is revoked or re-keyed while the delegate works.
        std::shared_ptr<SessionKey> key;
    };
    std::optional<Decrypted> decrypted;
    try {
        const QByteArray utf8 = text.toUtf8();
        const Json frame = parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        if (!frame.is_object()) throw SocketProtocolError(QStringLiteral("The message is not an object."));
        const Json* sessionValue = jsonread::member(frame, "sessionId");
        if (!sessionValue || sessionValue->is_null()) throw SocketProtocolError(QStringLiteral("SessionId cannot be null."));
        const QString sessionId = jsonread::asString(*sessionValue, "sessionId");
        // Read once: no co_await lies between this line and its uses, so it cannot go stale.
        const bool keyed = m_sessionKeys.contains(sessionId);
        const std::optional<QString> extensionPublicKey = jsonread::optionalString(frame, "extensionPublicKey");
        const std::optional<QString> extensionSetupCheck = jsonread::optionalString(frame, "extensionSetupCheck");

        if (extensionPublicKey) {
            // A session that has a key cannot begin this exchange again; the key must be dropped
            // first, for example by revokeSession.
            if (keyed) {
                throw SocketProtocolError(
                    QStringLiteral("A socket is already authorized for sessionId ") + loggableSessionSegment(sessionId),
                    QStringLiteral("A socket is already authorized for sessionId"));
            }
            // Only the awaited session's connection, and only when no other holds the place.
            if (m_sessionIdBeingSetup && sessionId == *m_sessionIdBeingSetup &&
                (!m_connectionBeingSetup || m_connectionBeingSetup == connection)) {
                m_connectionBeingSetup = connection;
            }
            if (!hooks.getSetupProtectedChannelSecret || !hooks.setExtensionPublicKey) {
                throw SocketProtocolError(QStringLiteral("The set-up hooks are not installed."));
            }
            // The local copy keeps the function object alive until its coroutine ends, even if the
            // hooks are replaced during the wait.
            const auto hook = hooks.getSetupProtectedChannelSecret;
            const std::optional<QString> secret = co_await hook(sessionId, *extensionPublicKey);
            // No secret means the set-up was cancelled; the reply goes out first and the close
            // follows.
            if (!secret) {
                _closeConnectionShortlyAfter(connection, SocketCloseReason::getSetupProtectedChannelSecret);
                co_return frameText(errorReply(QStringLiteral("cancelled")));
            }
            // Checked a second time because the hooks may have been cleared while this coroutine
            // was suspended.
            if (!hooks.setExtensionPublicKey) throw SocketProtocolError(QStringLiteral("The set-up hooks are not installed."));
            hooks.setExtensionPublicKey(*extensionPublicKey);
            Json reply = Json::object();
            reply["protectedChannelSecret"] = secret->toStdString();
            co_return frameText(reply);
        }

        if (extensionSetupCheck) {
            if (!hooks.checkExtensionPrivateKeyAndGetChannelKey) {
                throw SocketProtocolError(QStringLiteral("The set-up hooks are not installed."));
            }
            const auto hook = hooks.checkExtensionPrivateKeyAndGetChannelKey;
            const std::optional<QByteArray> key = co_await hook(sessionId, *extensionSetupCheck);
            if (!key) {
                _closeConnectionShortlyAfter(connection, SocketCloseReason::checkExtensionPrivateKeyAndGetChannelKey);
                co_return frameText(errorReply(QStringLiteral("cancelled")));
            }
            // Without this check, a client that left during the wait would leave behind a session
            // key and a channel with no connection.
            if (!connection) throw SocketProtocolError(QStringLiteral("The connection ended during the set-up."));
            auto entry = std::make_shared<SessionKey>();
            entry->bytes = SecretBuffer::copyOf(*key);
            // Replaces any earlier entry for the session, so the nonce history starts empty with
            // the new key.
            m_sessionKeys.insert(sessionId, std::move(entry));
            markConnectionAsAuthorized(connection, sessionId);
            Json reply = Json::object();
            reply["status"] = "ok";
            co_return frameText(reply);
        }

        if (!keyed) {
            _closeConnectionShortlyAfter(connection, SocketCloseReason::otherError);
            // No key means nothing held for this session (no connection
            // either): nothing is revoked and the hook is not called, so that
            // frames naming made-up sessions change nothing.
            dropSession(sessionId);
            removeChannel(sessionId);
            co_return frameText(errorReply(QStringLiteral("unauthorized")));
        }

        // An encrypted request: authenticated first, then the connection rule.
        const Json* requestIdValue = jsonread::member(frame, "requestId");
        if (!requestIdValue || requestIdValue->is_null()) throw SocketProtocolError(QStringLiteral("RequestId cannot be null."));
        const int64_t requestId = jsonread::asStrictInt(*requestIdValue, "requestId");
        const std::optional<QString> encryptedRequest = jsonread::optionalString(frame, "encryptedRequest");
        if (!encryptedRequest || encryptedRequest->isEmpty()) {
            throw SocketProtocolError(QStringLiteral("Request contained no encryptedRequest."));
        }
        // Holding the shared pointer keeps the key bytes alive during the co_await below, since
        // openForSession receives only a view of them.
        std::shared_ptr<SessionKey> key = m_sessionKeys.value(sessionId);
        const QByteArray nonce = nonceOf(*encryptedRequest, key->bytes.view());
        if (nonce.isEmpty()) throw SocketProtocolError(QStringLiteral("Decryption authentication failed."));
        QCoro::Task<DecryptionResult> opening = openForSession(key->bytes.view(), *encryptedRequest);
        const DecryptionResult clear = co_await std::move(opening);
        if (!clear.isSuccess || !clear.decryptedText) {
            throw SocketProtocolError(QStringLiteral("Decryption authentication failed."));
        }
        // The session may have been revoked or re-keyed while decrypting.
        if (m_sessionKeys.value(sessionId) != key) throw SocketProtocolError(QStringLiteral("The session changed."));
        if (key->seenNonces.contains(nonce)) throw SocketProtocolError(QStringLiteral("Replayed request."));
        // Remembered only after the decryption succeeded, so unauthenticated text cannot fill the
        // list or use up a nonce. There is no co_await between the check and the insertion, so of
        // two identical requests decrypted side by side the second is refused.
        key->seenNonces.insert(nonce);
        key->nonceOrder.push_back(nonce);
        // One nonce is added per request, so removing the oldest one is enough to hold the limit.
        // A nonce pushed out this way is no longer recognized.
        if (key->nonceOrder.size() > kRememberedNoncesPerSession) {
            key->seenNonces.erase(key->nonceOrder.front());
            key->nonceOrder.pop_front();
        }
        if (!connection) throw SocketProtocolError(QStringLiteral("The connection ended."));

        QWebSocket* registered = connectionOf(sessionId);
        // A session has one authorized connection. A second one that proves it holds the key ends
        // the session for both: the first is closed with 4002, the newcomer gets the generic error
        // and the delayed close, and a new set-up is needed. As this comes after decryption, a
        // client without the key cannot trigger it.
        if (registered && registered != connection) {
            if (hooks.onSessionRevoked) hooks.onSessionRevoked(sessionId);
            dropSession(sessionId);
            registered->close(static_cast<QWebSocketProtocol::CloseCode>(4002), QStringLiteral("revoked_for_security"));
            removeChannel(sessionId);
            throw SocketProtocolError(QStringLiteral(
                "Another connection is already opened for this session. This could be a hack attempt. Previous session "
                "has been closed for security."));
        }
        // The usual case after a reconnect or after authorizeSessionDirectly: the key exists but
        // no live channel does, so this connection becomes the channel.
        if (!registered) markConnectionAsAuthorized(connection, sessionId);
        decrypted = Decrypted{requestId, *clear.decryptedText, std::move(key)};
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        reportThrottled(error, kWrapperContext, failureKind(error));
        _closeConnectionShortlyAfter(connection, SocketCloseReason::otherError);
        // The client sees only the fixed text; the actual reason goes to the log and the throttled
        // report.
        co_return frameText(errorReply(kGenericError));
    }

    // The request itself: a failure answers this request and keeps the connection.
    try {
        const QByteArray utf8 = decrypted->clearText.toUtf8();
        Json request = parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        if (!request.is_object()) throw SocketProtocolError(QStringLiteral("The request is not an object."));
        if (!m_delegate) throw SocketProtocolError(QStringLiteral("No request handler."));
        // The delegate may take its time; handleFrame discards the reply if the connection has
        // gone by then.
        Json answer = co_await m_delegate(std::move(request));
        // A view into the key held by decrypted, which lives in this coroutine's frame until the
        // reply is sealed.
        const QByteArrayView key = decrypted->key->bytes.view();
        // A large reply (an extension's vault listing) is written out and
        // sealed away from the window's thread.
        if (!usesCompatibilityCipher(key) && isLargeReply(answer)) {
            QCoro::Task<QString> making =
                sealedReplyFrameInWorker(decrypted->requestId, SecretBuffer::copyOf(key), std::move(answer));
            co_return co_await std::move(making);
        }
        QCoro::Task<QByteArray> sealing = sealForSession(key, answer);
        const QByteArray encrypted = co_await std::move(sealing);
        co_return encryptedReplyText(decrypted->requestId, encrypted);
    } catch (...) {
        // Carries the requestId and no willClose, so the client can fail that one request and go
        // on using the connection.
        Json reply = Json::object();
        reply["requestId"] = decrypted->requestId;
        reply["error"] = describeException(std::current_exception()).toStdString();
        co_return frameText(reply);
    }
}

// Gives a session its key without the set-up frames. No channel is opened: the first valid
// encrypted request registers its connection. A set-up in progress is forgotten, but its
// connection is not closed.
void SocketServer::authorizeSessionDirectly(const QByteArray& keyBytes, const QString& sessionId) {
    resetConnectionBeingSetup();
    keySession(keyBytes, sessionId);
}

void SocketServer::keySession(const QByteArray& keyBytes, const QString& sessionId) {
    // A new object rather than new bytes in the old one: a request still being decrypted with the
    // earlier key then fails the wrapper's comparison.
    auto entry = std::make_shared<SessionKey>();
    entry->bytes = SecretBuffer::copyOf(keyBytes);
    m_sessionKeys.insert(sessionId, std::move(entry));
}

// Names the session whose connection may take the set-up place. A connection already holding the
// place keeps it until resetConnectionBeingSetup or its disconnection.
void SocketServer::setSessionIdBeingSetup(std::optional<QString> sessionId) {
    m_sessionIdBeingSetup = std::move(sessionId);
}

void SocketServer::resetConnectionBeingSetup() {
    m_connectionBeingSetup = nullptr;
    m_sessionIdBeingSetup.reset();
}

QCoro::Task<> SocketServer::cancelConnectionBeingSetup() {
    try {
        if (m_connectionBeingSetup) {
            // Closed before the reset, which forgets the pointer.
            m_connectionBeingSetup->close(static_cast<QWebSocketProtocol::CloseCode>(4001), QStringLiteral("cancelled"));
        }
        resetConnectionBeingSetup();
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("SocketServer.cancelConnectionBeingSetup"));
    }
    co_return;
}

void SocketServer::markConnectionAsAuthorized(QWebSocket* connection, const QString& sessionId) {
    // Removing the old entry first keeps one channel per session. The hooks run last, so a hook
    // that sends to the session already finds its connection.
    removeChannel(sessionId);
    m_openChannels.emplace_back(sessionId, QPointer<QWebSocket>(connection));
    if (hooks.onQuickSetupSessionAuthorized) hooks.onQuickSetupSessionAuthorized(sessionId);
    if (hooks.onSessionAuthorized) hooks.onSessionAuthorized(sessionId);
}

// Takes the id by value, because a caller's reference might point into the very channel entry that
// is removed here. hooks.onSessionRevoked is not called; that is done where a second connection
// makes the server end the session itself.
QCoro::Task<> SocketServer::revokeSession(QString sessionId) {
    try {
        // With the key dropped first, a later encrypted frame is answered as unauthorized and one
        // still being decrypted fails the wrapper's check.
        dropSession(sessionId);
        if (QWebSocket* connection = connectionOf(sessionId)) {
            connection->close(static_cast<QWebSocketProtocol::CloseCode>(4002), QStringLiteral("revoked"));
        }
        removeChannel(sessionId);
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("SocketServer.revokeSession"));
    }
    co_return;
}

QCoro::Task<> SocketServer::revokeAllSessions() {
    m_sessionKeys.clear();
    // The loop runs over a copy, because closing a connection may lead to onDisconnected, which
    // erases entries from m_openChannels.
    const auto channels = m_openChannels;
    for (const auto& [sessionId, connection] : channels) {
        // One try per connection, so a failing close does not leave the others open.
        try {
            if (connection) connection->close(static_cast<QWebSocketProtocol::CloseCode>(4002), QStringLiteral("revoked"));
        } catch (...) {
            reportException(std::current_exception(), QStringLiteral("SocketServer.revokeAllSessions"));
        }
    }
    m_openChannels.clear();
    co_return;
}

void SocketServer::broadcast(const Json& message) {
    for (const auto& [sessionId, connection] : m_openChannels) {
        // Detached: each send ends on its own; failures are dropped inside.
        _sendMessageToBrowser(message, sessionId);
    }
}

QCoro::Task<> SocketServer::_sendMessageToBrowser(Json message, QString sessionId) {
    try {
        QPointer<SocketServer> self(this);
        const std::shared_ptr<SessionKey> key = m_sessionKeys.value(sessionId);
        QPointer<QWebSocket> connection = connectionOf(sessionId);
        // A session without a key or a live connection is skipped; the push is not queued for
        // later.
        if (!key || !connection) co_return;
        QCoro::Task<QByteArray> sealing = sealForSession(key->bytes.view(), message);
        const QByteArray encrypted = co_await std::move(sealing);
        // Sealing may suspend, and meanwhile the server or the connection can be destroyed or the
        // socket closed.
        if (!self || !connection || !connection->isValid()) co_return;
        Json frame = Json::object();
        // Pushes use their own field name and carry no requestId, which sets them apart from
        // replies.
        frame["encryptedMessage"] = encrypted.toStdString();
        connection->sendTextMessage(QString::fromStdString(compactJson(frame)));
    } catch (...) {
        // Pushes fail silently.
    }
}

// Null has two causes: no entry for the session, or an entry whose socket has been deleted and
// whose QPointer is therefore empty. The wrapper treats both as not connected.
QWebSocket* SocketServer::connectionOf(const QString& sessionId) const {
    for (const auto& [id, connection] : m_openChannels) {
        if (id == sessionId) return connection;
    }
    return nullptr;
}

// In order of authorization: a session authorized again moves to the end, since its entry is
// removed and appended.
QStringList SocketServer::connectedSessions() const {
    QStringList sessions;
    for (const auto& [id, connection] : m_openChannels) sessions << id;
    return sessions;
}

// Counts registered sockets, including those that have not authorized a session.
int SocketServer::openConnectionCount() const { return static_cast<int>(m_pathSessionIds.size()); }

// Removes the key and its nonce history but not the channel, so callers follow it with
// removeChannel.
void SocketServer::dropSession(const QString& sessionId) { m_sessionKeys.remove(sessionId); }

// Forgets the channel without closing its socket; a caller that wants it closed must do so before
// the pointer is lost.
void SocketServer::removeChannel(const QString& sessionId) {
    std::erase_if(m_openChannels, [&sessionId](const auto& entry) { return entry.first == sessionId; });
}

// The scheduler is called before the error reply has been returned, so a replacement that closes
// at once would cut the reply off.
void SocketServer::setDelayedCloseScheduler(DelayedCloseScheduler scheduler) { m_delayedClose = std::move(scheduler); }
// The clock must count in milliseconds, the unit reportThrottled converts its interval to.
void SocketServer::setClock(Clock clock) { m_clock = std::move(clock); }
// The source need not check its range: initOnMainThread treats a number outside 1 to 65535 as a
// failed attempt.
void SocketServer::setRandomPortSource(std::function<int()> source) { m_randomPort = std::move(source); }

// Created at the first call and shared by all callers, which avoids depending on the order in
// which global objects are initialized. Starts with no port.
ObservableValue<std::optional<int>>& activeSocketPort() {
    static ObservableValue<std::optional<int>> value(std::nullopt, QStringLiteral("activeSocketPort"));
    return value;
}

ObservableValue<bool>& portSyncedToServer() {
    static ObservableValue<bool> value(false, QStringLiteral("portSyncedToServer"));
    return value;
}
