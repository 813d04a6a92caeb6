// The local WebSocket bridge, spoken to by real QWebSocket clients on
// 127.0.0.1, with the session texts written by raw libsodium (formatK002) and
// raw OpenSSL (formatK001) rather than by the project's cryptography.

#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"
#include "tessaryn_core_platform_interface/TessarynCorePlatform.h"

#include "support/AsyncTestSupport.h"
#include "support/FakeAppTimers.h"
#include "support/QtPrinters.h"
#include "support/RawSodiumFormats.h"
#include "support/RecordingErrorReporter.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sockettest {

using testsupport::runTask;
using testsupport::spinUntil;
using namespace testsupport::rawsodium;

// Has to match the server's refusal text exactly, since genericReply() is compared with whole
// frames.
const QString kGeneric = QStringLiteral("Incorrect request. This socket will be closed.");

QByteArray randomBytes(int size) {
    QByteArray bytes(size, '\0');
    randombytes_buf(bytes.data(), static_cast<std::size_t>(size));
    return bytes;
}

// ---- formatK001 written from its description with raw OpenSSL ----

QByteArray k001Hmac(const QByteArray& key, const QByteArray& data) {
    // The 64-byte key is two keys in a row: bytes 32 to 63 authenticate here, while bytes 0 to 31
    // go to the cipher. A shorter key would be read past its end.
    unsigned char out[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData() + 32, 32, reinterpret_cast<const unsigned char*>(data.constData()),
         static_cast<std::size_t>(data.size()), out, &length);
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray k001Cipher(const QByteArray& key, const QByteArray& iv, const QByteArray& input, bool encrypt) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // CBC padding adds between 1 and 16 bytes when encrypting, so 32 spare bytes are enough. The
    // buffer is cut to the written length at the end.
    QByteArray out(input.size() + 32, '\0');
    int written = 0;
    int finalWritten = 0;
    EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                      reinterpret_cast<const unsigned char*>(iv.constData()), encrypt ? 1 : 0);
    EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                     reinterpret_cast<const unsigned char*>(input.constData()), static_cast<int>(input.size()));
    const int ok = EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &finalWritten);
    EVP_CIPHER_CTX_free(context);
    // On decryption the final step fails when the padding does not fit, and the result is then an
    // empty array.
    if (ok != 1) return {};
    out.truncate(written + finalWritten);
    return out;
}

// The MAC covers the IV followed by the ciphertext, as raw bytes before base64. The three parts
// are joined without separators, which works because the first two have fixed lengths.
QByteArray rawSealK001(const QByteArray& clear, const QByteArray& key) {
    const QByteArray iv = randomBytes(16);
    const QByteArray ct = k001Cipher(key.left(32), iv, clear, true);
    return "formatK001-" + k001Hmac(key, iv + ct).toBase64() + iv.toBase64() + ct.toBase64();
}

std::optional<QByteArray> rawOpenK001(const QByteArray& text, const QByteArray& key) {
    if (!text.startsWith("formatK001-")) return std::nullopt;
    // The offsets follow from the base64 lengths: the prefix takes 11 characters, the 32-byte MAC
    // 44 and the 16-byte IV 24. So the MAC starts at 11, the IV at 55 and the ciphertext at 79,
    // running to the end.
    const QByteArray mac = QByteArray::fromBase64(text.mid(11, 44));
    const QByteArray iv = QByteArray::fromBase64(text.mid(55, 24));
    const QByteArray ct = QByteArray::fromBase64(text.mid(79));
    // The MAC is checked before decrypting, so an altered text gives nullopt instead of
    // meaningless clear text.
    if (k001Hmac(key, iv + ct) != mac) return std::nullopt;
    return k001Cipher(key.left(32), iv, ct, false);
}

// The key's length picks the format here and in openFor: 64 bytes mean formatK001, other lengths
// go to formatK002. Tests therefore choose a format just by passing key32 or key64.
QByteArray sealFor(const QByteArray& clear, const QByteArray& key) {
    return key.size() == 64 ? rawSealK001(clear, key) : rawSealK002(clear, key);
}
std::optional<QByteArray> openFor(const QByteArray& text, const QByteArray& key) {
    return key.size() == 64 ? rawOpenK001(text, key) : rawOpenK002(text, key);
}

Json jsonOf(const QString& text) { return parseJson(text.toStdString()); }

