#include "business_logic/platform_and_web_services/error_reporter/TerminateHandler.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Not inlined into its noexcept caller, so that the compiler cannot see the
// throw; both exported, so that the stack trace can name them.
__attribute__((noinline)) void terminateHandlerTestThrow() { throw std::runtime_error("lost in a noexcept function"); }
__attribute__((noinline)) void terminateHandlerTestEscape() noexcept { terminateHandlerTestThrow(); }

namespace {

class TerminateHandlerTest : public localfilestest::LocalFilesTestDirectory {};

TEST_F(TerminateHandlerTest, WritesAFrameworkLineToTheLogBeforeAborting) {
    // The child process must write into this test's directory: fork without re-running the program.
    GTEST_FLAG_SET(death_test_style, "fast");
    LocalLogger::shared().write(QStringLiteral("before"));  // a buffered line is flushed with it
    EXPECT_DEATH(
        {
            TerminateHandler::install();
            terminateHandlerTestEscape();
        },
        "FRAMEWORK ERROR: lost in a noexcept function\n#0 0x");
    GTEST_FLAG_SET(death_test_style, "threadsafe");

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
