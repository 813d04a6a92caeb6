/*
 * Maps the tag at the start of a password text to its format value, and a format value to a
 * printable name. The two are not inverses: a name written by toString is refused by fromString.
 */
#include "business_logic/services/cryptography/PasswordEncryptedDataFormat.h"

#include "business_logic/services/foundation/NotImplementedError.h"

QString toString(PasswordEncryptedDataFormat format) {
    switch (format) {
    case PasswordEncryptedDataFormat::deprecatedP002:
        return QStringLiteral("PasswordEncryptedDataFormat.deprecatedP002");
    case PasswordEncryptedDataFormat::p003:
        return QStringLiteral("PasswordEncryptedDataFormat.p003");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("PasswordEncryptedDataFormat.unknown");
}

namespace XPasswordEncryptedDataFormat {
PasswordEncryptedDataFormat fromString(QStringView text) {
    // Only the beginning is compared, so a bare tag and a whole text such as
    // "formatP002-argon2i13-…" give the same value.
    if (text.startsWith(u"formatP002")) return PasswordEncryptedDataFormat::deprecatedP002;
    if (text.startsWith(u"formatP003")) return PasswordEncryptedDataFormat::p003;
    throw NotImplementedError("Unknown format in XPasswordEncryptionDataFormat.fromString");
}
}  // namespace XPasswordEncryptedDataFormat
