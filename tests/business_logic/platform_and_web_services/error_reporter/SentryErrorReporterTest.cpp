// The error reporter against a local crash-report endpoint: the local log
// lines, the sending rule, the reporting flag, the events posted and what
// happens when the endpoint fails.

#include "business_logic/platform_and_web_services/error_reporter/SentryErrorReporter.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/InProcessProxiedHttpRequest.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/app_version/AppFlavor.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "support/FakeHttpServer.h"
#include "support/QtPrinters.h"
#include "support/TestCertificates.h"

#include <QFile>
#include <QFuture>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

using testsupport::FakeHttpServer;
using testsupport::FakeReply;

namespace {

constexpr std::chrono::seconds kReporterTestWait{20};
const QString kReporterEnvelopePath = QStringLiteral("/api/42/envelope/");
const QString kReporterStack = QStringLiteral("#0 0x0000000000001234 in matrixFrame() (tessaryn+0x1234)\n"
                                              "#1 0x0000000000005678 in main (tessaryn+0x5678)");

Json reporterTestParse(const QByteArray& bytes) { return parseJson(std::string_view(bytes.constData(), bytes.size())); }

class SentryErrorReporterTest : public httplayertest::HttpLayerTest {
protected:
    void SetUp() override {
        HttpLayerTest::SetUp();
        m_endpoint = std::make_unique<FakeHttpServer>();
        m_endpoint->reply("POST", kReporterEnvelopePath, FakeReply::json(200, Json{{"id", "accepted"}}));
        m_deployment = DeploymentSettings{QStringLiteral("https://api.tessaryn.test"), QStringLiteral("tessaryn.test"),
                                          QStringLiteral("http://publickey@127.0.0.1:") +
                                              QString::number(m_endpoint->port()) + QStringLiteral("/42")};
        HttpTransportSettings settings = settingsFor(m_deployment.personalServiceOrigin);
        settings.deployment = m_deployment;
        setUpLayer(settings);
        forgetAppFlavor();
        newLogEntries();
    }

    void TearDown() override {
        for (const auto& reporter : m_reporters) EXPECT_TRUE(reporter->waitForPendingReports(kReporterTestWait));
        ServiceRegistry::instance().unregisterService<ErrorReporter>();
        forgetAppFlavor();
        HttpLayerTest::TearDown();
    }

    std::shared_ptr<SentryErrorReporter> makeReporter(DeploymentSettings deployment) {
        auto visible = m_visible;
        auto reporter = std::make_shared<SentryErrorReporter>(std::move(deployment), [visible] { return *visible; });
        m_reporters.push_back(reporter);
        return reporter;
    }
    std::shared_ptr<SentryErrorReporter> makeReporter() { return makeReporter(m_deployment); }

    void initialize(const std::shared_ptr<SentryErrorReporter>& reporter, AppFlavor flavour = AppFlavor::prod) {
        bool ran = false;
        SentryErrorReporter::AppRunner runner = [&ran]() -> QCoro::Task<> {
            ran = true;
            co_return;
        };
        wait(reporter->initialize(flavour, runner, QStringLiteral("2.3.1"), QStringLiteral("linux")));
        EXPECT_TRUE(ran);
    }

    // The entries written to the daily log since the last call, line heads removed.
    QStringList newLogEntries() {
        const QString text = logText();
        const QString fresh = text.mid(m_logSeen);
        m_logSeen = text.size();
        static const QRegularExpression head(QStringLiteral("^\\S+ - \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d - "),
                                             QRegularExpression::MultilineOption);
        QStringList entries;
        qsizetype start = -1;
        QRegularExpressionMatchIterator it = head.globalMatch(fresh);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            if (start >= 0) entries << fresh.mid(start, match.capturedStart() - start).chopped(1);
            start = match.capturedEnd();
        }
        if (start >= 0) entries << fresh.mid(start).chopped(1);
        return entries;
    }

