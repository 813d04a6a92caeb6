// Browser detection and launch against fake browser programs in a temporary
// PATH.

#include "business_logic/platform_and_web_services/browsers/BrowserDetector.h"

#include "business_logic/business_state/exceptions/PlatformExceptions.h"

#include "support/AsyncTestSupport.h"
#include "support/CrashChild.h"
#include "support/RecordingErrorReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::runTask;

class BrowserDetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_bin.isValid());
        m_previousPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()));
    }
    void TearDown() override { qputenv("PATH", m_previousPath); }

    // A program of the temporary PATH running that shell body.
    void fakeProgram(const QString& name, const QByteArray& body) {
        QFile file(m_bin.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString pathOf(const QString& name) const { return m_bin.filePath(name); }

    ScopedRecordingReporter reporter;
    QTemporaryDir m_bin;
    QByteArray m_previousPath;
};

TEST_F(BrowserDetectorTest, BrowsersAreFoundInTableOrderThroughEitherCommand) {
    for (const char* name : {"tor-browser", "vivaldi.vivaldi-stable", "firefox", "google-chrome", "safari", "unknown"}) {
        fakeProgram(QString::fromLatin1(name), "exit 0");
    }
    const std::vector<BrowserApp> found = runTask(BrowserDetector::getInstalledBrowsers());
    EXPECT_EQ(found, (std::vector<BrowserApp>{BrowserApp::googlechrome, BrowserApp::firefox, BrowserApp::vivaldi,
                                              BrowserApp::tor}));
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral(
        "- getInstalledBrowsers [BrowserApp.googlechrome, BrowserApp.firefox, BrowserApp.vivaldi, BrowserApp.tor]")));
}

TEST_F(BrowserDetectorTest, TheLaunchFollowsTheExitCodeAndTheStandardError) {
    struct Case {
        const char* what;
        const char* program;
        QByteArray body;
        BrowserApp browser;
        std::optional<int> failureCode;  // none: opened
        QString failureText;
    };
    const std::vector<Case> cases{
        {"a browser that ends well", "firefox", "exit 0", BrowserApp::firefox, std::nullopt, {}},
        {"an exit code with a message", "firefox", "printf boom >&2; exit 3", BrowserApp::firefox, 3,
         QStringLiteral("boom")},
        {"an exit code without a message", "firefox", "exit 3", BrowserApp::firefox, std::nullopt, {}},
        {"a message quoting the link (a set-up link holds a key)", "firefox", "printf 'cannot open %s' \"$1\" >&2; exit 3",
         BrowserApp::firefox, 3, QStringLiteral("cannot open <link>")},
        {"only the second command of Vivaldi", "vivaldi.vivaldi-stable", "exit 0", BrowserApp::vivaldi, std::nullopt,
         {}},
        {"neither command", "nothing-of-brave", "exit 0", BrowserApp::brave, 127, {}},
        {"a first command that is not found (127)", "microsoft-edge", "exit 127", BrowserApp::edge, 127, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_bin.path()).removeRecursively();
        QDir().mkpath(m_bin.path());
        fakeProgram(QString::fromLatin1(c.program), c.body);
        try {
            runTask(BrowserDetector::desktopOpenOrThrow(c.browser, QStringLiteral("https://x.invalid/")));
            EXPECT_FALSE(c.failureCode.has_value());
        } catch (const CannotOpenBrowser& error) {
            ASSERT_TRUE(c.failureCode.has_value()) << error.text().toStdString();
            EXPECT_EQ(error.exitCode(), *c.failureCode);
            if (!c.failureText.isEmpty()) {
                EXPECT_EQ(error.standardError(), c.failureText);
            }
            EXPECT_TRUE(error.text().startsWith(QStringLiteral("CannotOpenBrowser ") + c.browser.displayName() +
                                                   QStringLiteral(", exitCode: ")));
        }
    }
}

TEST_F(BrowserDetectorTest, TheLinkReachesTheBrowserAsOneUnchangedArgument) {
    const QString out = m_bin.filePath(QStringLiteral("arguments"));
    fakeProgram(QStringLiteral("firefox"),
                "printf '%s\\n%s' \"$#\" \"$1\" > '" + QFile::encodeName(out) + "'");
    const QString link = QStringLiteral("https://x.invalid/a b?q='\"x\";$(touch pwned)&v=$HOME`id`");
    runTask(BrowserDetector::desktopOpenOrThrow(BrowserApp::firefox, link));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("1\n") + link);
    EXPECT_FALSE(QFile::exists(m_bin.filePath(QStringLiteral("pwned"))));
}

// The browser starts in a session of its own, so that it outlives this
// application (its end is only observed, never caused).
TEST_F(BrowserDetectorTest, TheBrowserRunsInItsOwnSession) {
    const QString out = m_bin.filePath(QStringLiteral("stat"));
    fakeProgram(QStringLiteral("firefox"), "/bin/cat /proc/$$/stat > '" + QFile::encodeName(out) + "'");
    runTask(BrowserDetector::desktopOpenOrThrow(BrowserApp::firefox, QStringLiteral("https://x.invalid/")));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stat = file.readAll();
    // Fields after the command's closing parenthesis: state, ppid, pgrp, session.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    ASSERT_GE(fields.size(), 4);
    const QByteArray pid = stat.left(stat.indexOf(' '));
    EXPECT_EQ(fields[3], pid) << "the browser leads its own session";
    EXPECT_NE(fields[3].toLongLong(), static_cast<long long>(::getsid(0)));
}

// A browser started by the application outlives it: the program that opened
// it ends normally while the launch still waits, and the browser keeps running.
TEST_F(BrowserDetectorTest, TheBrowserOutlivesTheProgramThatOpenedIt) {
    const QByteArray ready = QFile::encodeName(m_bin.filePath(QStringLiteral("ready")));
    const QByteArray hold = QFile::encodeName(m_bin.filePath(QStringLiteral("hold")));
    const QString pidFile = m_bin.filePath(QStringLiteral("pid"));
    ASSERT_EQ(::mkfifo(ready.constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(hold.constData(), 0600), 0);
    // Runs until the test ends it: blocked on a FIFO nobody writes.
    fakeProgram(QStringLiteral("firefox"), "echo $$ > '" + QFile::encodeName(pidFile) + "'; echo ready > '" + ready +
                                               "'; read line < '" + hold + "'");
    QTemporaryDir home;
    testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_PLATFORM), home.path(),
                                  QCoreApplication::applicationName(), QStringLiteral("http://127.0.0.1:9"),
                                  QStringLiteral("open-browser"), {QString::fromLocal8Bit(ready)});
    child.start();
    ASSERT_TRUE(child.waitForMarker(QStringLiteral("browser running")));
    child.waitForExit();
    EXPECT_FALSE(child.crashed());
    EXPECT_EQ(child.exitCode(), 0);

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t browser = static_cast<pid_t>(file.readAll().trimmed().toLongLong());
    ASSERT_GT(browser, 0);
    // Still there and not a zombie: it waits on its FIFO ('S').
    QFile stat(QStringLiteral("/proc/%1/stat").arg(browser));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly)) << "the browser ended with the program";
    const QByteArray fields = stat.readAll();
    const QByteArray stateField = fields.mid(fields.lastIndexOf(')') + 2, 1);
    ASSERT_EQ(stateField.size(), 1);
    const char state = stateField[0];
    EXPECT_NE(state, 'Z');
    EXPECT_NE(state, 'X');
    ::kill(browser, SIGKILL);
}

}  // namespace
