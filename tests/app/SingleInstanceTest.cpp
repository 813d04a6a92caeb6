#include "app/SingleInstance.h"

#include "app/DataInUseNotice.h"
#include "gui/l10n/AppLocalizations.h"

#include "support/AsyncTestSupport.h"
#include "support/FakeAppTimers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

using testsupport::drainEvents;
using testsupport::spinUntil;

namespace {

// In every test link: no log line may hold it.
const QByteArray kCanary = "CANARY93kd";

// A connection of its own to the socket at path, made without the event loop.
class RawConnection {
public:
    explicit RawConnection(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        EXPECT_GE(m_fd, 0);
        m_address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(m_address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    }
    ~RawConnection() { close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connect() { return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address) == 0; }
    bool send(const QByteArray& bytes) {
        return ::send(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Whether the running instance closed it (nothing is ever read here before).
    bool closedByPeer() const {
        char c = 0;
        const ssize_t n = ::recv(m_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // What it answered so far.
    QByteArray answer() const {
        char buffer[16];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    sockaddr_un m_address {};
};

// While it lives, this process can open no more descriptors.
class NoDescriptorLeft {
public:
    NoDescriptorLeft() {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_previous), 0);
        // The lowest free number: every number below it is taken.
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        EXPECT_GE(lowestFree, 0);
        ::close(lowestFree);
        const rlimit none{static_cast<rlim_t>(lowestFree), m_previous.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    }
    ~NoDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &m_previous); }
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

private:
    rlimit m_previous {};
};

// Two instances in this process on a socket of a temporary runtime directory.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        socketPath = m_runtime.filePath(QStringLiteral("tessaryn.socket"));
    }

    void TearDown() override {
        for (const QString& line : lines) EXPECT_FALSE(line.contains(QString::fromLatin1(kCanary))) << line.toStdString();
    }

    std::unique_ptr<SingleInstance> makeInstance(uid_t ownUid = ::geteuid()) {
        auto instance = std::make_unique<SingleInstance>(
            socketPath, [this](const QString& line) { lines.append(line); }, ownUid);
        QObject::connect(instance.get(), &SingleInstance::linkReceived, [this](const QUrl& link, const QString& token) {
            received.push_back(link);
            tokens.push_back(token);
        });
        QObject::connect(instance.get(), &SingleInstance::showRequested, [this](const QString& token) {
            ++showRequests;
            tokens.push_back(token);
        });
        return instance;
    }

    // A later start, in another thread: it waits for the running one's
    // answer, which this thread's event loop gives.
    SingleInstance::Outcome startLater(SingleInstance& later, const QByteArray& message) {
        QFuture<SingleInstance::Outcome> outcome =
            QtConcurrent::run([&later, message] { return later.forwardOrHold(message); });
        spinUntil([&outcome] { return outcome.isFinished(); });
        return outcome.result();
    }

    // Sends raw bytes on a connection of its own and waits until the running
    // instance closed it, confirming its acknowledgement as a start does;
    // gives what it answered.
    QByteArray sendRaw(const QByteArray& bytes, bool closeAfterSending = false) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        socket.flush();
        if (closeAfterSending) {
            socket.disconnectFromServer();
            // The running instance says what it made of it.
            spinUntil([&] { return !lines.isEmpty(); });
            return {};
        }
        QByteArray answer;
        bool confirmed = false;
        spinUntil([&] {
            answer += socket.readAll();
            if (!confirmed && answer == QByteArray(1, SingleInstance::kAcknowledgement)) {
                confirmed = true;
                socket.write(QByteArray(1, SingleInstance::kConfirmation) + SingleInstance::frame({}));
                socket.flush();
            }
            return socket.state() == QLocalSocket::UnconnectedState;
        });
        answer += socket.readAll();
        drainEvents();
        return answer;
    }

    bool logged(const QString& text) const { return timesLogged(text) > 0; }
    qsizetype timesLogged(const QString& text) const {
        return std::count_if(lines.begin(), lines.end(), [&text](const QString& line) { return line.contains(text); });
    }

    QString socketPath;
    QStringList lines;
    std::vector<QUrl> received;
    int showRequests = 0;
    // The activation token of each link and show request, in order.
    QStringList tokens;

private:
    QTemporaryDir m_runtime;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsLinkToTheRunningInstanceOnceAndEndsWithSuccess) {
    auto running = makeInstance();
    ASSERT_EQ(running->start({}), SingleInstance::Outcome::Listening);
    ASSERT_TRUE(running->isListening());
    EXPECT_EQ(QFileInfo(socketPath).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                        QFile::WriteUser),
              QFile::Permissions());