    // The events posted to the endpoint, each envelope checked on the way.
    std::vector<Json> postedEvents() const {
        std::vector<Json> events;
        for (const auto& request : m_endpoint->requestsTo(kReporterEnvelopePath)) {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.header("content-type"), "text/plain;charset=UTF-8");
            const QList<QByteArray> parts = request.body.split('\n');
            if (parts.size() != 4 || !parts[3].isEmpty()) {
                ADD_FAILURE() << "not an envelope of one event: " << request.body.toStdString();
                continue;
            }
            const Json header = reporterTestParse(parts[0]);
            const Json item = reporterTestParse(parts[1]);
            Json event = reporterTestParse(parts[2]);
            EXPECT_EQ(header.at("dsn"), Json(m_deployment.crashReportDsn.toStdString()));
            EXPECT_EQ(header.at("event_id"), event.at("event_id"));
            EXPECT_EQ(item.at("type"), "event");
            EXPECT_EQ(item.at("length"), static_cast<int64_t>(parts[2].size()));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                            .match(QString::fromStdString(event.at("event_id").get<std::string>()))
                            .hasMatch());
            events.push_back(std::move(event));
        }
        return events;
    }

    static QStringList breadcrumbMessages(const Json& event) {
        QStringList messages;
        for (const Json& crumb : event.at("breadcrumbs").at("values"))
            messages << QString::fromStdString(crumb.at("message").get<std::string>());
        return messages;
    }

    QString deviceIdentifier() const { return QString::fromLatin1(readBytes(QStringLiteral("uuid"))); }

    std::unique_ptr<FakeHttpServer> m_endpoint;
    DeploymentSettings m_deployment;
    std::shared_ptr<bool> m_visible = std::make_shared<bool>(true);
    std::vector<std::shared_ptr<SentryErrorReporter>> m_reporters;
    qsizetype m_logSeen = 0;
};

struct ReporterMatrixCase {
    const char* name;
    std::exception_ptr error;
    QString line;  // the local log entry
    bool sendable;
    const char* type;
};

std::vector<ReporterMatrixCase> reporterMatrixCases() {
    const ServerInternalErrorException inside(500, QStringLiteral("{\"error\":\"internal\"}"),
                                              QStringLiteral("https://api.tessaryn.test/api2/get-vault-events"));
    const ServerInternalErrorException outside(502, QStringLiteral("<html>bad gateway</html>"),
                                               QStringLiteral("https://vault.company.example/api2/sync"));
    const QString programming = QStringLiteral("❌ PROGRAMMING ERROR: ");
    const QString framework = QStringLiteral("❌ FRAMEWORK ERROR: ");
    return {
        {"user exception", std::make_exception_ptr(TimeOutAPIException()),
         QStringLiteral("❌ USER ERROR: TimeOutAPIException"), false, "TimeOutAPIException"},
        {"programming error", std::make_exception_ptr(ProServerNotFoundException()),
         programming + QStringLiteral("ProServerNotFoundException\n") + kReporterStack, true,
         "ProServerNotFoundException"},
        {"server failure of the service domain", std::make_exception_ptr(inside),
         programming + QString::fromUtf8(inside.what()) + u'\n' + kReporterStack, true,
         "ServerInternalErrorException"},
        {"server failure of another host", std::make_exception_ptr(outside),
         programming + QString::fromUtf8(outside.what()) + u'\n' + kReporterStack, false,
         "ServerInternalErrorException"},
        // Expected failures of the network: their one line, no stack trace.
        {"socket error", std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::connectionRefused)),
         framework + QStringLiteral("The server could not be reached: connection refused."), false,
         "ServerUnreachableError"},
        {"inactivity time-out", std::make_exception_ptr(InactivityTimeoutError()),
         framework + QStringLiteral("The server stopped answering (inactivity time-out)."), false,
         "InactivityTimeoutError"},
        {"TLS error", std::make_exception_ptr(TlsError(true)), framework + QStringLiteral("The server's certificate was refused."),
         false, "TlsError"},
        // A transport failure that is no ordinary network trouble keeps its trace.
        {"body not UTF-8", std::make_exception_ptr(BodyNotUtf8Error()),
         framework + QStringLiteral("The server's answer is not valid UTF-8.\n") + kReporterStack, true,
         "BodyNotUtf8Error"},
        {"foreign error", std::make_exception_ptr(std::runtime_error("disk went away")),
         framework + QStringLiteral("disk went away\n") + kReporterStack, true, "std::runtime_error"},
    };
}

