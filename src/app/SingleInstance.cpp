/*
 * Makes later starts hand their message to the instance already running, over a local socket. The
 * sending side is forward: it connects, checks the peer's user, sends the framed message, waits
 * for a one-byte acknowledgement, then sends a confirmation and the activation token. The
 * receiving side, from acceptConnections through serve, moves each connection through the stages
 * and emits its signal in actOn, after the confirmation. forwardOrHold must come before listen: it
 * takes the lock between starts, which listen releases. The data directory lock is separate and is
 * held until the destructor.
 */
#include "app/SingleInstance.h"

#include "business_logic/platform_and_web_services/platform/DeepLinkService.h"
#include "business_logic/services/foundation/AppTimer.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr int kLengthBytes = 4;
constexpr int kLockTimeoutMs = 3000;
constexpr int kBacklog = 50;
// Connections taken in one go before the event loop runs again.
constexpr int kAcceptsPerTurn = 64;
const QString kLogPrefix = QStringLiteral("AppLink socket: ");

// Where a connection served by the running instance stands.
enum Stage {
    kReading = 0,     // its message is coming
    kConfirming = 1,  // acknowledged: waiting for the sender's confirmation
    kDone = 2,        // acted on, dropped or refused
    kTakingToken = 3, // confirmed: the activation token that follows is coming
};
// The state of a connection lives in dynamic properties of its socket, so it goes away together
// with the socket.
const char* const kStageProperty = "tessarynStage";
const char* const kBufferProperty = "tessarynBuffer";
// The link received (none: "show the window"), acted on once confirmed.
const char* const kMessageProperty = "tessarynMessage";

// A property not yet set reads as 0, which is kReading. A socket refused before serve sets its
// stage therefore still counts as unfinished, and its refusal is logged.
int stageOf(const QLocalSocket* socket) { return socket->property(kStageProperty).toInt(); }

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The local address of path; none when it is too long.
std::optional<sockaddr_un> localAddress(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address {};
    // Equal length is refused too, to leave room for the terminating zero: with the 108 bytes
    // Linux gives sun_path, the longest path is 107 bytes. The zero itself comes from the
    // initialization above.
    if (native.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    return address;
}

// Closes a descriptor when leaving the scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same number twice, the second time perhaps a descriptor opened since.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The user id of the process at the other end of a local socket; none when unknown.
std::optional<uid_t> peerUid(int fd) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials.uid;
}

// send may take only part of the data, so the loop goes on from what was accepted. MSG_NOSIGNAL
// makes a closed peer an error here instead of a SIGPIPE that ends the process. Empty data
// succeeds at once.
bool sendAll(int fd, const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

// Waits for the one-byte answer until the deadline.
bool receiveAcknowledgement(int fd, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so that waits interrupted by signals do not add up to more than timeoutMs.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        struct pollfd waited {fd, POLLIN, 0};
        const int ready = ::poll(&waited, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        // An end of the stream (n is 0) and any other byte both count as no acknowledgement.
        return n == 1 && answer == SingleInstance::kAcknowledgement;
    }
}

}  // namespace

QString SingleInstance::defaultSocketPath() {
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty()) return {};
    struct stat info {};
    // The directory must belong to this user and give nothing to group or others: mode 0700
    // passes, while 0750 leaves 050 under the mask and is refused. The empty path returned then
    // makes forwardOrHold answer Unavailable.
    if (::stat(QFile::encodeName(directory).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        return {};
    }
    return QDir(directory).filePath(QStringLiteral("tessaryn.socket"));
}

SingleInstance::SingleInstance(QString socketPath, Log log, uid_t ownUid)
    : m_socketPath(std::move(socketPath)), m_log(std::move(log)), m_ownUid(ownUid) {}

SingleInstance::~SingleInstance() {
    close();
    // Closing the descriptor releases the flock. close() leaves it held, since an instance that
    // stops listening still uses the data.
    if (m_dataLock >= 0) ::close(m_dataLock);
}

