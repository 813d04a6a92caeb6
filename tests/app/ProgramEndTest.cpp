// The end of the program itself: a session that ends (SIGTERM) and Ctrl+C in
// a terminal (SIGINT) run the tray's Quit (the ordered end of AppQuit, its log
// lines in order) and the program exits with status 0, with nothing from the
// sanitizers (this test program and the program are the sanitizer build; a
// use after free, a double release or a leak at exit fails here), also while
// requests to the personal server are still waiting for their answer (they
// go through a proxy of the test that never answers). One start per ending,
// each with its own runtime, data, configuration, cache and home directories,
// offscreen.

#include "ProgramTestSupport.h"
#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <ostream>

using testsupport::spinUntil;

namespace {

struct Ending {
    const char* name;
    int signalNumber;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class ProgramEndTest : public ::testing::TestWithParam<Ending> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* name : {"run", "data", "config", "cache", "home"}) {
            ASSERT_TRUE(QDir(m_root.path()).mkdir(QString::fromLatin1(name)));
            ASSERT_TRUE(QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Accepts connections and never answers: the program's requests wait.
        ASSERT_TRUE(m_silentProxy.listen(QHostAddress::LocalHost));
        QProcessEnvironment environment = programtest::privateProgramEnvironment(m_root.path());
        const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(m_silentProxy.serverPort());
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"})
            environment.insert(QString::fromLatin1(name), proxy);
        for (const char* name : {"no_proxy", "NO_PROXY"}) environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), path("home"));
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::SeparateChannels);
        // As started from a terminal: a test run in the background of a shell
        // would hand SIGINT down ignored, and an ignored SIGINT stays so.
        m_program.setChildProcessModifier([] { std::signal(SIGINT, SIG_DFL); });
    }

    void TearDown() override {
        if (m_program.state() == QProcess::NotRunning) return;
        m_program.kill();
        m_program.waitForFinished(30000);
    }

    QString path(const char* name) const { return QDir(m_root.path()).filePath(QString::fromLatin1(name)); }

    // Today's daily log (the run's only one).
    QString dailyLog() const { return programtest::dailyLogUnder(path("data")); }

    QProcess m_program;
    QTcpServer m_silentProxy;

private:
    QTemporaryDir m_root;
};

TEST_P(ProgramEndTest, RunsTheTrayQuitAndExitsCleanly) {
    const Ending ending = GetParam();
    m_program.start(QStringLiteral(TESSARYN_PROGRAM), {});
    ASSERT_TRUE(m_program.waitForStarted(60000));

    // The start's last step: the story of the desktop's links listens; and a
    // request of the start waits on the proxy.
    spinUntil([&] {
        return (dailyLog().contains(QStringLiteral("Log: storyReadInitialAppLinkAndListen")) &&
                m_silentProxy.hasPendingConnections()) ||
               m_program.state() == QProcess::NotRunning;
    });
    ASSERT_EQ(m_program.state(), QProcess::Running) << m_program.readAllStandardError().toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(m_program.processId()), ending.signalNumber), 0);
    spinUntil([&] { return m_program.state() == QProcess::NotRunning; });

    const QString errors = QString::fromLocal8Bit(m_program.readAllStandardError());
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(m_program.exitCode(), 0) << errors.toStdString();
    for (const char* report : {"Sanitizer", "runtime error:", "corrupted", "double free"})
        EXPECT_FALSE(errors.contains(QString::fromLatin1(report))) << errors.toStdString();

    // The signal's request, then the tray's Quit to its ordered end.
    const QString log = dailyLog();
    const qsizetype requested =
        log.indexOf(QStringLiteral("Log: AppQuit: requested by ") + QString::fromLatin1(ending.name) + u'\n');
    const qsizetype quit = log.indexOf(QStringLiteral("Log: AppQuit\n"), requested);
    const qsizetype ordered = log.indexOf(QStringLiteral("Log: AppQuit: ordered\n"), quit);
    EXPECT_GE(requested, 0) << log.toStdString();
    EXPECT_GT(quit, requested) << log.toStdString();
    EXPECT_GT(ordered, quit) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Log: AppQuit: time limit reached"))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndTest,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM}, Ending{"SIGINT", SIGINT}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