TEST_F(SentryErrorReporterTest, ReportingMatrix) {
    const std::shared_ptr<SentryErrorReporter> off = makeReporter();

    initAppFlavor();
    bool reportingInsideRunner = false;
    ErrorReporterSetup setup;
    setup.deployment = m_deployment;
    setup.versionWithBuildNumber = QStringLiteral("2.3.1+245");
    auto visible = m_visible;
    setup.isAppVisible = [visible] { return *visible; };
    SentryErrorReporter::AppRunner runner = [&reportingInsideRunner]() -> QCoro::Task<> {
        const auto registered =
            std::dynamic_pointer_cast<SentryErrorReporter>(ServiceRegistry::instance().get<ErrorReporter>());
        reportingInsideRunner = registered && registered->isReporting();
        co_return;
    };
    wait(initializeErrorReporter(runner, setup));
    EXPECT_TRUE(reportingInsideRunner);
    const auto on = std::dynamic_pointer_cast<SentryErrorReporter>(ServiceRegistry::instance().get<ErrorReporter>());
    ASSERT_TRUE(on);
    m_reporters.push_back(on);
    EXPECT_TRUE(on->isReporting());
    EXPECT_FALSE(off->isReporting());

    addLog(QStringLiteral("matrix breadcrumb"));  // the registered reporter
    off->addLog(QStringLiteral("not a breadcrumb of the other reporter"));
    EXPECT_EQ(newLogEntries(), QStringList({QStringLiteral("Log: matrix breadcrumb"),
                                            QStringLiteral("Log: not a breadcrumb of the other reporter")}));

    int posts = 0;
    for (const bool reporting : {false, true}) {
        for (const bool inFront : {false, true}) {
            for (const ReporterMatrixCase& c : reporterMatrixCases()) {
                SCOPED_TRACE(std::string(c.name) + (reporting ? ", reporting" : ", not reporting") +
                             (inFront ? ", visible" : ", hidden"));
                *m_visible = inFront;
                m_endpoint->clearRecordedRequests();
                const std::shared_ptr<SentryErrorReporter>& reporter = reporting ? on : off;

                reporter->reportException(c.error, QStringLiteral("Matrix.story"), kReporterStack,
                                          QVariantMap{{QStringLiteral("trigger"), QStringLiteral("matrix")}});
                ASSERT_TRUE(reporter->waitForPendingReports(kReporterTestWait));

                EXPECT_EQ(newLogEntries(), QStringList{c.line});
                const std::vector<Json> events = postedEvents();
                const bool expectSent = reporting && inFront && c.sendable;
                ASSERT_EQ(events.size(), expectSent ? 1U : 0U);
                if (!expectSent) continue;
                ++posts;
                const Json& event = events[0];
                EXPECT_EQ(event.at("level"), "error");
                EXPECT_EQ(event.at("release"), "2.3.1");
                EXPECT_EQ(event.at("environment"), "linux-prod");
                EXPECT_EQ(event.at("user").at("id"), Json(deviceIdentifier().toStdString()));
                EXPECT_EQ(event.at("tags").at("storyName"), "Matrix.story");
                const Json& exception = event.at("exception").at("values").at(0);
                EXPECT_EQ(exception.at("type"), c.type);
                EXPECT_EQ(exception.at("value"),
                          Json(c.line.section(QStringLiteral(": "), 1).section(u'\n', 0, 0).toStdString()));
                const Json& frames = exception.at("stacktrace").at("frames");
                ASSERT_EQ(frames.size(), 2U);
                EXPECT_EQ(frames.at(1).at("function"), "matrixFrame()");  // innermost last
                EXPECT_EQ(frames.at(1).at("package"), "tessaryn");
                EXPECT_EQ(event.at("extra").at("trigger"), "matrix");
                EXPECT_EQ(breadcrumbMessages(event), QStringList{QStringLiteral("matrix breadcrumb")});
            }
        }
    }
    EXPECT_EQ(posts, 4);
    EXPECT_EQ(deviceIdentifier().size(), 36);
}

