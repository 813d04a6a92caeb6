#pragma once

// The payload of a trusted-contact invitation, prepared by the inviting user
// for the invited one, and the server's answer to a new invitation.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <optional>

struct TrustedContactData {
    QString secretKey;  // the relationship's secret key (base64 of 32 bytes)
    QString name;       // a name for the inviting user
    QString contactRelationshipID;
    // Carried for the format only: this system never sets it, the writer always
    // writes null and the reader takes "serverVaultID" when it is a text.
    std::optional<QString> serverVaultID;

    // {"secretKey", "name", "contactRelationshipID", "serverVaultId": null}.
    Json toJson() const;
    // The first three keys required texts; "serverVaultID" optional text.
    static TrustedContactData fromJson(const Json& object);
    // The secret key shows as "***".
    QString toString() const;
};

struct TrustedContactInvitationResponse {
    QString invitationId;
    DateTimeValue expirationDate;

    // "invitationId" required text, "expirationDate" date.
    static TrustedContactInvitationResponse fromMap(const Json& map);
};
