/*
 * Joins the two parts of a personal vault file with a line feed and splits them again.
 */
#include "business_logic/external_models/perso_data_file/PersoDataFileContent.h"

#include "business_logic/services/foundation/StateError.h"

QString PersoDataFileContent::toString() const {
    return encryptedVaultContent + QLatin1Char('\n') + encryptedMasterPasswordBackup;
}

PersoDataFileContent PersoDataFileContent::fromString(const QString& text) {
    const qsizetype feed = text.indexOf(QLatin1Char('\n'));
    // "a\nb" gives a and b, and "a\n" gives a with an empty backup; "a" and "a\nb\nc" both raise.
    if (feed < 0 || text.indexOf(QLatin1Char('\n'), feed + 1) >= 0) throw StateError("Pattern matching error");
    return {text.left(feed), text.mid(feed + 1)};
}
