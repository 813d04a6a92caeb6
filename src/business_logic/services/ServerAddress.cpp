/*
 * Decides whether an address may be followed, from its scheme and the text of its host; no name is
 * looked up.
 */
#include "business_logic/services/ServerAddress.h"

#include <QStringList>
#include <QUrl>

namespace {

bool isLoopbackHost(const QString& host) {
    if (host == QStringLiteral("localhost") || host == QStringLiteral("::1")) return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    // "127.example.org" stops here with three parts; "127.a.b.c" passes and fails on its letters
    // below.
    if (parts.size() != 4 || parts.first() != QStringLiteral("127")) return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // toInt also accepts a sign, as in "+1", so the first character must be a digit too.
        if (!ok || value < 0 || value > 255 || part.isEmpty() || !part.front().isDigit()) return false;
    }
    return true;
}

}  // namespace

bool isAcceptableServerAddress(const QString& url) {
    // Strict mode refuses malformed text instead of repairing it as tolerant mode would.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QStringLiteral("https")) return true;
    return scheme == QStringLiteral("http") && isLoopbackHost(parsed.host().toLower());
}
