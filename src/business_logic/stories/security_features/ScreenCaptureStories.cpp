/*
 * Keeps the wish for window protection in one process-wide value and, while it is true, awaits a
 * platform step that completes at once without effect.
 */
#include "business_logic/stories/security_features/ScreenCaptureStories.h"

#include "business_logic/services/foundation/ErrorReporter.h"

namespace {

// The platform's protection of the window: none on Linux.
QCoro::Task<> screenCaptureProtectWindow() { co_return; }

}  // namespace

ObservableValue<bool>& ScreenCaptureStories::preventScreenCaptureState() {
    // Built at the first call, so use during static initialisation elsewhere does not depend on
    // file order.
    static ObservableValue<bool> value(true, QStringLiteral("ScreenCaptureStories.preventScreenCaptureState"));
    return value;
}

QCoro::Task<> ScreenCaptureStories::maybeActivateScreenProtection() {
    const QString story = QStringLiteral("maybeActivateScreenProtection");
    addLog(story);
    try {
        if (preventScreenCaptureState().value()) {
            auto protecting = screenCaptureProtectWindow();
            co_await std::move(protecting);
        }
    } catch (...) {
        reportException(std::current_exception(), story);
    }
}