// A browser extension's end of one connection.
class Client {
public:
    // Opening is asynchronous: the constructor returns before the handshake is done, so callers go
    // through waitConnected(). The handlers are connected before open() so that no signal is
    // missed. The path names the session the connection presents itself for, and an empty origin
    // stands for a program that is not a browser.
    explicit Client(int port, const QString& path = QStringLiteral("/s1"), const QString& origin = QStringLiteral("chrome-extension://abcdef"))
        : socket(origin) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            // texts and frames grow together, so the same index gives the raw and the parsed form
            // of one message.
            texts.push_back(text);
            frames.push_back(jsonOf(text));
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = static_cast<int>(socket.closeCode());
            closeReason = socket.closeReason();
        });
        QObject::connect(&socket, &QWebSocket::connected, [this] { connected = true; });
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [this](QAbstractSocket::SocketError) { failed = true; });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
    }
    // Qt's WebSocket leaks its close reason when destroyed while open: closed first.
    ~Client() { socket.abort(); }
    bool waitConnected() {
        // Waiting for failure and closing as well ends the wait when the server refuses the
        // handshake; the result is then false.
        spinUntil([this] { return connected || failed || closed; });
        return connected;
    }
    void send(const Json& frame) { socket.sendTextMessage(QString::fromStdString(compactJson(frame))); }
    // The next frame received.
    Json next() {
        // Frames are consumed in order through the read index, so frames that came in earlier are
        // returned without waiting. A test can send 300 requests first and collect the 300 replies
        // afterwards.
        const std::size_t wanted = read + 1;
        spinUntil([this, wanted] { return frames.size() >= wanted || closed; });
        // The connection closed before another frame came: a null Json is returned and read stays
        // where it is.
        if (frames.size() < wanted) return Json();
        return frames[read++];
    }
    // A request frame, and the encrypted text it carries.
    static Json requestFrame(const QString& sessionId, int64_t requestId, const QByteArray& encrypted) {
        return Json{{"sessionId", sessionId.toStdString()}, {"requestId", requestId}, {"encryptedRequest", encrypted.toStdString()}};
    }
    // Sends the request encrypted with key and gives back the decrypted reply
    // object (or the raw frame when it carries no encrypted response).
    Json call(const QString& sessionId, const QByteArray& key, const Json& request, int64_t requestId = 7) {
        // The sealed bytes are kept so that a test can send exactly the same frame again as a
        // replay.
        lastSent = sealFor(QByteArray::fromStdString(compactJson(request)), key);
        send(requestFrame(sessionId, requestId, lastSent));
        const Json reply = next();
        // Refusals are not encrypted and come back as they are, which lets tests compare the
        // result of call() directly with genericReply() or the unauthorised reply.
        if (!reply.is_object() || !reply.contains("encryptedResponse")) return reply;
        EXPECT_EQ(reply.at("requestId"), requestId);
        const auto clear = openFor(QByteArray::fromStdString(reply.at("encryptedResponse").get<std::string>()), key);
        EXPECT_TRUE(clear.has_value());
        return clear ? parseJson(clear->toStdString()) : Json();
    }
    void waitClosed() { spinUntil([this] { return closed; }); }

    QWebSocket socket;
    std::vector<Json> frames;
    // The same frames as the server wrote them.
    std::vector<QString> texts;
    // Index in frames of the next one that next() hands out. Frames stay in the vector after being
    // read, so frames.size() counts everything received.
    std::size_t read = 0;
    bool connected = false;
    bool failed = false;
    bool closed = false;
    // Kept as a number: the bridge's own codes lie outside the enumeration.
    int closeCode = 0;
    QString closeReason;
    QByteArray lastSent;
};

Json genericReply() { return Json{{"error", kGeneric.toStdString()}, {"willClose", true}}; }

class SocketServerTest : public ::testing::Test {
protected:
    // Runs before a fixture object exists, and so before key32 and key64 draw their random bytes.
    // It runs again for the parameterised suite derived from this one, so the initialisation has
    // to bear repetition.
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }

    void SetUp() override {
        // Registered for each test anew, since TearDown clears the platform instance.
        TessarynCoreLinux::registerWith();
        server = std::make_unique<SocketServer>(
            QStringList{QStringLiteral("chrome-extension"), QStringLiteral("moz-extension"), QStringLiteral("safari-web-extension")});
        // Delayed closes are collected instead of timed. A test can thus look at the connection
        // between the refusal and the close, then trigger the close with fireDelayedCloses(). The
        // QPointer turns null if the context object is destroyed in the meantime.
        server->setDelayedCloseScheduler([this](QObject* context, std::function<void()> close) {
            delayed.push_back({QPointer<QObject>(context), std::move(close)});
        });
        // The server reads the time from the now field in milliseconds; it stands still unless a
        // test moves it.
        server->setClock([this] { return now; });
        server->hooks.onSessionRevoked = [this](const QString& id) { revoked << id; };
        server->hooks.onSessionAuthorized = [this](const QString& id) { authorized << id; };
    }
    void TearDown() override {
        // The server goes first, while the fields its callbacks write to still exist. Events it
        // left behind are then run before the platform instance is cleared.
        server.reset();
        testsupport::drainEvents();
        TessarynCorePlatform::setInstance(nullptr);
    }

    // Binds and installs a delegate that echoes the request it receives.
    void start() {
        runTask(server->initOnMainThread(
            [this](Json request) -> QCoro::Task<Json> {
                // Recorded before the check for "fail", so requests also holds those whose
                // handling throws. A request that was refused earlier leaves no trace here, which
                // is how tests prove that a frame never got to the delegate.
                requests.push_back(request);
                if (request.contains("fail")) throw std::runtime_error("delegate failed");
                co_return Json{{"echo", request}};
            },
            [this](int port) -> QCoro::Task<> {
                opened.push_back(port);
                co_return;
            },
            [this](const QString& id) { sessionClosed << id; }));
        ASSERT_TRUE(server->port().has_value());
    }
    // Runs the delayed closes scheduled so far (as their one-second timer would).
    void fireDelayedCloses() {
        // The list is moved out before running, so a close scheduled by one of these callbacks
        // waits for the next call and cannot disturb the loop.
        auto pending = std::move(delayed);
        delayed.clear();
        for (auto& [context, close] : pending) {
            // Skipped when the connection is already gone, since the callback may refer to it.
            if (context) close();
        }
    }
    std::unique_ptr<Client> client(const QString& path = QStringLiteral("/s1"),
                                   const QString& origin = QStringLiteral("chrome-extension://abcdef")) {
        // Needs start() first, because port() has no value until the server is bound.
        auto c = std::make_unique<Client>(*server->port(), path, origin);
        EXPECT_TRUE(c->waitConnected());
        return c;
    }

    ScopedRecordingReporter reporter;
    std::unique_ptr<SocketServer> server;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> delayed;
    int64_t now = 1000;
    std::vector<Json> requests;
    std::vector<int> opened;
    QStringList revoked;
    QStringList authorized;
    QStringList sessionClosed;
    // Fresh for each test. The sizes matter: 32 bytes make a formatK002 session and 64 bytes a
    // formatK001 one.
    const QByteArray key32 = randomBytes(32);
    const QByteArray key64 = randomBytes(64);
};

// ---- binding ----

