#pragma once

// The text of a personal vault file: the encrypted vault content (formatP003
// under the master password), one line feed, the encrypted master-password
// backup (formatK002 under the latest password backup key, or empty). No line
// feed at the end; neither part can hold one.

#include <QString>

struct PersoDataFileContent {
    QString encryptedVaultContent;
    QString encryptedMasterPasswordBackup;

    // The file text.
    QString toString() const;
    // Splits at the line feed; a text with none or with several raises
    // StateError("Pattern matching error"). A carriage return stays in its part.
    static PersoDataFileContent fromString(const QString& text);

    bool operator==(const PersoDataFileContent&) const = default;
};
