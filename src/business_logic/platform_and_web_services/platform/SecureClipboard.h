#pragma once

// Copying a text to the clipboard. A sensitive text (password, code, card
// number) goes through the platform, which marks it for clipboard managers and,
// with the secure clipboard on, empties the clipboard 45 seconds later if it
// still holds that text. Any other text goes to the clipboard as it is.
// Event-loop thread; a clipboard failure reaches the caller.

#include <QString>

#include <chrono>

class SecureClipboard {
public:
    static constexpr std::chrono::seconds kClearingDelay{45};

    static void set(const QString& text, bool isSensitive, bool useSecureClipboard);
};
