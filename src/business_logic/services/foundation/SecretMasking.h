#pragma once

// Server bodies shown in log lines, exception texts and crash reports: the
// values of the keys that carry sessions, passwords, backups and codes are
// replaced by "***", then the text is cut to its first 500 characters.
//
// An answer may also quote what it was sent outside any JSON key (a plain
// text or HTML error page, a reason phrase): the secret values of the request
// it answers (secretValuesOf) are then masked wherever they show in it
// (maskEchoedValues), before the answer's text goes anywhere.

#include "business_logic/services/foundation/Json.h"

#include <QString>
#include <QStringList>

namespace secret_masking {
inline constexpr qsizetype kMaxShownBodyLength = 500;
}

// The keys whose values never appear in a shown body.
const QStringList& secretBodyKeys();

// body with the value of every member named by secretBodyKeys() replaced by
// "***" (a text value keeps its quotes; any other value becomes "***" in
// quotes). Works on any text: JSON, JSON cut short, or not JSON at all; a
// member is found wherever a quoted key is followed by ":". A value left
// unfinished at the end of the text is masked to the end.
QString maskSecretValues(const QString& body);

// maskSecretValues(body) cut to kMaxShownBodyLength characters.
QString shownServerBody(const QString& body);

// The texts of a request body that no text made from its answer may show:
// every text under a member named by secretBodyKeys(), at any depth (every
// text inside an object or array value of such a member too). Empty texts are
// left out (there is nothing to mask); a one-character text is kept, even
// though masking it may mask that character elsewhere in the answer.
QStringList secretValuesOf(const Json& body);

// text with every place that shows one of values replaced by "***" (places
// that overlap or touch become one "***"). A value is
// found as it is and in the forms a server echoes what it received in: with
// JSON string escapes ("\"", "\\", "\/", "\n", "\u00e9", hexadecimal of
// either case), percent-encoded (its UTF-8 bytes, hexadecimal of either case,
// "+" for a space), with HTML character references ("&lt;", "&gt;", "&amp;",
// "&quot;", "&apos;", decimal and hexadecimal), and a JSON text quoted in an
// HTML page (both). Empty values are skipped.
QString maskEchoedValues(const QString& text, const QStringList& values);
