#pragma once

// The child side of a crash test (see CrashChild.h): a crash-child program is
// a main() that hands its named scenarios to runCrashChild. Its arguments:
//
//     <application name> <server origin> <scenario> [scenario arguments...]
//
// It takes the application name (its application directory is then the test
// program's under the XDG_DATA_HOME the test gives), sets up the HTTP layer
// for the server origin as the personal service origin (no proxy, short
// time-outs), prints "MARK started", runs the scenario, prints
// "MARK done <exit code>" and ends with the scenario's exit code. A scenario
// that throws prints "MARK failed <error class>" and ends with code 3. Markers
// are written and flushed at once, so that the test may kill the child right
// after one.
//
// A program with other scenarios (one that opens a vault, say) links the
// layer it needs and this runner, and registers its scenarios the same way.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace crashchild {

struct Context {
    QString serverOrigin;
    QStringList arguments;  // the scenario's own
};

// A scenario: its exit code.
using Scenario = std::function<QCoro::Task<int>(Context)>;

// Prints "MARK <text>" on a line of its own and flushes it.
void marker(const QString& text);

// Runs the scenario named by the arguments; the process's exit code (2 for
// wrong arguments).
int runCrashChild(int argc, char** argv, std::map<QString, Scenario> scenarios);

}  // namespace crashchild
