/*
 * Drives the notifier that turns a request for a pairing code into loading, success or error
 * states, with the vault's answer scripted by the test. The fixture records the text of each state
 * it is told about, so a test can compare the whole sequence and not just the last value. Two
 * kinds of failure are kept apart: API and transport errors become an error state, while program
 * faults go to the awaiting caller, or to the error reporter when nobody awaits. The last test
 * looks for the code itself in texts, log lines and reports.
 */
#include "ScriptedOrchestrators.h"

#include "business_logic/business_state/devices/PairingCodeStateNotifier.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/services/foundation/StateError.h"
#include "support/RecordingErrorReporter.h"
#include "support/WaitForTask.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace scriptedtest;
using testsupport::waitForTask;

namespace {

// Three parts joined by hyphens, the form a success state gives the code; each part is unusual
// enough not to turn up in a text by chance.
const QString kDistinctivePairingCode = QStringLiteral("transfer9173-ZQW4XK-PLM8RV");

// Every message written through Qt's logging while it lives.
class PairingCodeLogCapture {
public:
    // Qt takes a plain function pointer without user data, so the lines have to be static;
    // clearing them here keeps an earlier capture's lines out.
    PairingCodeLogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&PairingCodeLogCapture::handle); }
    // Without this, messages of later tests would still be sent to this class.
    ~PairingCodeLogCapture() { qInstallMessageHandler(m_previous); }
    static const QStringList& lines() { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines.append(message); }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

class PairingCodeStateNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        perso = ScriptedPersoOrchestrator::make(2, QStringLiteral("Perso"));
        installVaults({perso}, {});
        notifier = PairingCodeStateNotifier::ready();
        // The ready state was set before this subscription and is not replayed, so the recorded
        // sequence starts with the first loading state.
        recording = notifier->subscribe([this](const PairingCodeState& state) { seen.append(pairingCodeStateText(state)); });
    }
    void TearDown() override { vaultlisttest::resetVaultListValues(); }

    ScopedRecordingReporter reporter;
    std::shared_ptr<ScriptedPersoOrchestrator> perso;
    std::shared_ptr<PairingCodeStateNotifier> notifier;
    QStringList seen;
    // Declared last and so destroyed first, ahead of the list its callback appends to.
    Subscription recording;
};

TEST_F(PairingCodeStateNotifierTest, AFailureShowsTheErrorAndPressingAgainGoesThroughLoading) {
    EXPECT_TRUE(std::holds_alternative<PairingCodeReady>(notifier->value()));
    // The notifier catches this error: the wait below ends normally, and the failure shows up as a
    // state and one report.
    perso->pairing.failure = std::make_exception_ptr(TimeOutAPIException());
    waitForTask(notifier->generateCode(2));
    ASSERT_TRUE(std::holds_alternative<PairingCodeError>(notifier->value()));
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("PairingCodeState.generateCode"));

    // Has to be cleared, since a scripted failure wins over a scripted answer.
    perso->pairing.failure = nullptr;
    perso->pairing.answer = PhysicalDataTransferDTO(QStringLiteral("t1"), QStringLiteral("AB"), QStringLiteral("CD"),
                                                    DateTimeValue::fromMilliseconds(0));
    waitForTask(notifier->generateCode(2));
    EXPECT_EQ(seen, (QStringList{"PairingCodeLoading", "PairingCodeError(exception: TimeOutAPIException)",
                                 "PairingCodeLoading", "PairingCodeSuccess(code: ***)"}));
    // The text form masks the code, so the real value is read from the field: "t1", "AB" and "CD"
    // give "t1-AB-CD".
    EXPECT_EQ(std::get<PairingCodeSuccess>(notifier->value()).code, QStringLiteral("t1-AB-CD"));
}

TEST_F(PairingCodeStateNotifierTest, ATransportFailureIsAnErrorState) {
    perso->pairing.failure = std::make_exception_ptr(ConnectTimeoutError());
    waitForTask(notifier->generateCode(2));
    EXPECT_TRUE(std::holds_alternative<PairingCodeError>(notifier->value()));
}

TEST_F(PairingCodeStateNotifierTest, AProgramFaultGoesToTheCallerOrTheReporter) {
    perso->pairing.failure = std::make_exception_ptr(std::logic_error("fault"));
    EXPECT_THROW(waitForTask(notifier->generateCode(2)), std::logic_error);
    // The fault left through the task before another state was set, so the last one stays.
    EXPECT_TRUE(std::holds_alternative<PairingCodeLoading>(notifier->value()));
    EXPECT_THROW(waitForTask(notifier->generateCode(9)), StateError);  // no such vault

    // Emptied so that the wait below can only be ended by a new report.
    reporter->reports.clear();
    // Gives the caller no task to await, so the fault, still scripted from above, can only surface
    // in the reporter.
    notifier->startGeneratingCode(2);
    testsupport::spinUntil([&] { return !reporter->reports.empty(); });
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("PairingCodeState.generateCode"));
}

TEST_F(PairingCodeStateNotifierTest, TheCodeNeverReachesATextFormALogLineOrAReport) {
    PairingCodeLogCapture log;
    // The parts are searched for one by one, so a text holding a mere fragment of the code fails
    // too.
    const QStringList parts = kDistinctivePairingCode.split(QLatin1Char('-'));
    perso->pairing.answer =
        PhysicalDataTransferDTO(parts[0], parts[1], parts[2], DateTimeValue::fromMilliseconds(0));
    waitForTask(notifier->generateCode(2));
    // Proves that the code was really produced; otherwise the search below could pass with nothing
    // to find.
    ASSERT_EQ(std::get<PairingCodeSuccess>(notifier->value()).code, kDistinctivePairingCode);
    // A failure after a success (and its report) must not carry the previous code either.
    perso->pairing.failure = std::make_exception_ptr(TimeOutAPIException());
    waitForTask(notifier->generateCode(2));

    QStringList texts = seen + log.lines() + reporter->logs;
    // The transfer object carries the three parts as well, so its own text form must hide them.
    texts.append(perso->pairing.answer.toString());
    for (const RecordingErrorReporter::Report& report : reporter->reports) {
        texts.append(report.context);
        texts.append(report.message);
        for (auto it = report.hints.begin(); it != report.hints.end(); ++it) texts.append(it.value().toString());
    }
    for (const QString& part : parts)
        for (const QString& text : texts) EXPECT_FALSE(text.contains(part)) << text.toStdString();
}

}  // namespace
