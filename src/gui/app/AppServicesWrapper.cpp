/*
 * Creates, starts and stops the app services, and contains their failures. For each step a
 * registered factory takes precedence over the built-in service, and steps with neither are
 * skipped. Built-in services subscribe to observable state and launch stories through guard or
 * guardTask, so that a failing story reaches neither the notifier nor the event loop as an
 * exception.
 */
#include "gui/app/AppServicesWrapper.h"

#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/services/folder_tree/FolderTree.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/NotImplementedError.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Shared by all wrappers and indexed by step number minus one; an empty entry means the step's
// default.
std::array<AppServicesWrapper::Factory, AppServicesWrapper::kStepCount>& factories() {
    static std::array<AppServicesWrapper::Factory, AppServicesWrapper::kStepCount> value;
    return value;
}

class RootFolderNameService final : public AppService {
public:
    void start() override {
        setRootFolderName(QCoreApplication::translate("AppServicesWrapper", "Root folder"));
    }
};

class VaultClipboardPreferenceService final : public AppService {
public:
    explicit VaultClipboardPreferenceService(AppServicesWrapper& wrapper) : m_wrapper(wrapper) {}
    void start() override {
        read(currentVault().value());
        m_subscription = currentVault().subscribe([this](const std::optional<CurrentVault>& vault) { read(vault); });
    }
    // The subscribed lambda captures this, so it must be cut before the service is destroyed.
    void stop() override { m_subscription.unsubscribe(); }

private:
    void read(const std::optional<CurrentVault>& vault) {
        if (!vault) return;
        // Copied so that the call holds its own value and does not depend on the notifier's
        // reference.
        const CurrentVault current = *vault;
        fireAndForget(m_wrapper.guardTask("SecureClipboardPreferenceStories.useVaultClipboardPreference",
                                          [current] {
                                              return storyInterface<ShellServices>().useVaultClipboardPreference(current);
                                          }),
                      QString::fromLatin1(AppServicesWrapper::kReportContext));
    }
    AppServicesWrapper& m_wrapper;
    Subscription m_subscription;
};

class EmergencyMessageFetchService final : public AppService {
public:
    explicit EmergencyMessageFetchService(AppServicesWrapper& wrapper) : m_wrapper(wrapper) {}
    void start() override {
        follow(isAppVisibleNotifier().value());
        m_subscription = isAppVisibleNotifier().subscribe([this](const bool& visible) { follow(visible); });
    }
    void stop() override { m_subscription.unsubscribe(); }

private:
    // Launching returns a task, so it goes through guardTask and is not awaited; pausing is a
    // plain call and needs only guard.
    void follow(bool visible) {
        if (visible) {
            fireAndForget(
                m_wrapper.guardTask("EmergencyMessageStories.launchEmergencyMessagePeriodicFetch",
                                    [] { return storyInterface<ShellServices>().launchEmergencyMessagePeriodicFetch(); }),
                QString::fromLatin1(AppServicesWrapper::kReportContext));
        } else {
            m_wrapper.guard("EmergencyMessageStories.pauseEmergencyMessagePeriodicFetch",
                            [] { storyInterface<ShellServices>().pauseEmergencyMessagePeriodicFetch(); });
        }
    }
    AppServicesWrapper& m_wrapper;
    Subscription m_subscription;
};

std::unique_ptr<AppService> defaultService(AppServicesWrapper::Step step, AppServicesWrapper& wrapper) {
    switch (step) {
        case AppServicesWrapper::Step::rootFolderName:
            return std::make_unique<RootFolderNameService>();
        case AppServicesWrapper::Step::vaultClipboardPreference:
            return std::make_unique<VaultClipboardPreferenceService>(wrapper);
        case AppServicesWrapper::Step::emergencyMessageFetch:
            return std::make_unique<EmergencyMessageFetchService>(wrapper);
        // The remaining steps have no built-in service, and start() passes over a null one.
        default:
            return nullptr;
    }
}

}  // namespace

void AppServicesWrapper::setServiceFactory(Step step, Factory factory) {
    // Steps count from 1, slots from 0: emergencyMessageFetch is 7 and lands in slot 6. The table
    // is read in start(), so services already running are not replaced.
    factories()[static_cast<std::size_t>(step) - 1] = std::move(factory);
}

AppServicesWrapper::AppServicesWrapper(App& app, QObject* parent) : QObject(parent), m_app(app) {}

// Services may hold a reference to this wrapper, so they are stopped while its members still
// exist.
AppServicesWrapper::~AppServicesWrapper() { stop(); }

void AppServicesWrapper::start() {
    // A non-empty list means the services are running; a second call would otherwise subscribe and
    // launch everything twice.
    if (!m_services.empty()) return;
    for (int number = 1; number <= kStepCount; ++number) {
        const auto step = static_cast<Step>(number);
        const Factory& factory = factories()[static_cast<std::size_t>(number) - 1];
        // A factory that returns null switches its step off; the default is not tried instead.
        std::unique_ptr<AppService> service = factory ? factory(m_app) : defaultService(step, *this);
        if (!service) continue;
        AppService* started = service.get();
        // Stored before it is started, so a service whose start() fails partway is still stopped
        // later, and the raw pointer stays valid because the vector owns the object.
        m_services.push_back(std::move(service));
        guard(kReportContext, [started] { started->start(); });
    }
}

void AppServicesWrapper::stop() {
    while (!m_services.empty()) {
        // Taken from the back, so with no factories set, steps 1, 5 and 7 stop as 7, 5, 1. Each
        // service leaves the list before its stop() runs, so a nested stop() cannot reach it
        // twice.
        std::unique_ptr<AppService> service = std::move(m_services.back());
        m_services.pop_back();
        guard(kReportContext, [&service] { service->stop(); });
    }
}

void AppServicesWrapper::guard(const char* entry, const std::function<void()>& call) {
    try {
        call();
    } catch (const NotImplementedError& error) {
        const QString name = QString::fromLatin1(entry);
        // Repeats stay silent per entry name: a pause story not built yet logs once however often
        // the window is hidden. Start and stop calls all pass kReportContext, so they share one
        // line.
        if (m_notBuiltSaid.contains(name)) return;
        m_notBuiltSaid.insert(name);
        addLog(QString::fromUtf8(error.what()));
    } catch (...) {
        reportException(std::current_exception(), QString::fromLatin1(kReportContext));
    }
}

QCoro::Task<> AppServicesWrapper::guardTask(const char* entry, std::function<QCoro::Task<>()> call) {
    // The wrapper can be destroyed while the call is suspended, so it is reached through a
    // QPointer afterwards. The call is held by value in the coroutine frame, but entry is only a
    // pointer and must outlive the task, as string literals do.
    QPointer<AppServicesWrapper> self(this);
    std::exception_ptr failure;
    try {
        co_await call();
    } catch (...) {
        failure = std::current_exception();
    }
    // Rethrowing inside guard applies the same sorting as for direct calls. If the wrapper is
    // gone, the failure is dropped.
    if (failure && self) self->guard(entry, [failure] { std::rethrow_exception(failure); });
}
