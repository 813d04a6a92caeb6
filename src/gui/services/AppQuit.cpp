#include "gui/services/AppQuit.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultUnlockStories.h"

#include <QApplication>
#include <QCoroTimer>

#include <memory>

namespace {

const QString kQuitContext = QStringLiteral("AppQuit");

struct AppQuitState {
    AppQuit::Pause pause;
    std::function<void()> quit;
    // The run under way: shared by its sequence and its deadline, whichever ends first quits.
    std::shared_ptr<bool> ended;
};

AppQuitState& quitState() {
    static AppQuitState value;
    return value;
}

QCoro::Task<> quitPause(std::chrono::milliseconds duration) {
    if (quitState().pause) {
        QCoro::Task<> pausing = quitState().pause(duration);
        co_await std::move(pausing);
        co_return;
    }
    co_await QCoro::sleepFor(duration);
}

void finishQuit(const std::shared_ptr<bool>& ended, const QString& how) {
    if (*ended || quitState().ended != ended) return;
    *ended = true;
    addLog(QStringLiteral("AppQuit: ") + how);
    if (quitState().quit) quitState().quit();
    else QApplication::quit();
}

QCoro::Task<> runSequence(std::shared_ptr<bool> ended) {
    try {
        showLoader();
        QCoro::Task<> locking = storyInterface<VaultUnlockStories>().lockAll();
        co_await std::move(locking);
        if (*ended) co_return;
        QCoro::Task<> passing = storyInterface<ShellServices>().passSyncLock();
        co_await std::move(passing);
        while (!*ended && !storyInterface<ShellServices>().vaultFileWritesEnded()) {
            QCoro::Task<> pausing = quitPause(AppQuit::kWritesPollInterval);
            co_await std::move(pausing);
        }
    } catch (...) {
        // The end goes on: a failure here must never keep the application running.
        reportCurrentException(kQuitContext);
    }
    finishQuit(ended, QStringLiteral("ordered"));
}

QCoro::Task<> runDeadline(std::shared_ptr<bool> ended) {
    QCoro::Task<> pausing = quitPause(std::chrono::duration_cast<std::chrono::milliseconds>(AppQuit::kLimit));
    co_await std::move(pausing);
    finishQuit(ended, QStringLiteral("time limit reached"));
}

}  // namespace

void AppQuit::requestQuit() {
    if (quitState().ended) return;
    auto ended = std::make_shared<bool>(false);
    quitState().ended = ended;
    addLog(QStringLiteral("AppQuit"));
    fireAndForget(runDeadline(ended), kQuitContext);
    fireAndForget(runSequence(ended), kQuitContext);
}

bool AppQuit::isQuitting() { return quitState().ended != nullptr; }

void AppQuit::setPauseForTests(Pause pause) { quitState().pause = std::move(pause); }

void AppQuit::setQuitForTests(std::function<void()> quit) { quitState().quit = std::move(quit); }

void AppQuit::resetForTests() {
    if (quitState().ended) *quitState().ended = true;
    quitState().ended.reset();
}
