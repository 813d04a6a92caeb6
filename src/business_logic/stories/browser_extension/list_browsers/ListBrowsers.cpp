/*
 * Holds the detected browsers in one observable list and refreshes it with an awaited detection
 * whose result replaces the list as a whole.
 */
#include "business_logic/stories/browser_extension/list_browsers/ListBrowsers.h"

#include "business_logic/platform_and_web_services/browsers/BrowserDetector.h"
#include "business_logic/services/foundation/ErrorReporter.h"

ObservableValue<std::vector<BrowserApp>>& availableBrowserListNotifier() {
    static ObservableValue<std::vector<BrowserApp>> list(std::vector<BrowserApp>{},
                                                         QStringLiteral("availableBrowserListNotifier"));
    return list;
}

QCoro::Task<> storyLoadAvailableBrowsers() {
    try {
        auto detecting = BrowserDetector::getInstalledBrowsers();
        std::vector<BrowserApp> found = co_await std::move(detecting);
        // Reached only after the detection has completed, so observers get a full result and an
        // exception skips the publication.
        availableBrowserListNotifier().setValue(std::move(found));
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("storyLoadBrowsers"));
    }
}
