#include "business_logic/platform_and_web_services/error_reporter/TerminateHandler.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>

#include <stdexcept>

// Not inlined into its noexcept caller, so that the compiler cannot see the
// throw; both exported, so that the stack trace can name them.
__attribute__((noinline)) void terminateHandlerTestThrow() { throw std::runtime_error("lost in a noexcept function"); }
__attribute__((noinline)) void terminateHandlerTestEscape() noexcept { terminateHandlerTestThrow(); }

namespace {

class TerminateHandlerTest : public localfilestest::LocalFilesTestDirectory {};

TEST_F(TerminateHandlerTest, WritesAFrameworkLineToTheLogBeforeAborting) {
    // The child re-runs the program (a plain fork could inherit a lock held by
    // another thread and hang): it is pointed at this test's directory, drops
    // the one its own run of the fixture made, and buffers a line that the
    // handler must flush. (The child runs this test from its start too: the
    // parent's directory is kept.)
    if (!qEnvironmentVariableIsSet("TESSARYN_TERMINATE_TEST_HOME")) {
        qputenv("TESSARYN_TERMINATE_TEST_HOME", qgetenv("XDG_DATA_HOME"));
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QDir(qEnvironmentVariable("XDG_DATA_HOME")).removeRecursively();
            qputenv("XDG_DATA_HOME", qgetenv("TESSARYN_TERMINATE_TEST_HOME"));
            localfilestest::forgetLocalFilesState();
            LocalLogger::shared().write(QStringLiteral("before"));
            TerminateHandler::install();
            terminateHandlerTestEscape();
        },
        "FRAMEWORK ERROR: lost in a noexcept function\n#0 0x");
    qunsetenv("TESSARYN_TERMINATE_TEST_HOME");

    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral(" - before\n"))) << log.toStdString();
    const qsizetype at = log.indexOf(QStringLiteral(" - ❌ FRAMEWORK ERROR: lost in a noexcept function\n#0 0x"));
    ASSERT_GE(at, 0) << log.toStdString();
    // The stack is the one where the exception stopped.
    EXPECT_TRUE(log.mid(at).contains(QStringLiteral(" in terminateHandlerTest"))) << log.toStdString();
}

TEST_F(TerminateHandlerTest, LineWithoutAnActiveException) {
    EXPECT_EQ(TerminateHandler::lineFor(nullptr, QStringLiteral("#0 0x0000000000000001 in f()")),
              QStringLiteral("❌ FRAMEWORK ERROR: the program was ended without an active exception\n"
                             "#0 0x0000000000000001 in f()"));
}

}  // namespace
