#include "gui/services/AppQuit.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/platform_and_web_services/api/HttpRequestsInFlight.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/App.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultUnlockStories.h"

#include <QApplication>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString kQuitContext = QStringLiteral("AppQuit");

struct AppQuitState {
    AppQuit::Pause pause;
    std::function<void()> quit;
    // The run under way: shared by its sequence and its deadline, whichever ends first quits.
    std::shared_ptr<bool> ended;
    // From kRequestsGrace after the request to the end of the program.
    std::optional<HttpRequestsCancellation> cancellation;
};

AppQuitState& quitState() {
    static AppQuitState value;
    return value;
}

// The pause of the run (no test pause): a timer that the end of the run cuts
// short. The deadline still waits when the ordered end is done, and a poll
// of the file writers when the deadline is reached: once the application has
// ended no timer fires any more, and a pause left waiting would keep its
// coroutines for ever. Kept as a named object of its coroutine (GCC 12 copies
// the bytes of a temporary of a co_await expression and destroys both).
class QuitTimerPause {
public:
    explicit QuitTimerPause(std::chrono::milliseconds duration) : m_duration(duration) {}
    QuitTimerPause(const QuitTimerPause&) = delete;
    QuitTimerPause& operator=(const QuitTimerPause&) = delete;
    ~QuitTimerPause() { forget(); }

    // Awaited through a small awaiter that points back to the pause.
    auto operator co_await() noexcept {
        struct Awaiter {
            QuitTimerPause* pause;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiting) { pause->start(waiting); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

    // Every pause still waiting completes now.
    static void wakeAll() {
        while (!waitingPauses().empty()) waitingPauses().back()->wake();
    }

private:
    static std::vector<QuitTimerPause*>& waitingPauses() {
        static std::vector<QuitTimerPause*> pauses;
        return pauses;
    }
    void start(std::coroutine_handle<> waiting) {
        m_waiting = waiting;
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { wake(); });
        waitingPauses().push_back(this);
        m_timer.start(m_duration);
    }
    void forget() { std::erase(waitingPauses(), this); }
    void wake() {
        forget();
        m_timer.stop();
        if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {})) waiting.resume();
    }

    std::chrono::milliseconds m_duration;
    QTimer m_timer;
    std::coroutine_handle<> m_waiting;
};

QCoro::Task<> quitPause(std::chrono::milliseconds duration) {
    if (quitState().pause) {
        QCoro::Task<> pausing = quitState().pause(duration);
        co_await std::move(pausing);
        co_return;
    }
    QuitTimerPause pausing(duration);
    co_await pausing;
}

void finishQuit(const std::shared_ptr<bool>& ended, const QString& how) {
    if (*ended || quitState().ended != ended) return;
    *ended = true;
    addLog(QStringLiteral("AppQuit: ") + how);
    // The other of the sequence, the deadline and the requests' grace ends here, before the application does.
    QuitTimerPause::wakeAll();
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
    QCoro::Task<> pausing = quitPause(AppQuit::kLimit);
    co_await std::move(pausing);
    finishQuit(ended, QStringLiteral("time limit reached"));
}

// The requests in flight get their grace; then no server is waited for any more.
QCoro::Task<> runRequestsGrace(std::shared_ptr<bool> ended) {
    QCoro::Task<> pausing = quitPause(AppQuit::kRequestsGrace);
    co_await std::move(pausing);
    if (*ended || quitState().ended != ended) co_return;
    if (HttpRequestInFlight::count() > 0) {
        addLog(QStringLiteral("AppQuit: requests still waiting for a server are cancelled (") +
               QString::number(HttpRequestInFlight::count()) + u')');
    }
    quitState().cancellation.emplace();
}

}  // namespace

void AppQuit::requestQuit() {
    if (quitState().ended) return;
    auto ended = std::make_shared<bool>(false);
    quitState().ended = ended;
    addLog(QStringLiteral("AppQuit"));
    // Nothing of the vaults stays on screen while the end runs.
    if (App* app = App::instance()) app->showQuitting();
    fireAndForget(runDeadline(ended), kQuitContext);
    fireAndForget(runRequestsGrace(ended), kQuitContext);
    fireAndForget(runSequence(ended), kQuitContext);
}

bool AppQuit::isQuitting() { return quitState().ended != nullptr; }

void AppQuit::setPauseForTests(Pause pause) { quitState().pause = std::move(pause); }

void AppQuit::setQuitForTests(std::function<void()> quit) { quitState().quit = std::move(quit); }

void AppQuit::resetForTests() {
    if (quitState().ended) *quitState().ended = true;
    quitState().ended.reset();
    quitState().cancellation.reset();
}
