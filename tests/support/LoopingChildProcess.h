#pragma once

// The child side of the write-loop crash tests: a helper program that writes
// a file in a loop inside the test's application directory (XDG_DATA_HOME)
// and prints a line as each round starts, until the test kills it.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

// Starts `program` with `dataHome` as its XDG_DATA_HOME; its error output
// goes to the test's. False when it does not start.
inline bool startLoopingChild(QProcess& child, const QString& program, const QString& dataHome,
                              const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    return child.waitForStarted(120000);
}

// Reads the child's output until a line (trimmed) starts with `prefix`;
// false when it ended or stayed silent for `silenceMs` first.
inline bool waitForChildLine(QProcess& child, const QByteArray& prefix, int silenceMs = 60000) {
    while (true) {
        while (child.canReadLine()) {
            if (child.readLine().trimmed().startsWith(prefix)) return true;
        }
        if (!child.waitForReadyRead(silenceMs)) return false;
    }
}

}  // namespace testsupport
