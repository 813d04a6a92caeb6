#pragma once

// The app services, started in this order when App is built and stopped in
// the reverse order when it goes:
//
// 1. rootFolderName: sets the root folder's display name ("Root folder" /
//    "Dossier racine") for the folder trees;
// 2. systemTray, 3. browserUIEvents, 4. periodicAppVersionCheck, 6. appLinks:
//    filled by installAppServices (gui/services/AppUpdateDialog.h) before
//    App is built (the program does); nothing without it;
// 5. vaultClipboardPreference: reads the current vault's secure-clipboard
//    preference at start and again at every change of the current vault
//    (ShellServices::useVaultClipboardPreference; nothing without a current vault);
// 7. emergencyMessageFetch: follows isAppVisibleNotifier: at start a launch
//    when visible, else a pause; then a launch or a pause at each change.
//
// A service call that fails is reported under "AppServicesWrapper", except a
// story not built yet, which is one log line per entry.

#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class App;

class AppService {
public:
    virtual ~AppService() = default;
    virtual void start() = 0;
    virtual void stop() {}
};

class AppServicesWrapper : public QObject {
    Q_OBJECT

public:
    enum class Step {
        rootFolderName = 1,
        systemTray,
        browserUIEvents,
        periodicAppVersionCheck,
        vaultClipboardPreference,
        appLinks,
        emergencyMessageFetch,
    };
    static constexpr int kStepCount = 7;
    static constexpr const char* kReportContext = "AppServicesWrapper";

    using Factory = std::function<std::unique_ptr<AppService>(App& app)>;
    // The service of a step, for every App built afterwards (an empty factory: the step's default).
    static void setServiceFactory(Step step, Factory factory);

    explicit AppServicesWrapper(App& app, QObject* parent = nullptr);
    ~AppServicesWrapper() override;

    // Creates and starts every step's service, in order.
    void start();
    void stop();

    // Runs a service's call: a story not built yet is one log line per entry
    // name (for this wrapper); any other failure is reported under kReportContext.
    void guard(const char* entry, const std::function<void()>& call);
    // The same for a call that completes later.
    QCoro::Task<> guardTask(const char* entry, std::function<QCoro::Task<>()> call);

private:
    App& m_app;
    std::vector<std::unique_ptr<AppService>> m_services;
    QSet<QString> m_notBuiltSaid;
};
