// The status of the user's own Shamir recovery of a Pro vault, kept current
// while a request waits for its shares. The status call uses the device-only
// session, so this works whether the vault is locked or not.

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"

#include <QTimer>

#include <stdexcept>
#include <utility>

namespace {

std::unique_ptr<QObject> recoveryStatusQTimer(std::chrono::seconds period, std::function<void()> tick) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(period));
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(tick));
    timer->start();
    return timer;
}

// Stops the timer and lets the event loop delete it: the tick that cancels it
// may still be running inside the timer's own signal.
void cancelRecoveryStatusTimer(std::unique_ptr<QObject>& timer) {
    QObject* const released = timer.release();
    if (auto* qtimer = qobject_cast<QTimer*>(released)) qtimer->stop();
    released->deleteLater();
}

}  // namespace

bool ProVaultEngine::_shouldStartPeriodicFetch() const {
    const std::shared_ptr<const ShamirRecoveryStatus> status = shamirRecoveryStatus.value();
    return !status || std::holds_alternative<MissingShares>(*status);
}

void ProVaultEngine::setShamirRecoveryNotStarted() {
    m_shamirRecoveryFetchApplied = ++m_shamirRecoveryFetchesStarted;
    shamirRecoveryStatus.setValue(std::make_shared<const ShamirRecoveryStatus>(RecoveryNotStarted{}));
    shamirRecoveryStatusFetchFailed.setValue(false);
    shamirRecoveryStatusFetchedAt.setValue(std::nullopt);
}

QCoro::Task<> ProVaultEngine::_recomputeShamirRecoveryStatus() {
    const auto self = shared_from_this();
    addLog(QStringLiteral("_recomputeShamirRecoveryStatus"));
    const uint64_t sequence = ++m_shamirRecoveryFetchesStarted;
    const std::shared_ptr<TessarynProApi> api = m_proApi;

    std::optional<ShamirRecoveryStatus> fetched;
    std::exception_ptr failure;
    try {
        auto fetching = api->getShamirRecoveryStatus();
        fetched = co_await std::move(fetching);
    } catch (const std::logic_error&) {
        throw;  // an error of the program itself
    } catch (...) {
        failure = std::current_exception();
    }

    // A fetch started later already answered: this answer is older.
    if (sequence < m_shamirRecoveryFetchApplied) {
        if (failure) reportException(failure, QStringLiteral("recomputeShamirRecoveryStatus"));
        co_return;
    }
    m_shamirRecoveryFetchApplied = sequence;
    if (failure) {
        reportException(failure, QStringLiteral("recomputeShamirRecoveryStatus"));
        shamirRecoveryStatus.setValue(nullptr);
        shamirRecoveryStatusFetchFailed.setValue(true);
        co_return;
    }
    shamirRecoveryStatus.setValue(std::make_shared<const ShamirRecoveryStatus>(std::move(*fetched)));
    shamirRecoveryStatusFetchedAt.setValue(shamirClock());
    shamirRecoveryStatusFetchFailed.setValue(false);
}

QCoro::Task<> ProVaultEngine::restartShamirRecoveryStatusPeriodicFetch() {
    const auto self = shared_from_this();
    auto fetching = _recomputeShamirRecoveryStatus();
    co_await std::move(fetching);
    // An existing timer goes on as it is.
    if (!_shouldStartPeriodicFetch() || shamirRecoveryStatusTimer) co_return;
    const RepeatingTimerArm arm = shamirRecoveryStatusTimerArm ? shamirRecoveryStatusTimerArm : RepeatingTimerArm(recoveryStatusQTimer);
    // The timer belongs to this object: the tick never outlives it.
    shamirRecoveryStatusTimer = arm(kShamirRecoveryStatusPeriod, [this] {
        fireAndForget(runShamirRecoveryStatusTick(), QStringLiteral("recomputeShamirRecoveryStatus"));
    });
}

QCoro::Task<> ProVaultEngine::runShamirRecoveryStatusTick() {
    const auto self = shared_from_this();
    try {
        auto fetching = _recomputeShamirRecoveryStatus();
        co_await std::move(fetching);
    } catch (...) {
        reportCurrentException(QStringLiteral("recomputeShamirRecoveryStatus"));
    }
    if (!_shouldStartPeriodicFetch() && shamirRecoveryStatusTimer) cancelRecoveryStatusTimer(shamirRecoveryStatusTimer);
}