TEST_F(SocketServerTest, ListensOnTheLoopbackOnlyAndAnnouncesItsPort) {
    start();
    EXPECT_EQ(server->webSocketServer()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(opened, std::vector<int>{*server->port()});
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("- Serving websocket server at ws://127.0.0.1:%1").arg(*server->port())));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(SocketServerTest, ATakenPreferredPortIsTriedOnceThenRandomPorts) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Binding to port 0 lets the system choose a free port; closing the probe frees that number
    // for the server to take.
    const int freePort = probe.serverPort();
    probe.close();
    std::vector<int> drawn;
    server->setRandomPortSource([&] {
        drawn.push_back(freePort);
        return freePort;
    });
    server->preferredPort = taken.serverPort();
    start();
    EXPECT_EQ(*server->port(), freePort);
    // One draw shows the order: the occupied preferred port was tried first, and the random source
    // was asked just once afterwards.
    EXPECT_EQ(drawn.size(), 1u);
    // The preference is dropped after its attempt, so a later start does not begin with the
    // occupied port again.
    EXPECT_FALSE(server->preferredPort.has_value());
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("⚠️ Port %1 is occupied. Trying next one...").arg(taken.serverPort())));
}

TEST_F(SocketServerTest, FiftyFailuresLeaveNoPortAndThrowNothing) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    int draws = 0;
    server->setRandomPortSource([&] {
        ++draws;
        // Each draw names the port that is already held, so no attempt can succeed and the server
        // has to give up by itself.
        return static_cast<int>(taken.serverPort());
    });
    // Null callbacks are accepted here, as no port is ever opened to announce.
    EXPECT_NO_THROW(runTask(server->initOnMainThread(nullptr, nullptr, nullptr)));
    EXPECT_FALSE(server->port().has_value());
    EXPECT_EQ(draws, 50);
    // Each attempt leaves its own log line, while the error reporter hears of the failure once, at
    // the end.
    EXPECT_EQ(reporter->logs.filter(QStringLiteral("is occupied. Trying next one...")).size(), 50);
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("SocketServer.initOnMainThread"));
    EXPECT_EQ(reporter->reports[0].message, QStringLiteral("Could not open socket server after tyring 50 random ports."));
}

// ---- file descriptors exhausted ----

// While it lives, the process can open no more file descriptors: the soft
// limit lowered just above the highest one open, the rest taken by /dev/null.
class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        if (getrlimit(RLIMIT_NOFILE, &m_previous) != 0) return;
        // Descriptor numbers come from the entry names in /proc/self/fd. The highest one decides
        // how low the limit can go while still leaving a few numbers to fill.
        int highest = 0;
        const QStringList open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : open) highest = std::max(highest, name.toInt());
        rlimit lowered = m_previous;
        // The limit is one above the highest number allowed. With 40 as the highest open
        // descriptor it becomes 56, so numbers up to 55 can still be opened. The minimum keeps a
        // soft limit that is already lower from being raised.
        lowered.rlim_cur = std::min<rlim_t>(m_previous.rlim_cur, static_cast<rlim_t>(highest) + 16);
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) return;
        m_lowered = true;
        // Opening takes the lowest free number each time, so gaps below the highest descriptor are
        // filled as well. The bound merely keeps the loop finite.
        for (int i = 0; i < 100000; ++i) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                // EMFILE is the per-process limit. Another error ends the loop too but leaves
                // m_exhausted false, and the test then stops at its assertion on exhausted().
                m_exhausted = errno == EMFILE;
                break;
            }
            m_fillers.push_back(fd);
        }
    }
    ~DescriptorsExhausted() {
        // The fillers are closed before the limit is restored, and the limit is touched only if
        // the constructor managed to lower it.
        for (const int fd : m_fillers) ::close(fd);
        if (m_lowered) setrlimit(RLIMIT_NOFILE, &m_previous);
    }
    // A copy would close the same descriptor numbers a second time.
    DescriptorsExhausted(const DescriptorsExhausted&) = delete;
    DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;
    bool exhausted() const { return m_exhausted; }

private:
    rlimit m_previous{};
    bool m_lowered = false;
    bool m_exhausted = false;
    std::vector<int> m_fillers;
};

TEST_F(SocketServerTest, AConnectionThatCouldNotBeAcceptedIsTakenOnceDescriptorsAreBack) {
    // In place before the server starts, so that the pause after a failed accept becomes a timer
    // the test fires by hand.
    testsupport::FakeAppTimers timers;
    start();
    int acceptErrors = 0;
    QObject::connect(server->webSocketServer(), &QWebSocketServer::acceptError,
                     [&](QAbstractSocket::SocketError) { ++acceptErrors; });
    // The sanitizers check an object's type with a descriptor of their own the
    // first time they meet it: the failure is handled once before the
    // descriptors run out.
    emit server->webSocketServer()->acceptError(QAbstractSocket::SocketResourceError);
    // The error emitted by hand has scheduled one resumption; firing it brings the server back to
    // accepting before the shortage begins. This error counts as the first of the two expected
    // below.
    ASSERT_EQ(timers.activeCount(), 1u);
    timers.fire(timers.active(0));
    // Connected and its handshake sent while the server's loop does not run:
    // the connection waits in the listening queue.
    QTcpSocket raw;
    // The kernel completes the TCP connection without the server's accept, and the blocking waits
    // on this socket do not run the server's handlers. A raw socket is used so that the handshake
    // bytes can be written at this exact moment.
    raw.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(*server->port()));
    ASSERT_TRUE(raw.waitForConnected(20000));
    raw.write(QStringLiteral("GET /s1 HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
                  .arg(*server->port())
                  .toLatin1());
    ASSERT_TRUE(raw.waitForBytesWritten(20000));
    {
        DescriptorsExhausted exhausted;
        // The descriptors have to be gone before the event loop runs again in the next line, or
        // the waiting connection would simply be accepted.
        ASSERT_TRUE(exhausted.exhausted());
        // The second error is the genuine one: the loop now tries to accept and finds no
        // descriptor.
        ASSERT_TRUE(QTest::qWaitFor([&] { return acceptErrors == 2; }, 20000));
    }
    EXPECT_EQ(server->openConnectionCount(), 0);
    EXPECT_EQ(reporter->logs.filter(QStringLiteral("SocketServer.acceptError: ")).size(), 2);
    // Two errors but one report: the test clock has not moved, so the second falls within the
    // reporting interval of its kind.
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("SocketServer.acceptError"));

    // A second later the server accepts again and takes the waiting connection.
    ASSERT_EQ(timers.activeCount(), 1u);
    EXPECT_EQ(timers.active(0)->interval, std::chrono::seconds(1));
    timers.fire(timers.active(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->openConnectionCount() == 1; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return raw.bytesAvailable() > 0; }, 20000));
    // Status 101 answers the handshake sent before the shortage, so the same connection was served
    // and not a new one.
    EXPECT_TRUE(raw.readAll().startsWith("HTTP/1.1 101"));
    // And the ones that follow.
    server->authorizeSessionDirectly(key32, QStringLiteral("s1"));
    auto c = client();
    EXPECT_EQ(c->call(QStringLiteral("s1"), key32, Json{{"request", "ping"}}), (Json{{"echo", {{"request", "ping"}}}}));
    // Still two: accepting resumed without another failure.
    EXPECT_EQ(acceptErrors, 2);
}