// A failure of the network is one line of the daily log: the line of the
// request that met it (for a refused certificate, the line that says what to
// check), however many steps report it afterwards, wrapped or not; a failure
// that no request told gets the reporter's line, once.
TEST_F(SentryErrorReporterTest, ANetworkFailureIsOneLineOfTheDailyLog) {
    const std::shared_ptr<SentryErrorReporter> reporter = makeReporter();
    initialize(reporter);
    const testsupport::TestCertificates& pki = testsupport::TestCertificates::shared();
    FakeHttpServer selfSigned(pki.selfSignedServerConfiguration());
    selfSigned.reply("POST", "/api2/x", FakeReply::jsonText(200, "{}"));
    QUrl closed;
    {
        QTcpServer listening;
        ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
        closed = QUrl(QStringLiteral("http://127.0.0.1:%1/api2/x").arg(listening.serverPort()));
    }
    const struct {
        const char* name;
        QUrl url;
        QString line;
    } cases[] = {
        {"no answer", closed,
         QStringLiteral("POST ") + closed.toString() + QStringLiteral(" -> error The server could not be reached: connection refused.")},
        {"a refused certificate", selfSigned.url(QStringLiteral("/api2/x")),
         InProcessProxiedHttpRequest::badCertificateLogLine(selfSigned.url(QStringLiteral("/api2/x")).toString())},
    };
    newLogEntries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::exception_ptr failure = failureOf(ProxiedRequest::postForJSON(c.url, Json::object()));
        reporter->reportException(failure, QStringLiteral("PersoSynchroMethods.launchDeviceSynchro"), {}, {});
        reporter->reportException(asTessarynException(failure), QStringLiteral("storyDeleteVault"), {}, {});
        EXPECT_EQ(newLogEntries(), QStringList{c.line});
    }
    const std::exception_ptr untold =
        std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::hostNotFound));
    reporter->reportException(untold, QStringLiteral("first"), {}, {});
    reporter->reportException(untold, QStringLiteral("second"), {}, {});
    EXPECT_EQ(newLogEntries(),
              QStringList{QStringLiteral("❌ FRAMEWORK ERROR: The server could not be reached: host not found.")});
}

TEST_F(SentryErrorReporterTest, AddLogBeforeTheStartWritesItsLineAndAddsNoBreadcrumb) {
    const auto reporter = makeReporter();
    reporter->addLog(QStringLiteral("before the start"));
    EXPECT_EQ(newLogEntries(), QStringList{QStringLiteral("Log: before the start")});

    initialize(reporter);
    reporter->addLog(QStringLiteral("after the start"));
    reporter->reportException(std::make_exception_ptr(std::logic_error("boom")), QStringLiteral("Story.step"), {}, {});
    ASSERT_TRUE(reporter->waitForPendingReports(kReporterTestWait));

    const std::vector<Json> events = postedEvents();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(breadcrumbMessages(events[0]), QStringList{QStringLiteral("after the start")});
    EXPECT_FALSE(events[0].contains("extra"));  // no hints given
}

TEST_F(SentryErrorReporterTest, BreadcrumbsKeepTheLatestHundredCutTo500Characters) {
    const auto reporter = makeReporter();
    initialize(reporter);
    for (int i = 0; i < 105; ++i) reporter->addLog(QStringLiteral("step %1").arg(i));
    reporter->addLog(QString(600, u'x'));
    newLogEntries();
    reporter->reportException(std::make_exception_ptr(std::runtime_error("late")), QStringLiteral("Story"), {}, {});
    ASSERT_TRUE(reporter->waitForPendingReports(kReporterTestWait));

    const std::vector<Json> events = postedEvents();
    ASSERT_EQ(events.size(), 1U);
    const QStringList messages = breadcrumbMessages(events[0]);
    ASSERT_EQ(messages.size(), SentryErrorReporter::kMaxBreadcrumbs);
    EXPECT_EQ(messages.first(), QStringLiteral("step 6"));
    EXPECT_EQ(messages.at(98), QStringLiteral("step 104"));
    EXPECT_EQ(messages.last(), QString(500, u'x'));
    // The local line keeps the whole text.
    const QStringList entries = newLogEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("❌ FRAMEWORK ERROR: late\n#0 0x")));
}

