/*
 * Launches a child program, sorts its standard output into markers and other lines, and follows it
 * to its end. The constructor prepares the arguments, environment and output connection, and
 * start() launches. While the event loop runs, output passes through m_pending into m_markers or
 * m_other. The waiting methods spin that loop, then read once more for output left when the child
 * ended.
 */
#include "support/CrashChild.h"

#include "support/AsyncTestSupport.h"

#include <QProcessEnvironment>

#include <stdexcept>

namespace testsupport {

CrashChild::CrashChild(QString program, QString dataHome, QString applicationName, QString serverOrigin,
                       QString scenario, QStringList arguments)
    : m_program(std::move(program)) {
    m_arguments << applicationName << serverOrigin << scenario << arguments;
    // Starts from the test's own environment, so the child keeps variables such as PATH and only
    // its data directory differs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
}

CrashChild::~CrashChild() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(120000);
    }
}

void CrashChild::start() {
    m_process.start(m_program, m_arguments);
    if (!m_process.waitForStarted(120000)) throw std::runtime_error("the crash child did not start");
}

void CrashChild::readOutput() {
    m_pending += m_process.readAllStandardOutput();
    qsizetype end = 0;
    // Only whole lines are taken: "MARK uplo" stays pending until "ading\n" arrives, then gives
    // the marker "uploading".
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.first(end));
        m_pending.remove(0, end + 1);
        if (line.startsWith(QStringLiteral("MARK "))) m_markers.append(line.mid(5));
        else m_other.append(line);
    }
}

bool CrashChild::waitForMarker(const QString& marker) {
    spinUntil([this, &marker] { return m_markers.contains(marker) || m_process.state() == QProcess::NotRunning; });
    readOutput();
    return m_markers.contains(marker);
}

void CrashChild::kill() {
    // Does not wait: running() can stay true until the event loop notices the end, hence
    // waitForExit() before checking crashed().
    if (m_process.state() != QProcess::NotRunning) m_process.kill();
}

void CrashChild::waitForExit() {
    spinUntil([this] { return m_process.state() == QProcess::NotRunning; });
    readOutput();
}

bool CrashChild::running() const { return m_process.state() != QProcess::NotRunning; }

bool CrashChild::crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }

int CrashChild::exitCode() const { return m_process.exitCode(); }

}  // namespace testsupport