// ---- the handshake ----

TEST_F(SocketServerTest, OnlyBrowserExtensionOriginsAndLocalProgramsMayConnect) {
    start();
    const std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("chrome-extension://abcdef"), true},
        {QStringLiteral("moz-extension://0f1e-22"), true},
        {QStringLiteral("safari-web-extension://x"), true},
        {QString(), true},
        {QStringLiteral("https://evil.example"), false},
        {QStringLiteral("http://127.0.0.1:8080"), false},
        {QStringLiteral("file://"), false},
        {QStringLiteral("null"), false},
    };
    for (const auto& [origin, accepted] : cases) {
        SCOPED_TRACE(origin.toStdString());
        Client c(*server->port(), QStringLiteral("/s1"), origin);
        // An empty origin passes because local programs send none, whereas the text "null" is an
        // origin that was sent and is refused. A fresh Client per case keeps the results apart.
        EXPECT_EQ(c.waitConnected(), accepted);
    }
}

TEST_F(SocketServerTest, AtMost32ConnectionsAreOpenAtOnce) {
    start();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < SocketServer::kMaxOpenConnections; ++i) clients.push_back(client());
    // The clients can see their handshakes finished before the server's count has caught up, so
    // the count is awaited.
    spinUntil([&] { return server->openConnectionCount() == SocketServer::kMaxOpenConnections; });
    Client extra(*server->port());
    // The result is deliberately not checked: what matters is that the extra connection ends
    // closed and the count stays at the limit.
    extra.waitConnected();
    extra.waitClosed();
    EXPECT_EQ(server->openConnectionCount(), SocketServer::kMaxOpenConnections);
}

// ---- refusals ----

TEST_F(SocketServerTest, MalformedFramesGetTheGenericRefusalAndA4012CloseOneSecondLater) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("keyed"));
    // A properly sealed request under the right key, used in the cases with a bad requestId: there
    // the requestId is the part at fault, not the encryption.
    const QByteArray good = rawSealK002("{\"request\":\"ping\"}", key32);
    const std::vector<std::pair<const char*, QString>> cases{
        {"not JSON", QStringLiteral("{nope")},
        {"not an object", QStringLiteral("[1]")},
        {"no sessionId", QStringLiteral("{\"requestId\":1}")},
        {"null sessionId", QStringLiteral("{\"sessionId\":null}")},
        {"sessionId a number", QStringLiteral("{\"sessionId\":3}")},
        {"set-up message for a keyed session", QStringLiteral("{\"sessionId\":\"keyed\",\"extensionPublicKey\":\"pk\"}")},
        {"set-up message without hooks", QStringLiteral("{\"sessionId\":\"other\",\"extensionPublicKey\":\"pk\"}")},
        {"second set-up message without hooks", QStringLiteral("{\"sessionId\":\"other\",\"extensionSetupCheck\":\"x\"}")},
        {"no requestId", QStringLiteral("{\"sessionId\":\"keyed\",\"encryptedRequest\":\"%1\"}").arg(QString::fromLatin1(good))},
        {"requestId a text", QStringLiteral("{\"sessionId\":\"keyed\",\"requestId\":\"1\",\"encryptedRequest\":\"%1\"}").arg(QString::fromLatin1(good))},
        {"requestId a decimal", QStringLiteral("{\"sessionId\":\"keyed\",\"requestId\":1.5,\"encryptedRequest\":\"%1\"}").arg(QString::fromLatin1(good))},
        {"empty encryptedRequest", QStringLiteral("{\"sessionId\":\"keyed\",\"requestId\":1,\"encryptedRequest\":\"\"}")},
        {"encryptedRequest not a text", QStringLiteral("{\"sessionId\":\"keyed\",\"requestId\":1,\"encryptedRequest\":5}")},
        {"wrong key", QStringLiteral("{\"sessionId\":\"keyed\",\"requestId\":1,\"encryptedRequest\":\"%1\"}")
                          .arg(QString::fromLatin1(rawSealK002("{}", randomBytes(32))))},
        {"garbage ciphertext", QStringLiteral("{\"sessionId\":\"keyed\",\"requestId\":1,\"encryptedRequest\":\"formatK002-abc-def\"}")},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        // A new connection for each case, since the previous one ends closed.
        auto c = client();
        c->socket.sendTextMessage(text);
        EXPECT_EQ(c->next(), genericReply());
        // Exactly one close is scheduled, and the client is still open after reading its reply.
        // The refusal therefore gets out before the connection goes.
        ASSERT_EQ(delayed.size(), 1u);
        EXPECT_FALSE(c->closed);
        fireDelayedCloses();
        c->waitClosed();
        EXPECT_EQ(c->closeCode, 4012);
        EXPECT_EQ(c->closeReason, QStringLiteral("otherProtocolError"));
        // Bad frames that name a keyed session, including one sealed with the wrong key, must not
        // cost that session its key.
        EXPECT_TRUE(server->isSessionKeyed(QStringLiteral("keyed")));
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(revoked.isEmpty());
}

