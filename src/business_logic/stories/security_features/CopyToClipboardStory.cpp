/*
 * Puts a text on the clipboard and tells the caller the outcome through one of two callbacks,
 * either of which may be empty.
 */
#include "business_logic/stories/security_features/CopyToClipboardStory.h"

#include "business_logic/platform_and_web_services/platform/SecureClipboard.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/security_features/SecureClipboardPreferenceStories.h"

#include <exception>

QCoro::Task<> storyCopyToClipboard(std::optional<QString> text, bool isSensitive, std::function<void()> onError,
                                   std::function<void()> onSuccess) {
    if (!text) co_return;
    // Carries the outcome out of the try block: an exception from onSuccess is then neither
    // reported as a failed copy nor followed by onError.
    bool copied = false;
    try {
        SecureClipboard::set(*text, isSensitive, SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value());
        copied = true;
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("storyCopyToClipboard"));
    }
    if (copied) {
        if (onSuccess) onSuccess();
    } else if (onError) {
        onError();
    }
}