void SingleInstance::close() {
    // The retry timer and the notifier go before the descriptor they work on is closed.
    m_acceptRetry.reset();
    m_waiting.reset();
    m_peers.reset();  // closes the connections served
    m_peerCount = 0;
    // Only an instance that bound the socket itself goes on to remove the file; otherwise it would
    // cut off another instance that listens there.
    if (m_listening < 0) return;
    ::close(m_listening);
    m_listening = -1;
    ::unlink(QFile::encodeName(m_socketPath).constData());
}

// Puts a four-byte big-endian length before the message: "hello" becomes 00 00 00 05 and its five
// bytes, nine in all. An empty message is four zero bytes, which the receiver takes as a request
// to show the window.
QByteArray SingleInstance::frame(const QByteArray& message) {
    QByteArray framed(kLengthBytes, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(message.size()), framed.data());
    return framed + message;
}

SingleInstance::Outcome SingleInstance::start(const QByteArray& message) {
    const Outcome first = forwardOrHold(message);
    // Listening means here that no instance was found, not yet that this one listens; listen does
    // that part.
    if (first != Outcome::Listening) return first;
    return listen(message);
}

SingleInstance::Outcome SingleInstance::forwardOrHold(const QByteArray& message) {
    if (m_socketPath.isEmpty()) {
        log(kLogPrefix + QStringLiteral("no usable runtime directory"));
        return Outcome::Unavailable;
    }
    if (message.size() > kMaxMessageBytes) {
        log(kLogPrefix + QStringLiteral("message over the cap not sent"));
        return Outcome::Unavailable;
    }
    // Makes simultaneous starts take turns: the second waits up to 3000 ms and then finds the
    // first one listening. Going on without the lock is possible because listen looks for an
    // instance again before it replaces the file.
    m_lock = std::make_unique<QLockFile>(m_socketPath + QStringLiteral(".lock"));
    if (!m_lock->tryLock(kLockTimeoutMs)) {
        log(kLogPrefix + QStringLiteral("lock not taken, going on without it"));
        m_lock.reset();
    }
    switch (forward(message)) {
        case ForwardResult::Delivered:
            m_lock.reset();
            return Outcome::Forwarded;
        case ForwardResult::NoServer:
            // The one return that keeps m_lock, so that other starts wait until listen has bound
            // the socket or given up.
            return Outcome::Listening;
        case ForwardResult::Unanswered:
            m_lock.reset();
            return Outcome::Unanswered;
        case ForwardResult::Refused:
            break;
    }
    m_lock.reset();
    return Outcome::Unavailable;
}

SingleInstance::Outcome SingleInstance::listen(const QByteArray& message) {
    // Covers every return below, including those where the message was handed over.
    const auto releaseLock = qScopeGuard([this] { m_lock.reset(); });
    // Listening replaces whatever file is at the path: first make sure that
    // no instance listens there (one that started since is handed the message).
    switch (forward(message)) {
        case ForwardResult::Delivered:
            return Outcome::Forwarded;
        case ForwardResult::Unanswered:
            return Outcome::Unanswered;
        case ForwardResult::Refused:
            return Outcome::Unavailable;
        case ForwardResult::NoServer:
            break;
    }
    // What is left at the path is a stale socket file.
    ::unlink(QFile::encodeName(m_socketPath).constData());
    if (!bindAndListen()) {
        // Binding can fail because another start bound the path after the unlink; that one is then
        // handed the message.
        if (forward(message) == ForwardResult::Delivered) return Outcome::Forwarded;
        return Outcome::Unavailable;
    }
    return Outcome::Listening;
}