TEST_F(SentryErrorReporterTest, SendingRule) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool sent;
    };
    auto serverFailure = [](const char* url) {
        return std::make_exception_ptr(ServerInternalErrorException(503, QStringLiteral("down"), QString::fromUtf8(url)));
    };
    const Case cases[] = {
        {"user exception", std::make_exception_ptr(TimeOutAPIException()), false},
        {"programming error", std::make_exception_ptr(ProServerNotFoundException()), true},
        {"service host", serverFailure("https://api.tessaryn.test/api2/x"), true},
        {"the domain itself", serverFailure("https://tessaryn.test/api2/x"), true},
        {"upper-case host", serverFailure("https://API.Tessaryn.TEST/api2/x"), true},
        {"company server", serverFailure("https://vault.company.example/api2/x"), false},
        {"look-alike host", serverFailure("https://eviltessaryn.test/api2/x"), false},
        {"domain inside another name", serverFailure("https://tessaryn.test.example.com/x"), false},
        {"connection refused", std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::connectionRefused)), false},
        {"host not found", std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::hostNotFound)), false},
        {"connect time-out", std::make_exception_ptr(ConnectTimeoutError()), false},
        {"inactivity time-out", std::make_exception_ptr(InactivityTimeoutError()), false},
        {"TLS handshake", std::make_exception_ptr(TlsError(false)), false},
        {"HTTP protocol", std::make_exception_ptr(HttpProtocolError()), false},
        {"body not UTF-8", std::make_exception_ptr(BodyNotUtf8Error()), true},
        {"unsafe address", std::make_exception_ptr(UnsafeAddressError()), true},
        {"foreign error", std::make_exception_ptr(std::out_of_range("index")), true},
        {"not even an exception", std::make_exception_ptr(42), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SentryErrorReporter::shouldSend(c.error, QStringLiteral("tessaryn.test")), c.sent) << c.name;
    }
    // No service domain: no server failure is sent.
    EXPECT_FALSE(SentryErrorReporter::shouldSend(serverFailure("https://api.tessaryn.test/x"), QString()));
}

TEST_F(SentryErrorReporterTest, WithoutAUsableAddressNothingIsSent) {
    struct Case {
        const char* name;
        QString dsn;
        AppFlavor flavour;
        QStringList startLines;
    };
    const Case cases[] = {
        {"empty address", QString(), AppFlavor::prod, {}},
        {"address of spaces", QStringLiteral("   "), AppFlavor::prod, {}},
        {"malformed address", QStringLiteral("reports.example.com/42"), AppFlavor::prod,
         {QStringLiteral("Crash reports are off: the crash-report address cannot be read.")}},
        {"plain http elsewhere", QStringLiteral("http://key@reports.example.com/42"), AppFlavor::prod,
         {QStringLiteral("Crash reports are off: the crash-report address cannot be read.")}},
        {"development flavour", m_deployment.crashReportDsn, AppFlavor::dev, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeploymentSettings deployment = m_deployment;
        deployment.crashReportDsn = c.dsn;
        const auto reporter = makeReporter(deployment);
        initialize(reporter, c.flavour);
        EXPECT_FALSE(reporter->isReporting());
        EXPECT_EQ(newLogEntries(), c.startLines);

        reporter->addLog(QStringLiteral("still logged"));
        reporter->reportException(std::make_exception_ptr(ProServerNotFoundException()), QStringLiteral("Story"),
                                  kReporterStack, {});
        EXPECT_EQ(reporter->pendingReportCount(), 0);
        EXPECT_EQ(newLogEntries(), QStringList({QStringLiteral("Log: still logged"),
                                                QStringLiteral("❌ PROGRAMMING ERROR: ProServerNotFoundException\n") +
                                                    kReporterStack}));
    }
    testsupport::drainEvents();
    EXPECT_EQ(m_endpoint->requestCount(), 0U);
    EXPECT_FALSE(exists(QStringLiteral("uuid")));  // not even the device identifier was read
}

TEST_F(SentryErrorReporterTest, AReportThatCannotBeSentIsLoggedOnceAndNeverReported) {
    struct Case {
        const char* name;
        std::optional<FakeReply> reply;  // none: the endpoint is down
        QString line;  // the start of the line
    };
    const Case cases[] = {
        {"server error", FakeReply::status(500, "oops", "text/plain"),
         QStringLiteral("Crash report not sent: The crash-report service refused the report (status 500).")},
        {"refused", FakeReply::jsonText(400, R"({"detail":"bad envelope"})"),
         QStringLiteral("Crash report not sent: The crash-report service refused the report (status 400).")},
        {"rate limited", FakeReply::status(429, "", "text/plain"),
         QStringLiteral("Crash report not sent: The crash-report service refused the report (status 429).")},
        {"endpoint down", std::nullopt,
         QStringLiteral("Crash report not sent: The server could not be reached: connection ")},
    };
    const auto reporter = makeReporter();
    initialize(reporter);
    newLogEntries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) {
            m_endpoint->reply("POST", kReporterEnvelopePath, *c.reply);
        } else {
            m_endpoint.reset();
        }
        reporter->reportException(std::make_exception_ptr(std::runtime_error("first")), QStringLiteral("Story"),
                                  kReporterStack, {});
        ASSERT_TRUE(reporter->waitForPendingReports(kReporterTestWait));
        testsupport::drainEvents();
        const QStringList entries = newLogEntries();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0], QStringLiteral("❌ FRAMEWORK ERROR: first\n") + kReporterStack);
        // A closed keep-alive connection may show as closed rather than refused.
        EXPECT_TRUE(entries[1].startsWith(c.line)) << entries[1].toStdString();
        EXPECT_EQ(reporter->pendingReportCount(), 0);
        if (m_endpoint) {
            EXPECT_EQ(m_endpoint->requestsTo(kReporterEnvelopePath).size(), 1U);
            m_endpoint->clearRecordedRequests();
        }
    }
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(SentryErrorReporterTest, ReportExceptionNeverWaitsForTheNetwork) {
    m_endpoint->reply("POST", kReporterEnvelopePath, FakeReply::noAnswer());
    const auto reporter = makeReporter();
    initialize(reporter);

    reporter->reportException(std::make_exception_ptr(std::runtime_error("slow")), QStringLiteral("Story"), {}, {});
    // Returned before the request even left.
    EXPECT_EQ(m_endpoint->requestCount(), 0U);
    EXPECT_EQ(reporter->pendingReportCount(), 1);

    m_endpoint->waitForRequestCount(1);
    // The wait at exit is bounded.
    EXPECT_FALSE(reporter->waitForPendingReports(std::chrono::milliseconds(20)));
    EXPECT_EQ(reporter->pendingReportCount(), 1);

    m_endpoint.reset();  // the held connection closes
    EXPECT_TRUE(reporter->waitForPendingReports(kReporterTestWait));
    const QStringList entries = newLogEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[1].startsWith(QStringLiteral("Crash report not sent: "))) << entries[1].toStdString();
}