    auto later = makeInstance();
    const QByteArray link = "tessaryn://openidconnect/?code=" + kCanary + "&state=y";
    EXPECT_EQ(startLater(*later, link), SingleInstance::Outcome::Forwarded);
    drainEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(showRequests, 0);
    EXPECT_FALSE(later->isListening());

    // An empty message: show the window.
    auto another = makeInstance();
    EXPECT_EQ(startLater(*another, {}), SingleInstance::Outcome::Forwarded);
    drainEvents();
    EXPECT_EQ(showRequests, 1);
    EXPECT_EQ(received.size(), 1u);
}

// The launcher's activation token of a later start (Wayland) goes with its
// message, link or show request, and comes out with it; the running instance
// takes none from a start of an earlier version (the confirmation alone) and
// drops one that is no token, acting on the message all the same; a start
// whose launcher's token is no token sends none.
TEST_F(SingleInstanceTest, TheLaunchersActivationTokenGoesWithTheMessage) {
    auto running = makeInstance();
    ASSERT_EQ(running->start({}), SingleInstance::Outcome::Listening);
    const QByteArray link = "tessaryn://contact-protocol?code=" + kCanary;
    const QByteArray token = "sway-" + kCanary + "-0123456789abcdef";

    auto later = makeInstance();
    later->setActivationToken(token);
    EXPECT_EQ(startLater(*later, link), SingleInstance::Outcome::Forwarded);
    auto showing = makeInstance();
    showing->setActivationToken(token);
    EXPECT_EQ(startLater(*showing, {}), SingleInstance::Outcome::Forwarded);
    drainEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(showRequests, 1);
    EXPECT_EQ(tokens, QStringList({QString::fromLatin1(token), QString::fromLatin1(token)}));

    struct Case {
        const char* name;
        QByteArray afterConfirmation;  // what the start sends after its confirmation, then it closes
        QString line;                  // the running instance's line, if any
    };
    const std::vector<Case> cases = {
        {"an earlier version: the confirmation alone", {}, {}},
        {"no token", SingleInstance::frame({}), {}},
        {"a token over the cap", SingleInstance::frame(QByteArray(SingleInstance::kMaxActivationTokenBytes + 1, 'a')),
         QStringLiteral("activation token refused (over the cap)")},
        {"a token over the cap, its length alone", SingleInstance::frame(QByteArray(SingleInstance::kMaxActivationTokenBytes + 1, 'a')).left(4),
         QStringLiteral("activation token refused (over the cap)")},
        {"not printable ASCII", SingleInstance::frame(kCanary + " \n"), QStringLiteral("activation token refused (not printable ASCII)")},
        {"cut short", SingleInstance::frame(token).left(10), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        tokens.clear();
        lines.clear();
        RawConnection start(socketPath);
        ASSERT_TRUE(start.connect());
        ASSERT_TRUE(start.send(SingleInstance::frame(link)));
        spinUntil([&] { return !start.answer().isEmpty(); });
        EXPECT_EQ(start.answer(), QByteArray(1, SingleInstance::kAcknowledgement));
        ASSERT_TRUE(start.send(QByteArray(1, SingleInstance::kConfirmation) + c.afterConfirmation));
        start.close();
        spinUntil([&] { return !received.empty(); });
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(tokens, QStringList{QString()});
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(logged(c.line)) << lines.join(u'\n').toStdString();
        }
    }

    // A launcher's text that is no token is not sent.
    received.clear();
    tokens.clear();
    lines.clear();
    auto badToken = makeInstance();
    badToken->setActivationToken("two words");
    EXPECT_TRUE(logged(QStringLiteral("the launcher's activation token is not handed over (not a token)")));
    EXPECT_EQ(startLater(*badToken, link), SingleInstance::Outcome::Forwarded);
    drainEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(tokens, QStringList{QString()});
    EXPECT_TRUE(running->isListening());
}