// No value means that the start may go on, with the lock or without one where locking does not
// work. A value is the outcome the start has to end with.
std::optional<SingleInstance::Outcome> SingleInstance::holdDataDirectory(const QString& lockPath,
                                                                        const QByteArray& message) {
    // A repeated call keeps the lock already held; a second descriptor on the file would conflict
    // with the first.
    if (m_dataLock >= 0) return std::nullopt;
    // O_CLOEXEC matters for the lock itself: a child program that inherited the descriptor would
    // keep it held after this process ended. O_NOFOLLOW makes the open fail when the file is a
    // symbolic link.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    int locked = -1;
    if (fd >= 0) {
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
    }
    if (locked == 0) {
        m_dataLock = fd;
        return std::nullopt;
    }
    // Read before close can change it. When the open failed, locked is still -1 and this is the
    // error of the open.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    // Only EWOULDBLOCK shows that somebody else holds the lock. Other errors, such as a file
    // system without locking, do not keep the program from starting.
    if (error != EWOULDBLOCK) {
        log(kLogPrefix + QStringLiteral("data directory lock not taken (") + errorText(error) +
            QStringLiteral("), going on without it"));
        return std::nullopt;
    }
    // Another instance runs on this data: it may have come to listen since this start looked.
    switch (forward(message)) {
        case ForwardResult::Delivered:
            return Outcome::Forwarded;
        case ForwardResult::Unanswered:
            return Outcome::Unanswered;
        case ForwardResult::NoServer:
        case ForwardResult::Refused:
            break;
    }
    log(kLogPrefix + QStringLiteral("another instance holds the data directory and cannot be reached"));
    return Outcome::DataInUse;
}

QString SingleInstance::dataInUseText() {
    return tr("Tessaryn is already running with the same data but does not answer. Close it, or wait until it "
              "ends, then start Tessaryn again.");
}