TEST_F(SentryErrorReporterTest, ReportsAndLinesFromWorkerThreads) {
    const auto reporter = makeReporter();
    initialize(reporter);
    newLogEntries();
    constexpr int kWorkers = 4;
    constexpr int kReportsPerWorker = 5;
    constexpr int kLinesPerWorker = 50;
    static_assert(kWorkers * kReportsPerWorker < SentryErrorReporter::kMaxPendingReports);

    std::vector<QFuture<void>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(QtConcurrent::run([reporter, w] {
            for (int i = 0; i < kLinesPerWorker; ++i) {
                reporter->addLog(QStringLiteral("worker %1 line %2").arg(w).arg(i));
                if (i % (kLinesPerWorker / kReportsPerWorker) == 0) {
                    reporter->reportException(std::make_exception_ptr(std::runtime_error("from a worker")),
                                              QStringLiteral("Worker.run"), {}, {});
                }
            }
        }));
    }
    for (QFuture<void>& worker : workers) worker.waitForFinished();
    ASSERT_TRUE(reporter->waitForPendingReports(kReporterTestWait));

    const QStringList entries = newLogEntries();
    EXPECT_EQ(entries.filter(QRegularExpression(QStringLiteral("^Log: worker \\d line \\d+$"))).size(),
              kWorkers * kLinesPerWorker);
    EXPECT_EQ(entries.filter(QRegularExpression(QStringLiteral("^❌ FRAMEWORK ERROR: from a worker\n#0 0x"))).size(),
              kWorkers * kReportsPerWorker);
    EXPECT_EQ(entries.size(), kWorkers * (kLinesPerWorker + kReportsPerWorker));
    const std::vector<Json> events = postedEvents();
    EXPECT_EQ(events.size(), static_cast<std::size_t>(kWorkers * kReportsPerWorker));
    for (const Json& event : events) EXPECT_LE(breadcrumbMessages(event).size(), SentryErrorReporter::kMaxBreadcrumbs);
}