TEST_F(SingleInstanceTest, AStaleSocketFileIsReplaced) {
    // A socket file whose process is gone: bound, never listening.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        struct sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(socketPath));

    auto running = makeInstance();
    ASSERT_EQ(running->start({}), SingleInstance::Outcome::Listening);
    auto later = makeInstance();
    EXPECT_EQ(startLater(*later, "tessaryn://contact-protocol?code=" + kCanary), SingleInstance::Outcome::Forwarded);
    drainEvents();
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(SingleInstanceTest, AStartThatComesToListenAfterAnotherHandsItsMessageToIt) {
    auto first = makeInstance();
    ASSERT_EQ(first->start({}), SingleInstance::Outcome::Listening);
    // The second looked for a running instance before the first listened.
    auto second = makeInstance();
    const QByteArray link = "tessaryn://device-protocol?code=" + kCanary;
    QFuture<SingleInstance::Outcome> outcome = QtConcurrent::run([&second, link] { return second->listen(link); });
    spinUntil([&outcome] { return outcome.isFinished(); });
    EXPECT_EQ(outcome.result(), SingleInstance::Outcome::Forwarded);
    drainEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QUrl(QString::fromLatin1(link)));
    EXPECT_TRUE(first->isListening());
    EXPECT_FALSE(second->isListening());
    EXPECT_TRUE(QFileInfo::exists(socketPath));
}

struct UnconfirmedMessage {
    const char* name;
    QByteArray afterMessage;
};

// A start that gave up waiting for the acknowledgement (the running instance
// was frozen a while) ended with a failure, and its user may start again: the
// running instance, going on, drops the message it finds, and acts on the
// next start's once.
TEST_F(SingleInstanceTest, AMessageWhoseStartGaveUpIsDroppedAndTheNextOneIsActedOnOnce) {
    auto running = makeInstance();
    ASSERT_EQ(running->start({}), SingleInstance::Outcome::Listening);
    const QByteArray link = "tessaryn://contact-protocol?code=" + kCanary;
    const std::vector<UnconfirmedMessage> cases = {
        {"closed without the confirmation", {}},
        {"a confirmation sent before the acknowledgement", QByteArray(1, SingleInstance::kConfirmation)},
    };
    for (const UnconfirmedMessage& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        {
            // Sent and closed while the running instance's event loop does not run.
            RawConnection gaveUp(socketPath);
            ASSERT_TRUE(gaveUp.connect());
            ASSERT_TRUE(gaveUp.send(SingleInstance::frame(link) + c.afterMessage));
        }
        spinUntil([&] { return !received.empty() || logged(QStringLiteral("message dropped")); });
        EXPECT_TRUE(received.empty());
        EXPECT_TRUE(logged(QStringLiteral("message dropped (not confirmed by the start that sent it)")));
    }

    auto retry = makeInstance();
    EXPECT_EQ(startLater(*retry, link), SingleInstance::Outcome::Forwarded);
    drainEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(showRequests, 0);
    EXPECT_TRUE(running->isListening());
}

struct BadMessage {
    const char* name;
    QByteArray bytes;
    bool closeAfterSending;
    QString line;
};

TEST_F(SingleInstanceTest, BadMessagesAreDroppedWithALineAndNoAnswer) {
    auto running = makeInstance();
    ASSERT_EQ(running->start({}), SingleInstance::Outcome::Listening);
    QByteArray overCap = SingleInstance::frame(QByteArray(SingleInstance::kMaxMessageBytes + 1, 'a'));
    const QByteArray cutShort = SingleInstance::frame("tessaryn://contact-protocol?code=" + kCanary).left(20);
    const std::vector<BadMessage> cases = {
        {"over 8 KiB", overCap, false, QStringLiteral("message refused (over the cap)")},
        {"a length over 8 KiB alone", overCap.left(4), false, QStringLiteral("message refused (over the cap)")},
        {"not UTF-8", SingleInstance::frame("tessaryn://x?c=" + kCanary + "\xFF"), false,
         QStringLiteral("message refused (not UTF-8)")},
        {"not a link", SingleInstance::frame("just " + kCanary), false, QStringLiteral("message refused (not a link)")},
        {"cut short", cutShort, true, QStringLiteral("message refused (message cut short)")},
        {"length cut short", QByteArray("\0\0", 2), true, QStringLiteral("message refused (message cut short)")},
    };
    for (const BadMessage& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        const QByteArray answer = sendRaw(c.bytes, c.closeAfterSending);
        EXPECT_TRUE(answer.isEmpty());
        EXPECT_TRUE(logged(c.line)) << lines.join(u'\n').toStdString();
    }
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(showRequests, 0);
    EXPECT_TRUE(running->isListening());
}

TEST_F(SingleInstanceTest, OneMessagePerConnection) {
    auto running = makeInstance();
    ASSERT_EQ(running->start({}), SingleInstance::Outcome::Listening);
    const QByteArray first = "tessaryn://contact-protocol?code=" + kCanary;
    const QByteArray answer = sendRaw(SingleInstance::frame(first) + SingleInstance::frame("tessaryn://browser-setup"));
    EXPECT_EQ(answer, QByteArray(1, SingleInstance::kAcknowledgement));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QUrl(QString::fromLatin1(first)));
    EXPECT_TRUE(logged(QStringLiteral("data after the message dropped")));
}