TEST_F(SocketServerTest, RequestsForUnkeyedSessionsAreUnauthorisedAndRevokeNothing) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("keyed"));
    // A local program (no Origin) naming made-up sessions, many frames on one connection.
    auto c = client(QStringLiteral("/x"), QString());
    // Many frames with different identifiers on one connection: if the server treated each unknown
    // session as a revocation, the hook would be called again and again.
    constexpr int kFrames = 300;
    for (int i = 0; i < kFrames; ++i) {
        c->send(Json{{"sessionId", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                     {"requestId", 1},
                     {"encryptedRequest", "x"}});
    }
    // Frames are still answered after the first refusal, because the close it scheduled has not
    // run yet.
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(c->next(), (Json{{"error", "unauthorized"}, {"willClose", true}})) << i;
    EXPECT_TRUE(revoked.isEmpty()) << "no session was held: the revocation hook is not called";
    EXPECT_TRUE(server->isSessionKeyed(QStringLiteral("keyed")));
    // Each refused frame schedules a close of its own. Running all 300 has to be harmless even
    // though they concern the same connection.
    ASSERT_EQ(delayed.size(), static_cast<std::size_t>(kFrames));
    fireDelayedCloses();
    c->waitClosed();
    EXPECT_EQ(c->closeCode, 4012);
}

TEST_F(SocketServerTest, FailuresAreLoggedEachTimeAndReportedOncePerKindEveryTenMinutes) {
    start();
    for (int i = 0; i < 3; ++i) {
        auto c = client();
        c->socket.sendTextMessage(QStringLiteral("{\"requestId\":1}"));
        c->next();
    }
    // Three failures give three log lines but one report, as the clock stands at 1000 throughout.
    EXPECT_EQ(reporter->logs.filter(QStringLiteral("SessionId cannot be null.")).size(), 3);
    EXPECT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("SocketServer._secureProtocolWrapper"));
    // Ten minutes in milliseconds: the clock goes from 1000 to 601000, and the fourth failure is
    // reported again.
    now += 10 * 60 * 1000;
    auto c = client();
    c->socket.sendTextMessage(QStringLiteral("{\"requestId\":1}"));
    c->next();
    EXPECT_EQ(reporter->reports.size(), 2u);
}

TEST_F(SocketServerTest, AFrameOverOneMebibyteIsRefusedByTheServer) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("s1"));
    auto c = client();
    // The payload alone is already 10 bytes over the limit, before the JSON around it is counted.
    c->send(Client::requestFrame(QStringLiteral("s1"), 1, QByteArray(SocketServer::kMaxIncomingMessageBytes + 10, 'a')));
    // No reply is expected here, unlike for malformed frames: the connection simply ends, and the
    // session keeps its key.
    c->waitClosed();
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(server->isSessionKeyed(QStringLiteral("s1")));
}

// ---- keyed sessions ----

TEST_F(SocketServerTest, AKeyedRequestIsDecryptedHandedToTheDelegateAndAnsweredEncrypted) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("s1"));
    auto c = client();
    EXPECT_EQ(c->call(QStringLiteral("s1"), key32, Json{{"request", "ping"}}, 41), (Json{{"echo", {{"request", "ping"}}}}));
    EXPECT_EQ(requests, (std::vector<Json>{Json{{"request", "ping"}}}));
    EXPECT_EQ(authorized, QStringList{QStringLiteral("s1")});
    // The connection counts as the session's once a request has been served on it.
    EXPECT_EQ(server->connectedSessions(), QStringList{QStringLiteral("s1")});
    // The reply's text is the compact JSON of {"requestId", "encryptedResponse"}, in that order.
    ASSERT_EQ(c->texts.size(), 1u);
    // Parsing the text and writing it again must give the same bytes, which rules out extra
    // spaces. The order of the two members is checked by the prefix in the next line.
    EXPECT_EQ(c->texts[0].toStdString(), compactJson(jsonOf(c->texts[0])));
    EXPECT_TRUE(c->texts[0].startsWith(QStringLiteral("{\"requestId\":41,\"encryptedResponse\":\"formatK002-")));
    // Nothing of the key or the request reaches the log.
    const QString logs = reporter->logs.join(QLatin1Char('\n'));
    EXPECT_FALSE(logs.contains(QString::fromLatin1(key32.toBase64())));
    EXPECT_FALSE(logs.contains(QStringLiteral("ping")));
    EXPECT_TRUE(delayed.empty());
}

TEST_F(SocketServerTest, ALargeReplyIsSealedAsideAndAnsweredInTheSameFrame) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("s1"));
    auto c = client();
    // Replies of hundreds of kilobytes: one long text, and many small values.
    Json manyValues = Json::array();
    // About 469,000 bytes of JSON in 40,000 small objects, next to a single text of 300,000
    // characters. The request is as large as the echoed reply, so it also has to fit the server's
    // limit for incoming frames; mind this when raising the numbers.
    for (int i = 0; i < 40000; ++i) manyValues.push_back(Json{{"n", i}});
    const std::vector<Json> asked{Json{{"note", std::string(300000, 'x')}}, Json{{"values", manyValues}}};
    int64_t requestId = 60;
    for (const Json& request : asked) {
        SCOPED_TRACE(requestId);
        // Identifiers 61 and 62: each reply has to carry its own, though sealing a large one takes
        // a different path.
        EXPECT_EQ(c->call(QStringLiteral("s1"), key32, request, ++requestId), (Json{{"echo", request}}));
        EXPECT_EQ(c->texts.back().toStdString(), compactJson(jsonOf(c->texts.back())));
        EXPECT_TRUE(c->texts.back().startsWith(QStringLiteral("{\"requestId\":%1,\"encryptedResponse\":\"formatK002-").arg(requestId)));
    }
    EXPECT_TRUE(delayed.empty());
}

