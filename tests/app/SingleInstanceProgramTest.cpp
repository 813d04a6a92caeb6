// The program itself: a first start runs, a second start with a link hands it
// over and ends at once, and the first logs the link without its query; a
// start that cannot reach the running one does not run on its data. Each
// start gets this test's own runtime, data, configuration and cache
// directories, so that nothing of the user's session is touched.

#include "app/SingleInstance.h"
#include "ProgramTestSupport.h"
#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/types.h>

using testsupport::spinUntil;

namespace {

class SingleInstanceProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* name : {"run", "run2", "data", "config", "cache"}) ASSERT_TRUE(QDir(m_root.path()).mkdir(name));
        for (const char* name : {"run", "run2"})
            ASSERT_TRUE(QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_environment = programtest::privateProgramEnvironment(m_root.path());
    }

    void TearDown() override {
        for (QProcess* process : {&m_first, &m_second, &m_third}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(30000)) {
                process->kill();
                process->waitForFinished(30000);
            }
        }
    }

    QString path(const char* name) const { return QDir(m_root.path()).filePath(QString::fromLatin1(name)); }

    // The environment of a start in this test's directories.
    QProcessEnvironment startEnvironment(const char* runtime = "run") const {
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(runtime));
        return environment;
    }

    // runtime: the name of its runtime directory.
    void start(QProcess& process, const QStringList& arguments, const char* runtime = "run",
               QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        process.setProcessEnvironment(startEnvironment(runtime));
        process.setProcessChannelMode(channels);
        process.start(QStringLiteral(TESSARYN_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted(60000));
    }

    // Today's daily log of the first start (its only one).
    QString dailyLog() const { return programtest::dailyLogUnder(path("data")); }

    // Runs the event loop until the socket of the runtime directory exists or the process ended,
    // then until the instance answers on it: the socket exists before the start reaches its event
    // loop, and under the sanitizers on a loaded machine the rest of a start can outlast the time
    // a later start waits for an answer. The probe asks only to show the window.
    void waitForSocket(QProcess& process, const char* runtime) {
        const QString socket = path(runtime) + QStringLiteral("/tessaryn.socket");
        spinUntil([&] { return QFile::exists(socket) || process.state() == QProcess::NotRunning; });
        if (process.state() == QProcess::NotRunning) return;
        QLocalSocket probe;
        probe.connectToServer(socket);
        ASSERT_TRUE(probe.waitForConnected(60000));
        probe.write(SingleInstance::frame(QByteArray()));
        ASSERT_TRUE(probe.waitForBytesWritten(60000));
        ASSERT_TRUE(probe.waitForReadyRead(60000)) << "the instance never answered";
        ASSERT_EQ(probe.read(1), QByteArray(1, SingleInstance::kAcknowledgement));
        probe.write(QByteArray(1, SingleInstance::kConfirmation));
        ASSERT_TRUE(probe.waitForBytesWritten(60000));
        probe.disconnectFromServer();
    }

    QProcess m_first;
    QProcess m_second;
    QProcess m_third;

private:
    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
};

TEST_F(SingleInstanceProgramTest, ASecondStartHandsItsLinkToTheFirstAndEnds) {
    start(m_first, {});
    waitForSocket(m_first, "run");
    ASSERT_EQ(m_first.state(), QProcess::Running);

    // Only that it ends: under the sanitizers on a loaded machine a start
    // takes seconds.
    start(m_second, {QStringLiteral("tessaryn://openidconnect/?code=x&state=y")});
    ASSERT_TRUE(m_second.waitForFinished(60000));
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);

    const QString line = QStringLiteral("AppLink = tessaryn://openidconnect//");
    spinUntil([&] { return dailyLog().contains(line) || m_first.state() == QProcess::NotRunning; });
    const QString log = dailyLog();
    EXPECT_TRUE(log.contains(line));
    EXPECT_FALSE(log.contains(QStringLiteral("code=x")));
    EXPECT_FALSE(log.contains(QStringLiteral("state=y")));
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