TEST_F(SingleInstanceTest, AConnectionOfAnotherUserIsRefused) {
    // The running instance stands for another user: this process is a stranger to it.
    auto running = makeInstance(::geteuid() + 1);
    ASSERT_EQ(running->start({}), SingleInstance::Outcome::Listening);
    const QByteArray answer = sendRaw(SingleInstance::frame("tessaryn://contact-protocol?code=" + kCanary));
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("message refused (connection of another user)")));
    EXPECT_TRUE(received.empty());

    // And a start does not hand its link to a running instance of another user.
    lines.clear();
    auto later = makeInstance(::geteuid() + 1);
    EXPECT_EQ(startLater(*later, "tessaryn://contact-protocol?code=" + kCanary), SingleInstance::Outcome::Unavailable);
    EXPECT_TRUE(logged(QStringLiteral("the running instance belongs to another user")));
}

}  // namespace

namespace {

// Connections that send nothing hold no more than kMaxPeers descriptors of
// the running instance: the ones over it are closed as soon as they are
// taken, and a connection that ends makes room for the next start.
TEST_F(SingleInstanceTest, ConnectionsOverTheCapAreClosedAtOnce) {
    auto running = makeInstance();
    ASSERT_EQ(running->start({}), SingleInstance::Outcome::Listening);
    constexpr int over = 3;
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < SingleInstance::kMaxPeers + over; ++i) {
        silent.push_back(std::make_unique<RawConnection>(socketPath));
        ASSERT_TRUE(silent.back()->connect());
    }
    spinUntil([&] {
        return std::all_of(silent.end() - over, silent.end(), [](const auto& c) { return c->closedByPeer(); });
    });
    for (int i = 0; i < SingleInstance::kMaxPeers; ++i) EXPECT_FALSE(silent[i]->closedByPeer()) << i;
    EXPECT_EQ(timesLogged(QStringLiteral("connections over the cap closed")), 1);

    silent.front()->close();
    spinUntil([&] { return logged(QStringLiteral("message refused (message cut short)")); });
    auto later = makeInstance();
    EXPECT_EQ(startLater(*later, "tessaryn://contact-protocol?code=" + kCanary), SingleInstance::Outcome::Forwarded);
    drainEvents();
    EXPECT_EQ(received.size(), 1u);
}

// This process out of descriptors for a moment: run by ctest's own test
// "single_instance_out_of_descriptors" alone, so that nothing else of the
// process runs short (the other runs skip these tests). The sanitizer's type
// checks need a descriptor for a first call of each kind: the calls made
// while none is left are made once before.
class SingleInstanceOutOfDescriptorsTest : public SingleInstanceTest {
protected:
    void SetUp() override {
        if (qgetenv("TESSARYN_OUT_OF_DESCRIPTORS") != "1") GTEST_SKIP() << "run by ctest's single_instance_out_of_descriptors";
        SingleInstanceTest::SetUp();
    }
};

