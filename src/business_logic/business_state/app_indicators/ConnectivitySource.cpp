/*
 * Gives connection kinds their fixed lower-case names, alone or as a bracketed list built from the
 * single names.
 */
#include "business_logic/business_state/app_indicators/ConnectivitySource.h"

#include <QStringList>

QString toString(ConnectionKind kind) {
    switch (kind) {
    case ConnectionKind::ethernet: return QStringLiteral("ethernet");
    case ConnectionKind::wifi: return QStringLiteral("wifi");
    case ConnectionKind::mobile: return QStringLiteral("mobile");
    case ConnectionKind::vpn: return QStringLiteral("vpn");
    case ConnectionKind::other: return QStringLiteral("other");
    case ConnectionKind::none: return QStringLiteral("none");
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    return QStringLiteral("other");
}

// Keeps order and duplicates; an empty list gives "[]".
QString toString(const QList<ConnectionKind>& kinds) {
    QStringList names;
    names.reserve(kinds.size());
    for (ConnectionKind kind : kinds) names << toString(kind);
    return u'[' + names.join(QStringLiteral(", ")) + u']';
}
