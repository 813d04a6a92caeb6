// The Shamir recovery status of a Pro vault against the fake Pro server, with
// the engine's clock and timer replaced: one fetch, the 300-second refresh
// while a recovery waits (or the status is unknown), its end, and answers that
// arrive out of order.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryRequestsSummary.h"

#include "support/FakeProShamir.h"

#include <QPointer>

using namespace proenginetest;
using testsupport::FakeReply;

namespace {

class RecoveryStatusTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        engine->shamirClock = [this] {
            now = now.addMicroseconds(1000);
            return now;
        };
        engine->shamirRecoveryStatusTimerArm = [this](std::chrono::seconds period, std::function<void()> tick) {
            periods.push_back(period);
            this->tick = std::move(tick);
            auto handle = std::make_unique<QObject>();
            armed = handle.get();
            return handle;
        };
    }

    void TearDown() override {
        testsupport::drainEvents();
        shamir.reset();
        ProEngineTest::TearDown();
    }

    int reportsUnderRecompute() const {
        int count = 0;
        for (const auto& report : m_reporter->reports) count += report.context == u"recomputeShamirRecoveryStatus";
        return count;
    }

    template <class Kind>
    bool statusIs() const {
        const auto status = engine->shamirRecoveryStatus.value();
        return status && std::holds_alternative<Kind>(*status);
    }

    std::unique_ptr<testsupport::FakeProShamir> shamir;
    DateTimeValue now = DateTimeValue::fromMicroseconds(1'717'243'200'000'000, true);
    std::vector<std::chrono::seconds> periods;
    std::function<void()> tick;
    QPointer<QObject> armed;
    std::size_t statusChanges = 0;
};

}  // namespace

// An unreachable status: none, the failure flag, reported; polling goes on
// every 300 seconds while it stays so.
TEST_F(RecoveryStatusTest, AFailingFetchLeavesNoStatusAndKeepsPolling) {
    const auto watch = engine->shamirRecoveryStatusFetchFailed.subscribe([this](const bool&) { ++statusChanges; });
    const auto watchStatus = engine->shamirRecoveryStatus.subscribe([this](const auto&) { ++statusChanges; });
    pro->reply(QStringLiteral("get-shamir-recovery-status"), FakeReply::json(500, Json::object()));

    wait(engine->restartShamirRecoveryStatusPeriodicFetch());

    EXPECT_FALSE(engine->shamirRecoveryStatus.value());
    EXPECT_TRUE(engine->shamirRecoveryStatusFetchFailed.value());
    EXPECT_FALSE(engine->shamirRecoveryStatusFetchedAt.value());
    EXPECT_EQ(reportsUnderRecompute(), 1);
    EXPECT_EQ(periods, (std::vector<std::chrono::seconds>{std::chrono::seconds(300)}));

    for (int i = 0; i < 2; ++i) {
        const std::size_t before = pro->countOf(QStringLiteral("get-shamir-recovery-status"));
        tick();
        testsupport::spinUntil([&] { return reportsUnderRecompute() == 2 + i; });
        EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-recovery-status")), before + 1);
        EXPECT_TRUE(engine->shamirRecoveryStatusTimer);
    }
    // Once reachable again with a status that needs no polling, the next tick ends it.
    shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
    const std::size_t changes = statusChanges;
    tick();
    testsupport::spinUntil([&] { return statusIs<RecoveryNotStarted>(); });
    EXPECT_GT(statusChanges, changes);
    EXPECT_FALSE(engine->shamirRecoveryStatusFetchFailed.value());
    EXPECT_FALSE(engine->shamirRecoveryStatusTimer);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(armed.isNull());
}

// A waiting request polls; once ready, the tick that sees it cancels the
// timer; a later restart with a status that needs no polling arms none.
TEST_F(RecoveryStatusTest, MissingSharesPollsUntilReady) {
    shamir->state().recoveryStatus = QStringLiteral("pending");
    wait(engine->restartShamirRecoveryStatusPeriodicFetch());
    ASSERT_TRUE(statusIs<MissingShares>());
    EXPECT_FALSE(engine->shamirRecoveryStatusFetchFailed.value());
    ASSERT_TRUE(engine->shamirRecoveryStatusTimer);

    shamir->state().recoveryStatus = QStringLiteral("ready");
    shamir->state().openSharesForMe = Json::array({"opened-share"});
    tick();
    testsupport::spinUntil([&] { return statusIs<RecoveryReady>(); });
    testsupport::drainEvents();
    EXPECT_FALSE(engine->shamirRecoveryStatusTimer);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(armed.isNull());

    wait(engine->restartShamirRecoveryStatusPeriodicFetch());
    EXPECT_EQ(periods.size(), 1u);
    EXPECT_TRUE(m_reporter->reports.empty());
}

