/*
 * Translates access levels from and to their lower-case names; a name that is absent, misspelt or
 * in another case gives blind, the level with the fewest rights.
 */
#include "business_logic/external_models/access_level/AccessLevel.h"

AccessLevel AccessLevel::fromName(const std::optional<QString>& name) {
    if (!name) return BlindAccess;
    if (*name == QLatin1String("owner")) return OwnerAccess;
    if (*name == QLatin1String("editor")) return EditorAccess;
    if (*name == QLatin1String("reader")) return ReaderAccess;
    return BlindAccess;
}

QString AccessLevel::toString() const {
    switch (m_kind) {
        case Kind::Owner: return QStringLiteral("owner");
        case Kind::Editor: return QStringLiteral("editor");
        case Kind::Reader: return QStringLiteral("reader");
        // Blind leaves the switch for the final return, which also covers a value outside the
        // enumerators.
        case Kind::Blind: break;
    }
    return QStringLiteral("blind");
}