// When no descriptor is left for a connection, the running instance keeps its
// socket: the connection waits, and is taken once the retry timer fires.
TEST_F(SingleInstanceOutOfDescriptorsTest, TheRunningInstanceKeepsListeningAndTakesTheWaitingConnectionsLater) {
    testsupport::FakeAppTimers timers;
    auto running = makeInstance();
    ASSERT_EQ(running->start({}), SingleInstance::Outcome::Listening);
    RawConnection waiting(socketPath);
    const QByteArray link = "tessaryn://contact-protocol?code=" + kCanary;
    // One start handed over first: the sanitizer checks the types on its way
    // once, which it could not do without a descriptor.
    auto first = makeInstance();
    ASSERT_EQ(startLater(*first, {}), SingleInstance::Outcome::Forwarded);
    drainEvents();
    EXPECT_FALSE(logged(QStringLiteral("cannot take connections (")));
    startAppTimer(std::chrono::milliseconds(0), AppTimer::Mode::singleShot, [] {}).reset();
    {
        const NoDescriptorLeft exhausted;
        ASSERT_TRUE(waiting.connect());
        ASSERT_TRUE(waiting.send(SingleInstance::frame(link)));
        spinUntil([&] { return logged(QStringLiteral("cannot take connections (")) || !running->isListening(); });
    }
    EXPECT_TRUE(running->isListening());
    EXPECT_TRUE(QFileInfo::exists(socketPath));
    EXPECT_TRUE(received.empty());
    ASSERT_EQ(timers.activeCount(), 1u);
    EXPECT_EQ(timers.active(0)->interval, std::chrono::milliseconds(SingleInstance::kAcceptRetryMs));

    timers.fire(timers.active(0));
    spinUntil([&] { return !waiting.answer().isEmpty(); });
    EXPECT_EQ(waiting.answer(), QByteArray(1, SingleInstance::kAcknowledgement));
    // Confirmed, as the start that sent it does on the acknowledgement.
    ASSERT_TRUE(waiting.send(QByteArray(1, SingleInstance::kConfirmation) + SingleInstance::frame({})));
    spinUntil([&] { return !received.empty(); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QUrl(QString::fromLatin1(link)));
    EXPECT_TRUE(logged(QStringLiteral("taking connections again")));
    auto later = makeInstance();
    EXPECT_EQ(startLater(*later, {}), SingleInstance::Outcome::Forwarded);
}

// The data directory's lock: a start that reaches no running instance does
// not run on data that another one holds; it hands its message to that one
// once it listens; and the lock goes with the instance that held it.
TEST_F(SingleInstanceTest, AStartThatReachesNoRunningInstanceDoesNotRunOnTheDataAnotherHolds) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString lockPath = data.filePath(QStringLiteral("v6-instance.lock"));
    auto holder = makeInstance();
    EXPECT_EQ(holder->holdDataDirectory(lockPath, {}), std::nullopt);

    auto later = makeInstance();
    const QByteArray link = "tessaryn://contact-protocol?code=" + kCanary;
    EXPECT_EQ(later->holdDataDirectory(lockPath, link), SingleInstance::Outcome::DataInUse);
    EXPECT_TRUE(logged(QStringLiteral("another instance holds the data directory and cannot be reached")));
    EXPECT_FALSE(later->isListening());

    ASSERT_EQ(holder->start({}), SingleInstance::Outcome::Listening);
    QFuture<std::optional<SingleInstance::Outcome>> outcome =
        QtConcurrent::run([&later, &lockPath, link] { return later->holdDataDirectory(lockPath, link); });
    spinUntil([&outcome] { return outcome.isFinished(); });
    EXPECT_EQ(outcome.result(), SingleInstance::Outcome::Forwarded);
    drainEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QUrl(QString::fromLatin1(link)));

    holder.reset();
    EXPECT_EQ(later->holdDataDirectory(lockPath, {}), std::nullopt);
    auto third = makeInstance();
    EXPECT_EQ(third->holdDataDirectory(lockPath, {}), SingleInstance::Outcome::DataInUse);
}

}  // namespace

namespace {

struct NoticePlatform {
    const char* name;
    bool showsWindows;
};

// A start that ends because another instance holds the data directory says
// so in a window too, in the user's language, and waits for its OK; on a
// headless platform (a test's) it says so on the error output only, where
// nothing waits.
TEST(DataInUseNoticeTest, TheRefusalShowsInAWindowWhereThereIsAScreen) {
    const std::vector<NoticePlatform> platforms = {{"xcb", true},        {"wayland", true}, {"vnc", true},
                                                   {"offscreen", false}, {"minimal", false}, {"minimalegl", false}};
    for (const NoticePlatform& platform : platforms) {
        EXPECT_EQ(DataInUseNotice::showsWindows(QString::fromLatin1(platform.name)), platform.showsWindows)
            << platform.name;
    }

    const auto restoreEnglish = qScopeGuard([] { AppLocalizations::install(AppLanguage::english); });
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        ASSERT_EQ(AppLocalizations::install(language), language);
        const std::unique_ptr<QMessageBox> window = DataInUseNotice::makeWindow();
        EXPECT_EQ(window->text(), SingleInstance::dataInUseText());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Tessaryn"));
        EXPECT_EQ(window->icon(), QMessageBox::Warning);
        EXPECT_EQ(window->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    EXPECT_TRUE(SingleInstance::dataInUseText().startsWith(QStringLiteral("Tessaryn est déjà ouvert")));

    // Shown as on a screen: it stays until the user presses OK.
    QString shownText;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown) return;
        user.stop();
        shownText = shown->text();
        shown->button(QMessageBox::Ok)->click();
    });
    user.start(0);
    DataInUseNotice::tell(QStringLiteral("xcb"));
    EXPECT_EQ(shownText, SingleInstance::dataInUseText());

    // Headless: nothing is shown, and nothing waits.
    DataInUseNotice::tell(QStringLiteral("offscreen"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