bool SingleInstance::bindAndListen() {
    const std::optional<sockaddr_un> address = localAddress(m_socketPath);
    if (!address) {
        log(kLogPrefix + QStringLiteral("socket path too long"));
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::listen(fd, kBacklog) != 0) {
        // The condition stops at the first call that fails, so errno belongs to that one; it is
        // saved because close may overwrite it.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        log(kLogPrefix + QStringLiteral("cannot listen: ") + errorText(error));
        return false;
    }
    ::chmod(QFile::encodeName(m_socketPath).constData(), 0600);
    // Set only after listening succeeded, because close() takes it as the sign that the socket
    // file is this instance's to remove.
    m_listening = fd;
    // Parent of the sockets served: deleting it in close() ends them all.
    m_peers = std::make_unique<QObject>();
    m_waiting = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    // Enabled already; said once here, where nothing runs short yet, rather
    // than first in pauseAccepting (the sanitizer's checks of a first call
    // need a descriptor).
    m_waiting->setEnabled(true);
    connect(m_waiting.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections() {
    // The limit lets other events run during a flood of connections; the notifier fires again for
    // those still queued. m_listening is checked each round because close() sets it to -1.
    for (int taken = 0; taken < kAcceptsPerTurn && m_listening >= 0; ++taken) {
        const int fd = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            // These concern a single connection or an interrupted call, so the next one is tried;
            // the attempt still counts towards the limit.
            if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
            // EAGAIN only means that the queue is empty, the normal end of the loop.
            if (error != EAGAIN && error != EWOULDBLOCK) pauseAccepting(error);
            return;
        }
        if (m_acceptFailing) {
            m_acceptFailing = false;
            log(kLogPrefix + QStringLiteral("taking connections again"));
        }
        if (m_peerCount >= kMaxPeers) {
            // Logged once per stretch over the cap; the flag is cleared when a connection ends and
            // the count falls below kMaxPeers.
            if (!m_overCapLogged) log(kLogPrefix + QStringLiteral("connections over the cap closed"));
            m_overCapLogged = true;
            ::close(fd);
            continue;
        }
        serve(fd);
    }
}

// No descriptor (or no memory) for one more connection: the socket keeps
// listening and the connections keep waiting in the queue; taking them again
// at once would only fail again, as fast as the event loop turns.
void SingleInstance::pauseAccepting(int error) {
    // Repeated failures give one line; the flag is cleared by the next connection taken in
    // acceptConnections.
    if (!m_acceptFailing) {
        log(kLogPrefix + QStringLiteral("cannot take connections (") + errorText(error) +
            QStringLiteral("), trying again shortly"));
    }
    m_acceptFailing = true;
    m_waiting->setEnabled(false);
    m_acceptRetry = startAppTimer(std::chrono::milliseconds(kAcceptRetryMs), AppTimer::Mode::singleShot, [this] {
        if (!m_waiting) return;
        m_waiting->setEnabled(true);
        acceptConnections();
    });
}

// NoServer is kept for the case where nobody listens, since the callers then go on to take the
// path over. Refused covers failures before the message was fully sent, Unanswered those after it.
SingleInstance::ForwardResult SingleInstance::forward(const QByteArray& message) {
    const std::optional<sockaddr_un> address = localAddress(m_socketPath);
    if (!address) {
        log(kLogPrefix + QStringLiteral("socket path too long"));
        return ForwardResult::Refused;
    }
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return ForwardResult::Refused;
    // Bounds the blocking connect and the sends, so that a frozen instance with a full queue
    // cannot hold this start for good. The division keeps whole seconds only.
    const struct timeval sendTimeout {kAcknowledgementTimeoutMs / 1000, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
    int connected = -1;
    do {
        connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        // ENOENT means no file at the path, ECONNREFUSED a file left behind with no listener.
        if (errno == ENOENT || errno == ECONNREFUSED) return ForwardResult::NoServer;
        const int error = errno;
        log(kLogPrefix + QStringLiteral("cannot connect: ") + errorText(error));
        return ForwardResult::Refused;
    }
    // An unknown peer gives an empty optional, which equals no user id, so it is turned away as
    // well.
    if (peerUid(socket.get()) != m_ownUid) {
        log(kLogPrefix + QStringLiteral("the running instance belongs to another user"));
        return ForwardResult::Refused;
    }
    if (!sendAll(socket.get(), frame(message))) {
        log(kLogPrefix + QStringLiteral("message not sent"));
        return ForwardResult::Refused;
    }
    if (!receiveAcknowledgement(socket.get(), kAcknowledgementTimeoutMs)) {
        // Closed without the confirmation: a running instance that takes the
        // message later drops it.
        log(kLogPrefix + QStringLiteral("the running instance did not acknowledge the message"));
        return ForwardResult::Unanswered;
    }
    // The running instance acts on the message once it reads this; it cannot
    // when this is not sent.
    if (!sendAll(socket.get(), QByteArray(1, kConfirmation) + frame(m_activationToken))) {
        log(kLogPrefix + QStringLiteral("the confirmation was not sent"));
        return ForwardResult::Unanswered;
    }
    return ForwardResult::Delivered;
}

// Takes over the descriptor and wires three ways forward for the connection: arriving data, the
// timeout and the disconnection. What the last two do depends on the stage reached.
void SingleInstance::serve(int descriptor) {
    auto* socket = new QLocalSocket(m_peers.get());
    if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(descriptor);
        // The socket did not take the descriptor, so it is closed by hand above; nothing has been
        // counted yet.
        delete socket;
        return;
    }
    // Counted until it is closed (or gone), which gives its descriptor back.
    ++m_peerCount;
    // Connected to both disconnected and destroyed, either of which may come first or alone. The
    // copies share one flag, so the count falls once per connection.
    auto uncount = [this, counted = std::make_shared<bool>(true)] {
        if (!std::exchange(*counted, false)) return;
        --m_peerCount;
        if (m_peerCount < kMaxPeers) m_overCapLogged = false;
    };
    connect(socket, &QLocalSocket::disconnected, this, uncount);
    connect(socket, &QObject::destroyed, this, uncount);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (peerUid(descriptor) != m_ownUid) {
        refuse(socket, QStringLiteral("connection of another user"));
        return;
    }
    // Never more than one message's worth in memory; the rest waits in the kernel.
    socket->setReadBufferSize(kLengthBytes + kMaxMessageBytes + 1);
    socket->setProperty(kStageProperty, kReading);
    socket->setProperty(kBufferProperty, QByteArray());
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [this, socket] {
        // The message is already confirmed at this stage, so a missing token costs the token and
        // not the message.
        if (stageOf(socket) == kTakingToken) actOn(socket, {});
        else if (stageOf(socket) == kConfirming) dropUnconfirmed(socket);
        else refuse(socket, QStringLiteral("message cut short"));
    });
    timeout->start(kMessageTimeoutMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
    // The deleteLater connected earlier only queues the deletion, so the socket is still valid
    // here.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        // What came before the end first: the message, or its confirmation.
        if (socket->bytesAvailable() > 0) readMessage(socket);
        // Confirmed without a token (a start of an earlier version): acted on all the same.
        if (stageOf(socket) == kTakingToken) return actOn(socket, {});
        if (stageOf(socket) == kConfirming) return dropUnconfirmed(socket);
        if (stageOf(socket) == kReading) {
            socket->setProperty(kStageProperty, kDone);
            log(kLogPrefix + QStringLiteral("message refused (message cut short)"));
        }
    });
    // Bytes that came before readyRead was connected might otherwise wait for a signal that does
    // not come.
    if (socket->bytesAvailable() > 0) readMessage(socket);
}