TEST_F(SocketServerTest, AFailureAfterDecryptionAnswersTheRequestAndKeepsTheConnection) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("s1"));
    auto c = client();
    // Three ways to fail once the sender has proved it holds the key: JSON that is not an object,
    // text that is not JSON, and a delegate that throws.
    for (const QByteArray& clear : {QByteArray("[1,2]"), QByteArray("not json"), QByteArray("{\"fail\":1}")}) {
        SCOPED_TRACE(clear.toStdString());
        c->send(Client::requestFrame(QStringLiteral("s1"), 5, rawSealK002(clear, key32)));
        const Json reply = c->next();
        EXPECT_EQ(reply.at("requestId"), 5);
        // The error comes with the requestId and unencrypted, so it must not repeat the clear
        // text; the check below looks for that.
        EXPECT_TRUE(reply.at("error").is_string());
        EXPECT_FALSE(reply.contains("encryptedResponse"));
        EXPECT_FALSE(QString::fromStdString(reply.at("error").get<std::string>()).contains(QStringLiteral("not json")));
    }
    // No close was scheduled, which separates these failures from the refusals that happen before
    // or during decryption.
    EXPECT_TRUE(delayed.empty());
    EXPECT_EQ(c->call(QStringLiteral("s1"), key32, Json{{"request", "ping"}}), (Json{{"echo", {{"request", "ping"}}}}));
}

TEST_F(SocketServerTest, AnAlteredOrReplayedFrameClosesOnlyItsOwnConnection) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("s1"));
    auto first = client();
    ASSERT_EQ(first->call(QStringLiteral("s1"), key32, Json{{"request", "ping"}}), (Json{{"echo", {{"request", "ping"}}}}));
    // This frame is sealed correctly and was already accepted once, so what makes it refusable is
    // having been seen before.
    const QByteArray captured = first->lastSent;
    QByteArray altered = rawSealK002("{\"request\":\"ping\"}", key32);
    altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';

    const std::vector<std::pair<const char*, QByteArray>> cases{{"altered", altered}, {"replayed", captured}};
    for (const auto& [label, frame] : cases) {
        SCOPED_TRACE(label);
        auto second = client();
        second->send(Client::requestFrame(QStringLiteral("s1"), 8, frame));
        EXPECT_EQ(second->next(), genericReply());
        fireDelayedCloses();
        second->waitClosed();
        EXPECT_EQ(second->closeCode, 4012);
        EXPECT_TRUE(server->isSessionKeyed(QStringLiteral("s1")));
        // A frame that fails authentication proves nothing about its sender, so the session is not
        // revoked and its own connection goes on working. Compare the next test, where a valid
        // request from a second connection does revoke it.
        EXPECT_TRUE(revoked.isEmpty());
        EXPECT_FALSE(first->closed);
        EXPECT_EQ(first->call(QStringLiteral("s1"), key32, Json{{"n", 1}}), (Json{{"echo", {{"n", 1}}}}));
    }
    // A replay on the session's own connection is refused too.
    first->send(Client::requestFrame(QStringLiteral("s1"), 9, captured));
    EXPECT_EQ(first->next(), genericReply());
    // The first ping and one request per case make three; neither the altered nor the replayed
    // frames got to the delegate.
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(SocketServerTest, AnAuthenticatedRequestOnASecondConnectionRevokesTheSession) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("s1"));
    auto first = client();
    first->call(QStringLiteral("s1"), key32, Json{{"request", "ping"}});
    // Merely opening a second connection changes nothing.
    auto second = client(QStringLiteral("/s1"));
    testsupport::drainEvents();
    EXPECT_FALSE(first->closed);
    // call() seals anew, so this frame is valid and not a replay. Someone holding the key on a
    // second connection is taken as a sign that the key is shared, and the request is refused.
    EXPECT_EQ(second->call(QStringLiteral("s1"), key32, Json{{"request", "ping"}}), genericReply());
    first->waitClosed();
    // The first connection is closed at once with its own code, without fireDelayedCloses(). The
    // second one gets the generic reply and closes with 4012 after the delay.
    EXPECT_EQ(first->closeCode, 4002);
    EXPECT_EQ(first->closeReason, QStringLiteral("revoked_for_security"));
    EXPECT_FALSE(server->isSessionKeyed(QStringLiteral("s1")));
    EXPECT_EQ(revoked, QStringList{QStringLiteral("s1")});
    fireDelayedCloses();
    second->waitClosed();
    EXPECT_EQ(second->closeCode, 4012);
}

TEST_F(SocketServerTest, ASixtyFourByteKeySpeaksFormatK001BothWaysAndInPushes) {
    start();
    server->authorizeSessionDirectly(key64, QStringLiteral("safari"));
    auto c = client(QStringLiteral("/safari"));
    EXPECT_EQ(c->call(QStringLiteral("safari"), key64, Json{{"request", "ping"}}), (Json{{"echo", {{"request", "ping"}}}}));
    EXPECT_TRUE(QString::fromStdString(c->frames.back().at("encryptedResponse").get<std::string>()).startsWith(QStringLiteral("formatK001-")));
    // formatK002 under the same key is refused.
    c->send(Client::requestFrame(QStringLiteral("safari"), 2, rawSealK002("{}", key64.left(32))));
    EXPECT_EQ(c->next(), genericReply());
    // Opened while the refused connection still waits for its close. Opening does not claim the
    // session, and by the time of the first request the old connection is gone, so nothing is
    // revoked.
    auto again = client(QStringLiteral("/safari"));
    fireDelayedCloses();
    c->waitClosed();
    EXPECT_EQ(again->call(QStringLiteral("safari"), key64, Json{{"request", "ping"}}), (Json{{"echo", {{"request", "ping"}}}}));
    server->broadcast(Json{{"msgFromApp", "forceRefresh"}});
    const Json push = again->next();
    // Pushes carry encryptedMessage instead of encryptedResponse and have no request to answer;
    // they use the format of the session's key just as replies do.
    const auto clear = rawOpenK001(QByteArray::fromStdString(push.at("encryptedMessage").get<std::string>()), key64);
    ASSERT_TRUE(clear.has_value());
    EXPECT_EQ(parseJson(clear->toStdString()), (Json{{"msgFromApp", "forceRefresh"}}));
}

