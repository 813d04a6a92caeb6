#pragma once

// Text that comes from outside (servers, other users, browser extensions,
// links, exception causes) goes to the screens through these two helpers and
// only into Qt::PlainText labels (never rich text, never a format string).
//
// externalDisplayText removes the control characters other than line breaks
// (U+0000-U+001F but "\n", U+007F-U+009F), the bidirectional embedding,
// override and isolate characters (U+202A-U+202E, U+2066-U+2069), so that a
// text can neither hide nor reorder what the screen shows around it.
// externalMnemonicSafeText does the same and doubles "&", for texts of
// buttons, menus and titles, where Qt would take "&x" as a shortcut.
// externalToolTip does the same for a tooltip, which Qt reads as rich text
// whenever it looks like markup: the text is escaped into a paragraph, so it
// shows as written.

#include <QString>

QString externalDisplayText(const QString& text);
QString externalMnemonicSafeText(const QString& text);
QString externalToolTip(const QString& text);