// Collects a frame over as many calls as it takes. If the nine bytes of "hello" arrive as 2 and 7,
// the first call stores 2 (fewer than 4) and returns; the second has 9, reads length 5 and total
// 9, and goes on. Data for the later stages is passed to their own readers.
void SingleInstance::readMessage(QLocalSocket* socket) {
    if (stageOf(socket) == kConfirming) return readConfirmation(socket);
    if (stageOf(socket) == kTakingToken) return readActivationToken(socket);
    if (stageOf(socket) == kDone) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    // Reads at most one byte beyond the largest frame, enough to notice surplus data without
    // buffering it.
    buffer += socket->read(kLengthBytes + kMaxMessageBytes + 1 - buffer.size());
    if (buffer.size() < kLengthBytes) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // Checked as soon as the length is known, before waiting for a body that would not fit.
    if (length > static_cast<quint32>(kMaxMessageBytes)) return refuse(socket, QStringLiteral("over the cap"));
    const qsizetype total = kLengthBytes + static_cast<qsizetype>(length);
    if (buffer.size() < total) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    socket->setProperty(kBufferProperty, QVariant());
    const QByteArray payload = buffer.mid(kLengthBytes, length);
    std::optional<QUrl> link;
    if (!payload.isEmpty()) {
        AppLinkTextResult read = readAppLinkText(payload);
        if (!read.link) return refuse(socket, describeAppLinkTextError(*read.error));
        link = std::move(read.link);
    }
    // The stage changes before the acknowledgement is written, so whatever the sender answers is
    // read as a confirmation.
    socket->setProperty(kStageProperty, kConfirming);
    socket->setProperty(kMessageProperty, link ? QVariant(*link) : QVariant());
    // The confirmation counts only after the acknowledgement: what came with
    // the message goes.
    if (buffer.size() > total || socket->bytesAvailable() > 0) {
        log(kLogPrefix + QStringLiteral("data after the message dropped"));
        socket->readAll();
    }
    socket->write(&kAcknowledgement, 1);
    // Starts a new full wait for the confirmation. It is not restarted afterwards, so the token
    // has to arrive within the same period.
    if (auto* timeout = socket->findChild<QTimer*>()) timeout->start(kMessageTimeoutMs);
}