// Two restarts while polling: one timer, never restarted. Each successful
// fetch moves the fetch date and bumps the summary counter once.
TEST_F(RecoveryStatusTest, TwoRestartsOneTimerAndOneCounterBumpPerSuccess) {
    shamir->state().recoveryStatus = QStringLiteral("refused");
    const int64_t counterBefore = shamirRecoveryRequestsSummaryBuildCounterNotifier().value();

    wait(engine->restartShamirRecoveryStatusPeriodicFetch());
    QObject* const firstTimer = engine->shamirRecoveryStatusTimer.get();
    wait(engine->restartShamirRecoveryStatusPeriodicFetch());

    EXPECT_EQ(periods.size(), 1u);
    EXPECT_EQ(engine->shamirRecoveryStatusTimer.get(), firstTimer);
    ASSERT_TRUE(statusIs<MissingShares>());
    EXPECT_TRUE(std::get<MissingShares>(*engine->shamirRecoveryStatus.value()).isRefused);
    EXPECT_EQ(shamirRecoveryRequestsSummaryBuildCounterNotifier().value(), counterBefore + 2);
    EXPECT_EQ(engine->shamirRecoveryStatusFetchedAt.value(), now);

    // A failure moves neither the date nor the counter.
    pro->reply(QStringLiteral("get-shamir-recovery-status"), FakeReply::json(500, Json::object()));
    wait(engine->_recomputeShamirRecoveryStatus());
    EXPECT_EQ(shamirRecoveryRequestsSummaryBuildCounterNotifier().value(), counterBefore + 2);
    EXPECT_TRUE(engine->shamirRecoveryStatusFetchedAt.value().has_value());
}

// The answer of an older fetch that arrives after a newer one is dropped.
TEST_F(RecoveryStatusTest, ALateAnswerDoesNotOverwriteANewerOne) {
    wait(engine->_recomputeShamirRecoveryStatus());  // the device-only session, and a connection
    FakeReply slow = FakeReply::json(200, Json{{"status", "pending"}});
    slow.after(std::chrono::milliseconds(400));
    pro->replySequence(QStringLiteral("get-shamir-recovery-status"),
                       {slow, FakeReply::json(200, Json{{"status", "ready"}, {"openShares", Json::array()}})});

    bool olderDone = false;
    auto older = [&]() -> QCoro::Task<> {
        co_await engine->_recomputeShamirRecoveryStatus();
        olderDone = true;
    };
    auto olderTask = older();
    testsupport::spinUntil([&] { return pro->countOf(QStringLiteral("get-shamir-recovery-status")) == 2u; });
    wait(engine->_recomputeShamirRecoveryStatus());
    EXPECT_TRUE(statusIs<RecoveryReady>());
    EXPECT_FALSE(olderDone);

    testsupport::spinUntil([&] { return olderDone; });
    EXPECT_TRUE(statusIs<RecoveryReady>());
}

// A recovery ended on this device while a fetch was under way: the fetch's
// answer does not bring the old status back.
TEST_F(RecoveryStatusTest, AnEndedRecoveryIsNotOverwrittenByAFetchUnderWay) {
    FakeReply slow = FakeReply::json(200, Json{{"status", "pending"}});
    slow.after(std::chrono::milliseconds(200));
    pro->reply(QStringLiteral("get-shamir-recovery-status"), slow);
    bool done = false;
    auto fetch = [&]() -> QCoro::Task<> {
        co_await engine->_recomputeShamirRecoveryStatus();
        done = true;
    };
    auto fetching = fetch();
    testsupport::spinUntil([&] { return pro->countOf(QStringLiteral("get-shamir-recovery-status")) == 1u; });
    engine->setShamirRecoveryNotStarted();
    testsupport::spinUntil([&] { return done; });
    EXPECT_TRUE(statusIs<RecoveryNotStarted>());
    EXPECT_FALSE(engine->shamirRecoveryStatusFetchedAt.value());
    EXPECT_FALSE(engine->shamirRecoveryStatusFetchFailed.value());
}
