#pragma once

// The test side of a crash test: a child process (a crash-child program, see
// CrashChildRunner.h) started with its own application directory
// (XDG_DATA_HOME) and a server address, which runs one named scenario and
// prints markers ("MARK <text>" lines). The test kills it (SIGKILL) when it
// printed a marker, or when a fake server sees a given request, then checks
// what the child left behind.
//
//     FakePersonalServer fake;
//     CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_PLATFORM), home.path(), appName, fake.origin(),
//                      QStringLiteral("upload-events"), {QStringLiteral("3")});
//     fake.whenApplied(QStringLiteral("update-perso-vault-events"), [&](const Json&) { child.kill(); });
//     child.start();
//     child.waitForExit();                    // runs the event loop: the fake answers meanwhile
//     EXPECT_TRUE(child.crashed());
//
// Everything waits by running the event loop (never blocking it), so that a
// fake server of the test keeps answering the child; the usual watchdog
// (AsyncTestSupport.h) ends a test whose child hangs.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class CrashChild {
public:
    // program: the crash-child executable; dataHome: its XDG_DATA_HOME;
    // applicationName: the application name it takes (the same as the test
    // program's, for both to use one application directory).
    CrashChild(QString program, QString dataHome, QString applicationName, QString serverOrigin, QString scenario,
               QStringList arguments = {});
    // Kills the child if it still runs.
    ~CrashChild();
    CrashChild(const CrashChild&) = delete;
    CrashChild& operator=(const CrashChild&) = delete;

    // Starts the child (std::runtime_error when it cannot start).
    void start();
    // Runs the event loop until the child printed the marker (true) or ended first (false).
    bool waitForMarker(const QString& marker);
    // SIGKILL at once (also from inside a fake server's handler).
    void kill();
    // Runs the event loop until the child ended.
    void waitForExit();

    bool running() const;
    // Whether it ended by a signal (killed, or crashed on its own).
    bool crashed() const;
    // Its exit code when it ended normally.
    int exitCode() const;
    // The markers printed so far, in order (without "MARK ").
    const QStringList& markers() const { return m_markers; }
    // Lines it printed that are not markers.
    const QStringList& otherOutput() const { return m_other; }

private:
    void readOutput();

    QProcess m_process;
    QString m_program;
    QStringList m_arguments;
    QByteArray m_pending;
    QStringList m_markers;
    QStringList m_other;
};

}  // namespace testsupport
