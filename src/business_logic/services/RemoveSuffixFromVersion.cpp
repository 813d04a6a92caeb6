#include "business_logic/services/RemoveSuffixFromVersion.h"

#include <QRegularExpression>

QString removeSuffixFromVersion(const QString& version) {
    // [0-9] rather than \d: Qt's \d also matches digits of other scripts.
    static const QRegularExpression leadingVersion(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+"));
    const QRegularExpressionMatch match = leadingVersion.match(version);
    return match.hasMatch() ? match.captured(0) : QString();
}
