#pragma once

// The desktop's clipboard (not the X11 selection), for the platform services
// that copy: plain texts, and secrets marked for clipboard managers.
// Event-loop thread only. Every function raises ClipboardUnavailableException
// when the process has no graphical application (no clipboard at all).

#include <QString>

class QClipboard;

namespace SystemClipboard {

// MIME type and value that ask clipboard managers to keep a copy out of their
// history.
inline constexpr const char* kPasswordManagerHintMimeType = "x-kde-passwordManagerHint";
inline constexpr const char* kPasswordManagerHintSecret = "secret";

QClipboard& clipboard();

// Replaces the clipboard's content by text as plain text.
void putPlainText(const QString& text);

// Replaces the clipboard's content by text as plain text, with the hint
// "x-kde-passwordManagerHint" = "secret".
void putSecret(const QString& text);

// The clipboard's plain text ("" when it holds none).
QString currentText();

}  // namespace SystemClipboard