// A start that gave up on a running instance that did not acknowledge its
// link in time (frozen, then resumed) ended with a failure; its user starts
// again with the same link: the resumed instance drops the first hand-over
// and acts on the second, once. (The start that gave up is played by this
// test: sent, then closed unconfirmed, while the first was stopped.)
TEST_F(SingleInstanceProgramTest, ALinkWhoseStartGaveUpIsNotActedOnAfterTheRetry) {
    start(m_first, {});
    waitForSocket(m_first, "run");
    ASSERT_EQ(m_first.state(), QProcess::Running);
    const QByteArray link = "tessaryn://openidconnect/?code=x&state=y";

    ASSERT_EQ(::kill(static_cast<pid_t>(m_first.processId()), SIGSTOP), 0);
    {
        QLocalSocket gaveUp;
        gaveUp.connectToServer(path("run") + QStringLiteral("/tessaryn.socket"));
        ASSERT_TRUE(gaveUp.waitForConnected(5000));
        gaveUp.write(SingleInstance::frame(link));
        ASSERT_TRUE(gaveUp.waitForBytesWritten(5000));
        gaveUp.abort();
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(m_first.processId()), SIGCONT), 0);

    start(m_second, {QString::fromLatin1(link)});
    ASSERT_TRUE(m_second.waitForFinished(60000));
    EXPECT_EQ(m_second.exitCode(), 0);

    const QString line = QStringLiteral("AppLink = tessaryn://openidconnect//");
    const QString dropped = QStringLiteral("message dropped (not confirmed by the start that sent it)");
    spinUntil([&] {
        const QString log = dailyLog();
        return log.count(line) >= 2 || (log.count(line) == 1 && log.contains(dropped)) ||
               m_first.state() == QProcess::NotRunning;
    });
    const QString log = dailyLog();
    EXPECT_EQ(log.count(line), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(dropped));
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

// A running instance that takes the connection and never acknowledges (here
// stopped with SIGSTOP): a second start, with or without a link, does not run
// beside it and ends saying why, as a start beside data in use does (a window
// where there is a screen; offscreen here, the error output).
TEST_F(SingleInstanceProgramTest, AStartBesideAFrozenInstanceEndsSayingWhy) {
    start(m_first, {});
    waitForSocket(m_first, "run");
    ASSERT_EQ(m_first.state(), QProcess::Running);
    ASSERT_EQ(::kill(static_cast<pid_t>(m_first.processId()), SIGSTOP), 0);
    const auto resume = qScopeGuard([this] { ::kill(static_cast<pid_t>(m_first.processId()), SIGCONT); });

    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("tessaryn://openidconnect/?code=x")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess& later = arguments.isEmpty() ? m_second : m_third;
        start(later, arguments, "run", QProcess::SeparateChannels);
        ASSERT_TRUE(later.waitForFinished(60000));
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(later.readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("the running instance did not acknowledge the message")))
            << errors.toStdString();
        EXPECT_TRUE(errors.contains(SingleInstance::dataInUseText())) << errors.toStdString();
    }
}

// A start with no display it can use (no compositor at WAYLAND_DISPLAY and no
// X server, or a platform whose plugin is missing) ends with a failure status
// saying so, never aborted by the toolkit (exit 134 with the plugin's message
// alone).
TEST_F(SingleInstanceProgramTest, AStartWithNoDisplayItCanUseEndsSayingSo) {
    const struct {
        const char* name;
        const char* platform;
    } cases[] = {
        {"no Wayland compositor", "wayland"},
        {"neither Wayland nor X11", "wayland;xcb"},
        {"no such platform plugin", "nosuchplatform"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess start;
        QProcessEnvironment environment = startEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("no-compositor-here"));
        environment.remove(QStringLiteral("DISPLAY"));
        start.setProcessEnvironment(environment);
        start.setProcessChannelMode(QProcess::SeparateChannels);
        start.start(QStringLiteral(TESSARYN_PROGRAM), {});
        ASSERT_TRUE(start.waitForFinished(60000));
        EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(start.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(start.readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("Tessaryn could not start: there is no display to show its window on.")))
            << errors.toStdString();
        EXPECT_FALSE(QFile::exists(path("run") + QStringLiteral("/tessaryn.socket")));
    }
}

// A start that cannot reach the running instance (here it looks in another
// runtime directory) ends, saying why, instead of running on the same data;
// once the running instance is gone, even killed, the next start runs.
TEST_F(SingleInstanceProgramTest, AStartThatCannotReachTheRunningInstanceDoesNotRunOnItsData) {
    start(m_first, {});
    waitForSocket(m_first, "run");
    ASSERT_EQ(m_first.state(), QProcess::Running);

    start(m_second, {}, "run2", QProcess::SeparateChannels);
    ASSERT_TRUE(m_second.waitForFinished(60000));
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(m_second.readAllStandardError());
    EXPECT_TRUE(errors.contains(SingleInstance::dataInUseText())) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("another instance holds the data directory and cannot be reached")));
    EXPECT_FALSE(QFile::exists(path("run2") + QStringLiteral("/tessaryn.socket")));

    m_first.kill();
    ASSERT_TRUE(m_first.waitForFinished(30000));
    start(m_third, {}, "run2");
    waitForSocket(m_third, "run2");
    EXPECT_EQ(m_third.state(), QProcess::Running);
}

}  // namespace
