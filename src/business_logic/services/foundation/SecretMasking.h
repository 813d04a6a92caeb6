#pragma once

// Server bodies shown in log lines, exception texts and crash reports: the
// values of the keys that carry sessions, passwords, backups and codes are
// replaced by "***", then the text is cut to its first 500 characters.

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
