/*
 * Passes addresses to serviceOpenUrl and turns a failure into a report, so a caller that awaits
 * either story gets no exception from the opening.
 */
#include "business_logic/stories/app_stories/open_url/OpenUrlStories.h"

#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <exception>

QCoro::Task<> storyOpenUrl(QString url) {
    try {
        serviceOpenUrl(url);
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("storyOpenUrl"));
    }
    co_return;
}

QCoro::Task<> storyOpenReleaseNotes() {
    try {
        // The build settings are read inside the try, so a failure there is reported too.
        serviceOpenUrl(DeploymentSettings::fromBuild().publicWebsiteOrigin +
                       QStringLiteral("/resources/release-notes/app"));
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("storyOpenReleaseNotes"));
    }
    co_return;
}
