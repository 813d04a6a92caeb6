/*
 * Sends a sensitive text to TessarynPlatform with a clearing delay of 45 seconds or zero, and any
 * other text straight to SystemClipboard, where useSecureClipboard has no effect.
 */
#include "business_logic/platform_and_web_services/platform/SecureClipboard.h"

#include "business_logic/platform_and_web_services/platform/SystemClipboard.h"
#include "tessaryn_core/TessarynPlatform.h"

void SecureClipboard::set(const QString& text, bool isSensitive, bool useSecureClipboard) {
    if (isSensitive) {
        TessarynPlatform::copySensitiveDataToClipboard(text, useSecureClipboard ? kClearingDelay
                                                                                : std::chrono::seconds::zero());
    } else {
        SystemClipboard::putPlainText(text);
    }
}
