#pragma once

// Addresses that carry HTTP Basic credentials ("https://login:password@host/…").
// The result holds the password in clear: hand it to the caller only, never
// to a log line or a report.

#include <QString>
#include <QUrl>

// uri's scheme, host, port (dropped when it is the scheme's default) and path
// (a path of only "/" becomes empty), with login ":" password as user
// information, each encoded as a URI component (letters, digits and
// - _ . ! ~ * ' ( ) stay, everything else is percent-encoded as UTF-8, ":"
// and "@" included). The query and the fragment are dropped.
QUrl buildHttpBasicUrl(const QUrl& uri, const QString& login, const QString& password);

// url read with parseUnsafeUri, then the text of buildHttpBasicUrl.
QString buildHttpBasicUrlString(const QString& url, const QString& login, const QString& password);

// The text form of buildHttpBasicUrl (what buildHttpBasicUrlString gives).
QString httpBasicUrlText(const QUrl& uri, const QString& login, const QString& password);