TEST_F(SocketServerTest, APushReachesOnlyConnectedSessions) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("a"));
    server->authorizeSessionDirectly(randomBytes(32), QStringLiteral("b"));
    auto a = client(QStringLiteral("/a"));
    a->call(QStringLiteral("a"), key32, Json{{"request", "ping"}});
    auto idle = client(QStringLiteral("/b"));  // connected, no request yet: not a session's connection
    server->broadcast(Json{{"msgFromApp", "forceRefresh"}});
    const Json push = a->next();
    const auto clear = rawOpenK002(QByteArray::fromStdString(push.at("encryptedMessage").get<std::string>()), key32);
    ASSERT_TRUE(clear.has_value());
    // Compared as bytes, so the compact form of the pushed JSON is fixed as well.
    EXPECT_EQ(*clear, QByteArray("{\"msgFromApp\":\"forceRefresh\"}"));
    testsupport::drainEvents();
    EXPECT_TRUE(idle->frames.empty());
}

TEST_F(SocketServerTest, ASessionReconnectsAfterACleanClose) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("s1"));
    auto first = client();
    first->call(QStringLiteral("s1"), key32, Json{{"request", "ping"}});
    first->socket.close();
    // Waits for the server to notice the closing; connecting again earlier could meet the old
    // connection still registered for the session.
    spinUntil([&] { return !sessionClosed.isEmpty(); });
    EXPECT_EQ(sessionClosed, QStringList{QStringLiteral("s1")});
    EXPECT_TRUE(server->connectedSessions().isEmpty());
    // A clean close ends the connection but not the session: the key stays, and a new connection
    // can use it without being taken for a second holder.
    EXPECT_TRUE(server->isSessionKeyed(QStringLiteral("s1")));
    auto second = client();
    EXPECT_EQ(second->call(QStringLiteral("s1"), key32, Json{{"request", "ping"}}), (Json{{"echo", {{"request", "ping"}}}}));
    EXPECT_TRUE(revoked.isEmpty());
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("📴 WebSocket connection closed for session s1")));
}

TEST_F(SocketServerTest, LoggedPathSegmentsAreCutToPrintableCharacters) {
    start();
    auto c = client(QStringLiteral("/") + QString(100, QLatin1Char('x')) + QStringLiteral("%0A%1B"));
    // The list comparison matches whole lines, so exactly 64 of the 100 characters may appear and
    // nothing after them.
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("📡 New WebSocket connection received for session ") + QString(64, QLatin1Char('x'))));
    // The control characters in the path above lie beyond the cut, so their removal is checked
    // here directly. The literal is split before "c" because a hexadecimal escape takes in every
    // hex digit that follows it.
    EXPECT_EQ(loggableSessionSegment(QStringLiteral("a\nb\x1b" "c")), QStringLiteral("abc"));
}

// Sessions "s1" and "s2" keyed and connected, "s3" keyed without a connection;
// the case revokes some of them.
struct RevokeCase {
    const char* name;
    // Takes the server as an argument because the cases are built before a fixture exists; the
    // returned task is run by the test.
    std::function<QCoro::Task<>(SocketServer&)> revoke;
    // Must not be empty, as the test takes its first entry to try the old key again.
    QStringList revokedSessions;
};

// Inherits the whole fixture, so each case starts with its own server and empty records.
class SocketRevokeTest : public SocketServerTest, public ::testing::WithParamInterface<RevokeCase> {};

TEST_P(SocketRevokeTest, RevokingClosesTheSessionsConnectionsAndForgetsTheirKeysOnly) {
    const RevokeCase& c = GetParam();
    start();
    const QStringList sessions = {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")};
    std::map<QString, QByteArray> keys;
    std::map<QString, std::unique_ptr<Client>> clients;
    for (const QString& session : sessions) {
        keys[session] = randomBytes(32);
        server->authorizeSessionDirectly(keys[session], session);
    }
    for (const QString& session : {QStringLiteral("s1"), QStringLiteral("s2")}) {
        clients[session] = client(QStringLiteral("/") + session);
        // The request ties the connection to its session. Without it, revoking would have no
        // connection of the session to close.
        clients[session]->call(session, keys[session], Json{{"request", "ping"}});
    }

    runTask(c.revoke(*server));
    for (const QString& session : sessions) {
        SCOPED_TRACE(session.toStdString());
        const bool gone = c.revokedSessions.contains(session);
        EXPECT_EQ(server->isSessionKeyed(session), !gone);
        // "s3" has a key and no connection, so for it the key check is the whole test.
        if (!clients.contains(session)) continue;
        Client& connection = *clients[session];
        if (gone) {
            connection.waitClosed();
            EXPECT_EQ(connection.closeCode, 4002);
            EXPECT_EQ(connection.closeReason, QStringLiteral("revoked"));
        } else {
            EXPECT_EQ(connection.call(session, keys[session], Json{{"request", "ping"}}, 8),
                      (Json{{"echo", {{"request", "ping"}}}}));
        }
    }
    // The hook is meant for revocations the server decides on by itself; one asked for by the
    // caller does not come back through it.
    EXPECT_TRUE(revoked.isEmpty()) << "revoking is no protocol failure";
    EXPECT_TRUE(reporter->reports.empty());

    // A push reaches the sessions kept only.
    server->broadcast(Json{{"msgFromApp", "forceRefresh"}});
    for (const QString& session : {QStringLiteral("s1"), QStringLiteral("s2")}) {
        if (c.revokedSessions.contains(session)) continue;
        EXPECT_TRUE(clients[session]->next().contains("encryptedMessage")) << session.toStdString();
    }
    testsupport::drainEvents();
    for (const QString& session : c.revokedSessions) {
        if (!clients.contains(session)) continue;
        // The one frame is the reply to the first ping, so no push followed it.
        EXPECT_EQ(clients[session]->frames.size(), 1u) << "only the first reply";
    }

    // The old key no longer opens a revoked session.
    const QString again = c.revokedSessions.first();
    // A new connection is accepted as usual; the refusal comes with the request, as for a session
    // that was never keyed.
    auto retry = client(QStringLiteral("/") + again);
    EXPECT_EQ(retry->call(again, keys[again], Json{{"request", "ping"}}),
              (Json{{"error", "unauthorized"}, {"willClose", true}}));
}

// The last argument turns the case name into the test's suffix, so the tests end in /One and /All.
// Names are therefore limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SocketRevokeTest,
    ::testing::Values(RevokeCase{"One",
                                 [](SocketServer& s) { return s.revokeSession(QStringLiteral("s1")); },
                                 {QStringLiteral("s1")}},
                      RevokeCase{"All", [](SocketServer& s) { return s.revokeAllSessions(); },
                                 {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}}),
    [](const ::testing::TestParamInfo<RevokeCase>& info) { return std::string(info.param.name); });

