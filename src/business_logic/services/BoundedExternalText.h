#pragma once

// Texts that come from partners and servers and are shown to users. They are
// plain text: never read as markup (screens show them with Qt::PlainText), and
// a hostile peer must not fill a dialog with megabytes or control characters.

#include <QString>

inline constexpr qsizetype kMaxBoundedExternalTextLength = 500;

// The text with every control character (C0, DEL, C1, and the bidirectional
// embedding, override and isolate marks) replaced by a blank, cut to at most
// maxLength UTF-16 code units (never inside a surrogate pair) followed by "…"
// when it was longer.
// The screens' multi-line form, which keeps line breaks and never shortens, is
// externalDisplayText (gui/l10n/ExternalText.h).
QString boundedExternalText(const QString& text, qsizetype maxLength = kMaxBoundedExternalTextLength);