TEST_F(SentryErrorReporterTest, StackTraceIsTheCallersTheExceptionsOrTheCurrentOne) {
    const auto reporter = makeReporter();
    reporter->reportException(std::make_exception_ptr(UnknownError(std::make_exception_ptr(std::runtime_error("x")),
                                                                   QStringLiteral("#0 0x0000000000000001 in own()"))),
                              QStringLiteral("Story"), {}, {});
    reporter->reportException(std::make_exception_ptr(std::runtime_error("no stack given")), QStringLiteral("Story"), {},
                              {});
    const QStringList entries = newLogEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], QStringLiteral("❌ PROGRAMMING ERROR: UnknownError: x\n#0 0x0000000000000001 in own()"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^❌ FRAMEWORK ERROR: no stack given\n(#\\d+ 0x[0-9a-f]{16} in .+\n?){2,}$"))
                    .match(entries[1])
                    .hasMatch())
        << entries[1].toStdString();
}

// The daily log while a server is down: each expected failure of the network
// is one line without a stack frame, whatever trace its caller gives; an
// unexpected error reported beside them keeps its trace.
TEST_F(SentryErrorReporterTest, AnExpectedNetworkFailureIsOneLineAndAnUnexpectedErrorKeepsItsTrace) {
    const auto reporter = makeReporter();
    // Each failure made anew for each report (one failure is one line: see
    // ANetworkFailureIsOneLineOfTheDailyLog).
    const std::function<std::exception_ptr()> expected[] = {
        [] { return std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::connectionRefused)); },
        [] { return std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::cancelled)); },
        [] { return std::make_exception_ptr(ConnectTimeoutError()); },
        [] { return std::make_exception_ptr(InactivityTimeoutError()); },
        [] { return std::make_exception_ptr(HttpProtocolError()); },
        // A story that hands the failure on wrapped (a Pro vault's unlock
        // warnings do) changes nothing: it is still the network.
        [] { return std::make_exception_ptr(UnknownError(std::make_exception_ptr(ConnectTimeoutError()))); },
        [] {
            return std::make_exception_ptr(UnknownError(
                std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::connectionRefused))));
        },
    };
    for (const auto& make : expected) {
        for (const QString& given : {QString(), kReporterStack}) {
            const std::exception_ptr error = make();
            reporter->reportException(error, QStringLiteral("PersoSynchroMethods.launchDeviceSynchro"), given, {});
            const QStringList entries = newLogEntries();
            ASSERT_EQ(entries.size(), 1);
            EXPECT_TRUE(entries[0].startsWith(QStringLiteral("❌ FRAMEWORK ERROR: The "))) << entries[0].toStdString();
            EXPECT_FALSE(entries[0].contains(u'\n')) << entries[0].toStdString();
            EXPECT_FALSE(entries[0].contains(QStringLiteral("#0 "))) << entries[0].toStdString();
            EXPECT_FALSE(SentryErrorReporter::needsStackTrace(error));
            EXPECT_FALSE(SentryErrorReporter::shouldSend(error, QStringLiteral("tessaryn.invalid")));
        }
    }

    reporter->reportException(std::make_exception_ptr(std::logic_error("index out of range")), QStringLiteral("Story"),
                              {}, {});
    const QStringList entries = newLogEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^❌ FRAMEWORK ERROR: index out of range\n(#\\d+ 0x[0-9a-f]{16} in .+\n?){2,}$"))
                    .match(entries[0])
                    .hasMatch())
        << entries[0].toStdString();
}

TEST_F(SentryErrorReporterTest, ALogThatCannotBeWrittenIsSaidOnceAndNeverThrows) {
    const auto reporter = makeReporter();
    // The data home is a plain file: there can be no application directory.
    QFile blocker(m_home.path() + QStringLiteral("/not-a-directory"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    blocker.close();
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));
    localfilestest::forgetLocalFilesState();

    testing::internal::CaptureStderr();
    reporter->addLog(QStringLiteral("one"));
    reporter->addLog(QStringLiteral("two"));
    reporter->reportException(std::make_exception_ptr(std::runtime_error("three")), QStringLiteral("Story"), {}, {});
    const std::string said = testing::internal::GetCapturedStderr();

    qputenv("XDG_DATA_HOME", previous);
    localfilestest::forgetLocalFilesState();
    EXPECT_EQ(QString::fromStdString(said).count(QStringLiteral("Tessaryn: the daily log cannot be written: ")), 1)
        << said;
}

}  // namespace
