#pragma once

// Tolerant reading of addresses as users type them, and the texts derived from
// them: origins, cleaned ends, display names.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Always gives a URL, never fails. The text is trimmed; then, in order:
//  1. the text itself when it reads as a URL with a scheme and an authority;
//  2. for "http://" or "https://" texts, the host part put in square brackets
//     (a bare IPv6 address);
//  3. "https" put before a text starting with "://", "https://" in place of a
//     leading ":", "https://" before a text without ":", else the text as it is;
//  4. all of that once more on "https://" + the text, and at last "http://localhost".
//     A second-pass result whose host is the scheme the text started with
//     ("https://my bank.com" read as host "https") is not taken.
// "Reads as a URL" means QUrl in tolerant mode finds it valid.
QUrl parseUnsafeUri(const QString& text);

// The same reading without the last resort: none when no step reads the text
// (where parseUnsafeUri would give "http://localhost"). For addresses that
// will carry credentials, which must never go to a guessed host.
std::optional<QUrl> tryParseUnsafeUri(const QString& text);

// scheme + "://" + host, then ":" + port when the URL names a port that is not
// its scheme's default (80 for http, 443 for https).
QString getSafeOrigin(const QUrl& uri);

// url trimmed of surrounding white space, then one trailing "/" removed.
QString urlWithCleanEnd(const QString& url);

// scheme + "://" + host of parseUnsafeUri(url): no user information, port,
// path, query or fragment ("https://" alone for an empty text).
QString urlWithouSensitiveData(const QString& url);

// A display name for an account: name when not empty; else fallback when url is
// absent or empty; else the host of the parsed url (with ":" + port for an http or
// https port that is not the default), or the whole URL text when it has no host.
QString getNonEmptyName(const QString& name, const std::optional<QString>& url, const QString& fallback);

// Each entry parsed with parseUnsafeUri and written back as text, keeping those
// other than "https://" (empty entries), in order.
QStringList validUrls(const QStringList& urls);

// The text form of a URL used by these helpers (spaces percent-encoded).
QString uriToText(const QUrl& uri);
