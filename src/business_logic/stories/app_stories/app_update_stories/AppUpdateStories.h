#pragma once

// The update check: which application versions the personal server
// advertises, on a period the server chooses, and whether the installed one
// must or may be updated. Started by the application shell once its root
// screen is shown (stopCheckingForAppUpdates when it goes).

#include "business_logic/external_models/app_version_informations_dto/AppVersionInformationsDto.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Gives the version informations; a replaceable service of the registry.
class FetchAppVersionInformations {
public:
    virtual ~FetchAppVersionInformations() = default;
    virtual QCoro::Task<AppVersionInformationsDto> fetch() = 0;
};

// "get-app-versions" through the registered personal server client.
class FetchAppVersionInformationsReal final : public FetchAppVersionInformations {
public:
    QCoro::Task<AppVersionInformationsDto> fetch() override;
};

// What the update callback is told.
struct AppUpdateOffer {
    QString currentVersion;
    QString expectedVersion;
    bool isBlocking = false;
    bool operator==(const AppUpdateOffer&) const = default;
};

class AppUpdateStories {
public:
    using OnUpdate = std::function<void(const AppUpdateOffer&)>;

    // The period when the server gives none (or one refused).
    static constexpr std::chrono::seconds kDefaultCheckPeriod{360 * 60};

    // The registry's fetcher; FetchAppVersionInformationsReal registered on first use.
    static std::shared_ptr<FetchAppVersionInformations> appVersionInformationsFetcher();

    // Logs "checkForAdvertizedAppUpdates". Nothing more (no request, no
    // timer; a running one keeps running) when a Pro vault's configuration
    // sets preventUpdatePopup. Otherwise: the informations fetched (any
    // failure, creating the fetcher included, gives the defaults silently);
    // the periodic check armed again (one timer, replaced) with the period of
    // the answer (serverIntervalToPeriod, default 360 minutes), each tick
    // checking again with the same callback; then, when the platform's entry
    // of mostRecentVersionByPlatform names a version above the current one
    // (cached version without suffix), onUpdate with the current version and,
    // when the current version is below minimumAllowedAppVersion, that
    // minimum and isBlocking, else the most recent and not blocking. Any other
    // failure (a malformed version) is reported under "checkForAppUpdates";
    // the timer stays.
    static QCoro::Task<> checkForAdvertizedAppUpdates(OnUpdate onUpdate);

    // Cancels the periodic check, if any.
    static void stopCheckingForAppUpdates();
    // Whether a periodic check is armed.
    static bool isCheckingForAppUpdates();

    // Logs "doUpdate"; with the loader shown, opens the Linux download page
    // (public website origin + "/fr/downloads/linux") in the browser; a
    // failure is reported under "doUpdate"; the loader is hidden in every case.
    static QCoro::Task<> doUpdate();
};
