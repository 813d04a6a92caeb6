#pragma once

// The engine's record of one trusted contact, rebuilt from the vault's
// trusted-contact events. The relationship's key is a secret: the text form
// hides it.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <QString>

#include <optional>

struct TrustedContactCache {
    // The relationship's server identifier.
    QString id;
    // The name this vault gives the contact.
    QString name;
    // Standard base64 of the relationship's 32-byte key.
    QString secretKey;
    // The contact's vault identifier on the personal server; none until confirmed.
    std::optional<QString> serverVaultID;
    bool hasMyDataBackup = false;
    bool hasMyMasterPasswordBackup = false;

    bool operator==(const TrustedContactCache&) const = default;
    QString toString() const;
};

// A trusted-contact event the contact list could not apply: its text is
// "Contact event parsing failed - " and the failure's own text.
class ContactEventParsingException final : public ProgrammingError {
public:
    explicit ContactEventParsingException(const QString& failure)
        : ProgrammingError(QStringLiteral("Contact event parsing failed - ") + failure) {}
};