// The message is acted on only when the start that sent it confirms, that is
// when the acknowledgement reached it in time; the activation token comes
// right after the confirmation.
void SingleInstance::readConfirmation(QLocalSocket* socket) {
    char answer = 0;
    // Nothing to read yet: the stage stays, and the next data or the timeout decides.
    if (socket->read(&answer, 1) != 1) return;
    if (answer != kConfirmation) return dropUnconfirmed(socket);
    socket->setProperty(kStageProperty, kTakingToken);
    socket->setProperty(kBufferProperty, QByteArray());
    // The token is usually sent together with the confirmation, and bytes already here may raise
    // no further readyRead.
    if (socket->bytesAvailable() > 0) readActivationToken(socket);
}

// Reads the same framing as readMessage but with a smaller cap. A token that is too long or
// malformed does not refuse the connection: the message is acted on with an empty token.
void SingleInstance::readActivationToken(QLocalSocket* socket) {
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    buffer += socket->read(kLengthBytes + kMaxActivationTokenBytes + 1 - buffer.size());
    if (buffer.size() < kLengthBytes) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > static_cast<quint32>(kMaxActivationTokenBytes)) {
        log(kLogPrefix + QStringLiteral("activation token refused (over the cap)"));
        return actOn(socket, {});
    }
    if (buffer.size() < kLengthBytes + static_cast<qsizetype>(length)) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    const QByteArray token = buffer.mid(kLengthBytes, length);
    // A length of 0 is valid and means that the sender had no token.
    if (!token.isEmpty() && !isActivationToken(token)) {
        log(kLogPrefix + QStringLiteral("activation token refused (not printable ASCII)"));
        return actOn(socket, {});
    }
    actOn(socket, QString::fromLatin1(token));
}

void SingleInstance::actOn(QLocalSocket* socket, const QString& activationToken) {
    // Lets one call through per connection. The stage becomes kDone before disconnectFromServer,
    // whose disconnected signal can run the handler in serve again.
    if (stageOf(socket) != kTakingToken) return;
    socket->setProperty(kStageProperty, kDone);
    socket->setProperty(kBufferProperty, QVariant());
    socket->readAll();
    // Copied out before the connection closes. The signal is emitted last, and nothing here
    // touches the socket after it.
    const QVariant link = socket->property(kMessageProperty);
    socket->disconnectFromServer();
    if (link.isValid()) emit linkReceived(link.toUrl(), activationToken);
    else emit showRequested(activationToken);
}

void SingleInstance::setActivationToken(QByteArray token) {
    if (!token.isEmpty() && !isActivationToken(token)) {
        log(kLogPrefix + QStringLiteral("the launcher's activation token is not handed over (not a token)"));
        token.clear();
    }
    // An empty token is still sent after the confirmation, as a frame of four zero bytes.
    m_activationToken = std::move(token);
}

bool SingleInstance::isActivationToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > kMaxActivationTokenBytes) return false;
    // Accepts '!' (0x21) to '~' (0x7E), so no space or control character. Bytes from 0x80 fail
    // whether char is signed (negative, below 0x20) or unsigned (above 0x7F).
    return std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// The start that sent the message gave up (its connection closed without the
// confirmation), or answered anything else: it reported a failure, and the
// user may well start again.
void SingleInstance::dropUnconfirmed(QLocalSocket* socket) {
    if (stageOf(socket) != kConfirming) return;
    // Set before abort, which emits disconnected at once: the handler in serve then finds the
    // connection finished and does not log it a second time.
    socket->setProperty(kStageProperty, kDone);
    log(kLogPrefix + QStringLiteral("message dropped (not confirmed by the start that sent it)"));
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::refuse(QLocalSocket* socket, const QString& reason) {
    // A connection already finished is closed without another line.
    if (stageOf(socket) != kDone) log(kLogPrefix + QStringLiteral("message refused (") + reason + u')');
    socket->setProperty(kStageProperty, kDone);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::log(const QString& line) const {
    // The log function may be empty; the lines are then dropped.
    if (m_log) m_log(line);
}
