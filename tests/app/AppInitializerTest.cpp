// The start of the program: the error set-up, and what happens to errors that
// escape a slot or a coroutine started without waiting.

#include "app/AppInitializer.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/app_version/AppFlavor.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <QObject>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Gives each test a process that looks freshly started. The proxy variables, the flavour and the
// registered reporter belong to the whole process, so SetUp clears what an earlier test or the
// shell left, and TearDown undoes what the test did. The base fixture is set up first and torn
// down last, because the log is read through it.
class AppInitializerTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        for (const char* name : kProxyVariables) {
            // The "was set" flag is kept apart because qgetenv gives an empty array both for an
            // unset variable and for one set to nothing; TearDown must tell the two apart.
            m_savedProxyVariables.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qunsetenv(name);
        }
        // The flavour can be fixed only once, so without this the next test's setUpErrors() would
        // end in a LateInitializationError.
        forgetAppFlavor();
    }

    void TearDown() override {
        // Reports still being written must end before their reporter is unregistered and the log's
        // directory is torn down.
        EXPECT_TRUE(waitForPendingErrorReports(std::chrono::seconds(20)));
        ServiceRegistry::instance().unregisterService<ErrorReporter>();
        ProxiedRequest::tearDownProxy();
        forgetAppFlavor();
        for (const SavedVariable& saved : m_savedProxyVariables) {
            if (saved.wasSet) qputenv(saved.name, saved.value);
            else qunsetenv(saved.name);
        }
        LocalFilesTestDirectory::TearDown();
    }

    // Settings of a build without a crash-report address.
    static HttpTransportSettings appTestSettings() {
        HttpTransportSettings settings;
        settings.deployment =
            DeploymentSettings{QStringLiteral("https://api.tessaryn.test"), QStringLiteral("tessaryn.test"), QString()};
        return settings;
    }

    void setUpErrors() {
        // The captured this lives in the closure and not in the coroutine's frame, so the closure
        // has to last until the coroutine ends; runTask sees to that by finishing it here.
        SentryErrorReporter::AppRunner runner = [this]() -> QCoro::Task<> {
            ++m_runnerRuns;
            co_return;
        };
        testsupport::runTask(AppInitializer::setupErrors(runner, appTestSettings()));
    }

    // The error lines ("❌ …") of the daily log.
    QStringList errorEntries() const {
        // Splits the log at the head of each entry, so that a stack stays with its message: "D -
        // 09:00:10.123 - ❌ x\n#0 …\n" gives "❌ x\n#0 …\n". The multi-line option lets ^ match at
        // each line's start.
        static const QRegularExpression head(QStringLiteral("^\\S+ - \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d - "),
                                             QRegularExpression::MultilineOption);
        QStringList entries = logText().split(head, Qt::SkipEmptyParts);
        for (QString& entry : entries) entry.chop(1);
        // Without the multi-line option ^ matches only the start of an entry, so a stack line
        // can't select one.
        return entries.filter(QRegularExpression(QStringLiteral("^❌")));
    }

    int m_runnerRuns = 0;

private:
    static constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"};
    struct SavedVariable {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<SavedVariable> m_savedProxyVariables;
};

TEST_F(AppInitializerTest, SetupErrorsFixesTheFlavourLogsTheProxyAndRunsTheRunner) {
    setUpErrors();
    EXPECT_EQ(m_runnerRuns, 1);
    EXPECT_EQ(appFlavor(), AppFlavor::prod);
    EXPECT_TRUE(std::dynamic_pointer_cast<SentryErrorReporter>(ServiceRegistry::instance().get<ErrorReporter>()));
    EXPECT_TRUE(logText().contains(QStringLiteral(" - NO PROXY\n"))) << logText().toStdString();

    // A second set-up fails on the flavour, before anything else.
    SentryErrorReporter::AppRunner runner = [this]() -> QCoro::Task<> {
        ++m_runnerRuns;
        co_return;
    };
    try {
        testsupport::runTask(AppInitializer::setupErrors(runner, appTestSettings()));
        ADD_FAILURE() << "no error";
    } catch (const LateInitializationError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("'appFlavor'"))) << e.what();
    }
    // Still 1: the second set-up threw before it reached the runner.
    EXPECT_EQ(m_runnerRuns, 1);
}

TEST_F(AppInitializerTest, SetupErrorsSaysWhenAProxyIsInForce) {
    // Set after SetUp has saved the outer value, so TearDown puts that one back.
    qputenv("https_proxy", "http://127.0.0.1:3128");
    setUpErrors();
    EXPECT_TRUE(logText().contains(QStringLiteral(" - WITH PROXY\n"))) << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("NO PROXY")));
}

TEST_F(AppInitializerTest, AnExceptionEscapingASlotIsOneFrameworkLineWithItsStack) {
    setUpErrors();
    QObject receiver;
    bool delivered = false;
    QTimer::singleShot(0, &receiver, [&delivered] {
        // Set before the throw, since nothing after it runs and spinUntil waits for this flag.
        delivered = true;
        throw std::runtime_error("slot failed");
    });
    testsupport::spinUntil([&] { return delivered; });
    testsupport::drainEvents();

    const QStringList entries = errorEntries();
    ASSERT_EQ(entries.size(), 1) << entries.join(u'|').toStdString();
    // The message is followed by at least two stack lines, each with an address of 16 hexadecimal
    // digits, and by nothing else.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^❌ FRAMEWORK ERROR: slot failed\n(#\\d+ 0x[0-9a-f]{16} in .+\n?){2,}$"))
                    .match(entries[0])
                    .hasMatch())
        << entries[0].toStdString();
    // The stack is where the event was delivered.
    EXPECT_TRUE(entries[0].contains(QStringLiteral("TessarynApplication::notify"))) << entries[0].toStdString();
}

TEST_F(AppInitializerTest, AnExceptionEscapingASlotIsReportedUnderTheToolkitContext) {
    ScopedRecordingReporter reporter;
    QObject receiver;
    bool delivered = false;
    QTimer::singleShot(0, &receiver, [&delivered] {
        delivered = true;
        throw ProServerNotFoundException();
    });
    testsupport::spinUntil([&] { return delivered; });
    testsupport::drainEvents();

    ASSERT_EQ(reporter->reports.size(), 1U);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("QtEventHandlerError"));
    EXPECT_EQ(reporter->reports[0].message, QStringLiteral("ProServerNotFoundException"));
}

TEST_F(AppInitializerTest, AnExceptionEndingAFireAndForgetCoroutineIsOneProgrammingLineWithAStack) {
    setUpErrors();
    // The gate holds the coroutine until fireAndForget has returned, so the exception ends work
    // that no caller awaits. The gate and the closure are locals that must outlast the coroutine,
    // which drainEvents lets finish.
    testsupport::Gate gate;
    auto work = [&gate]() -> QCoro::Task<> {
        co_await gate;
        throw ProServerNotFoundException();
    };
    fireAndForget(work(), QStringLiteral("AppInitializerTest.work"));
    gate.open();
    testsupport::drainEvents();

    const QStringList entries = errorEntries();
    ASSERT_EQ(entries.size(), 1) << entries.join(u'|').toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^❌ PROGRAMMING ERROR: ProServerNotFoundException\n(#\\d+ 0x[0-9a-f]{16} in .+\n?){2,}$"))
            .match(entries[0])
            .hasMatch())
        << entries[0].toStdString();
}

}  // namespace
