/*
 * Runs one preference write as a story: a failed write goes to the error reporter, so the awaiting
 * caller completes normally and gets no sign of it.
 */
#include "business_logic/stories/security_features/JailbreakWarningStories.h"

#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <exception>

QCoro::Task<> storyDeactivateJailbreakWarning() {
    const QString story = QStringLiteral("storyDeactivateJailbreakWarning");
    addLog(story);
    try {
        co_await JailbreakWarningPersistor::stopShowingJailbreakWarning();
    } catch (...) {
        reportException(std::current_exception(), story);
    }
}