// ---- the strengthened set-up ----

TEST_F(SocketServerTest, ASetUpMessageTakesTheSetUpPlaceOnlyForTheAwaitedSession) {
    start();
    // The parameters are taken by value, so they live in the coroutine's frame and stay valid if
    // it is suspended.
    server->hooks.getSetupProtectedChannelSecret = [](QString, QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("secret");
    };
    QStringList publicKeys;
    server->hooks.setExtensionPublicKey = [&](const QString& key) { publicKeys << key; };
    server->hooks.checkExtensionPrivateKeyAndGetChannelKey = [this](QString, QString check) -> QCoro::Task<std::optional<QByteArray>> {
        // "good" yields the key that the session is then keyed with; other checks yield none,
        // which the server answers as a cancelled set-up.
        if (check == QStringLiteral("good")) co_return key32;
        co_return std::nullopt;
    };
    server->setSessionIdBeingSetup(QStringLiteral("setup"));
    auto stray = client(QStringLiteral("/other"));
    stray->send(Json{{"sessionId", "other"}, {"extensionPublicKey", "pk"}});
    // A session that is not awaited still gets its answer, but it does not take the set-up place.
    EXPECT_EQ(stray->next(), (Json{{"protectedChannelSecret", "secret"}}));
    EXPECT_EQ(server->connectionBeingSetup(), nullptr);

    auto real = client(QStringLiteral("/setup"));
    // The place is taken on connecting, by the session named in the path, before a message has
    // been sent.
    ASSERT_NE(server->connectionBeingSetup(), nullptr);
    QWebSocket* place = server->connectionBeingSetup();
    auto intruder = client(QStringLiteral("/x"));
    intruder->send(Json{{"sessionId", "setup"}, {"extensionPublicKey", "pk2"}});
    intruder->next();
    // Naming the awaited session in a message from another path does not move the place away from
    // the connection that holds it.
    EXPECT_EQ(server->connectionBeingSetup(), place);

    real->send(Json{{"sessionId", "setup"}, {"extensionSetupCheck", "bad"}});
    EXPECT_EQ(real->next(), (Json{{"error", "cancelled"}, {"willClose", true}}));
    fireDelayedCloses();
    real->waitClosed();
    // A failed check closes with 4011, not with the 4012 of malformed frames.
    EXPECT_EQ(real->closeCode, 4011);

    // The awaited session outlives the failed check, so a new connection can take the place and
    // finish the set-up.
    auto retry = client(QStringLiteral("/setup"));
    retry->send(Json{{"sessionId", "setup"}, {"extensionSetupCheck", "good"}});
    EXPECT_EQ(retry->next(), (Json{{"status", "ok"}}));
    // The key returned by the check now serves the session, and on the same connection: no
    // reconnection is needed between set-up and first request.
    EXPECT_EQ(retry->call(QStringLiteral("setup"), key32, Json{{"request", "ping"}}), (Json{{"echo", {{"request", "ping"}}}}));
}

TEST_F(SocketServerTest, CancellingTheSetUpClosesOnlyTheSetUpConnectionAndForgetsTheAwaitedSession) {
    start();
    server->authorizeSessionDirectly(key32, QStringLiteral("s1"));
    auto served = client();
    served->call(QStringLiteral("s1"), key32, Json{{"request", "ping"}});
    struct Case {
        const char* name;
        bool awaited;    // a session is being set up
        bool connected;  // and its connection holds the set-up place
    };
    // The cases go from nothing to cancel up to an open connection, on one server, so each also
    // shows that the cancellation before it left nothing behind.
    for (const Case& c : {Case{"nothing being set up", false, false}, Case{"a session awaited", true, false},
                          Case{"its connection open", true, true}}) {
        SCOPED_TRACE(c.name);
        if (c.awaited) server->setSessionIdBeingSetup(QStringLiteral("setup"));
        std::unique_ptr<Client> setup;
        if (c.connected) {
            setup = client(QStringLiteral("/setup"));
            ASSERT_NE(server->connectionBeingSetup(), nullptr);
        }
        // Has to complete without an error even when no session is awaited.
        runTask(server->cancelConnectionBeingSetup());
        if (setup) {
            setup->waitClosed();
            // The close comes at once with 4001; no delayed close has to be fired for it.
            EXPECT_EQ(setup->closeCode, 4001);
            EXPECT_EQ(setup->closeReason, QStringLiteral("cancelled"));
        }
        EXPECT_EQ(server->connectionBeingSetup(), nullptr);
        EXPECT_FALSE(server->sessionIdBeingSetup().has_value());
        // A late connection for the cancelled session takes no set-up place.
        auto late = client(QStringLiteral("/setup"));
        // The path alone would have taken the place before; since the awaited identifier was
        // forgotten, it no longer does.
        EXPECT_EQ(server->connectionBeingSetup(), nullptr);
        // The session already served goes on on its connection.
        EXPECT_FALSE(served->closed);
        EXPECT_EQ(served->call(QStringLiteral("s1"), key32, Json{{"request", "ping"}}, 8),
                  (Json{{"echo", {{"request", "ping"}}}}));
    }
    EXPECT_TRUE(server->isSessionKeyed(QStringLiteral("s1")));
    EXPECT_TRUE(reporter->reports.empty());
}

}  // namespace sockettest
