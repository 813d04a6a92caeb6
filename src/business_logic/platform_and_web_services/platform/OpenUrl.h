#pragma once

// Opening a web address in the user's default browser. Addresses come from
// accounts (some from other users' shared vaults), servers and links, so only
// http and https are opened: any other scheme (file:, smb:, javascript:, a
// custom handler) could start a local program.
//
// Event-loop thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Query pairs in the order they are to be written.
using QueryParameters = std::vector<std::pair<QString, QString>>;

// Hands an address to the desktop; false when it could not be opened.
using UrlOpener = std::function<bool(const QUrl&)>;

// Parses url leniently (parseUnsafeUri); when queryParameters is given,
// replaces the whole query by the pairs key "=" value joined by "&", each key
// and value percent-encoded as a URI component, in the given order; then opens
// the address. A scheme other than http or https is refused with
// UrlSchemeNotAllowedException and the log line
// "serviceOpenUrl refused an address of scheme <scheme>" (the address itself
// is never logged: its query may hold tokens). An opener that fails raises
// CannotOpenUrlException.
void serviceOpenUrl(const QString& url, const std::optional<QueryParameters>& queryParameters = std::nullopt);

// Percent-encoding of a URI component: every byte of the UTF-8 text except
// A-Z a-z 0-9 - _ . ! ~ * ' ( ).
QString encodeUriComponent(const QString& text);

// Replaces the opener (tests); an empty function restores the desktop's
// (QDesktopServices). Returns the previous one.
UrlOpener setUrlOpener(UrlOpener opener);
