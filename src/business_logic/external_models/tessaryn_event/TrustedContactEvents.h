#pragma once

// Events that record a vault's trusted contacts and the backups exchanged with
// them. Every field is a required text; the relationship's secret key and a
// contact's password backup key are secrets.

#include "business_logic/external_models/tessaryn_event/EventShapes.h"

#define TESSARYN_CONTACT_EVENT(Name, Tag) \
    TESSARYN_SINGLE_FIELD_EVENT(Name, Tag, QString, contactRelationshipID, field)

struct TrustedContactAdditionEvent {
    static constexpr std::string_view tag = "addTrustedContact";
    QString contactRelationshipID;
    QString name;
    QString secretKey;
    static constexpr auto fields() {
        using E = TrustedContactAdditionEvent;
        return std::tuple{field("contactRelationshipID", &E::contactRelationshipID), field("name", &E::name),
                          secretField("secretKey", &E::secretKey)};
    }
    bool operator==(const TrustedContactAdditionEvent&) const = default;
};

TESSARYN_TWO_TEXT_EVENT(TrustedContactNameEditionEvent, "editTrustedContactName", contactRelationshipID, name, field);

// serverId: the contact's vault identifier on the personal server.
TESSARYN_TWO_TEXT_EVENT(TrustedContactConfirmationEvent, "confirmTrustedContact", contactRelationshipID, serverId,
                        field);

TESSARYN_CONTACT_EVENT(TrustedContactDropEvent, "dropTrustedContact");
TESSARYN_CONTACT_EVENT(MyDataBackup, "myDataBackup");
TESSARYN_CONTACT_EVENT(MyDataBackupCancellation, "cancelMyDataBackup");
TESSARYN_CONTACT_EVENT(ContactDataBackup, "contactDataBackup");
TESSARYN_CONTACT_EVENT(ContactDataBackupCancellation, "cancelContactDataBackup");
TESSARYN_CONTACT_EVENT(MyPasswordBackup, "myPasswordBackup");
TESSARYN_CONTACT_EVENT(MyPasswordBackupCancellation, "cancelMyPasswordBackup");

// This vault holds the contact's password backup key.
TESSARYN_TWO_TEXT_EVENT(ContactPasswordBackup, "contactPasswordBackup", contactRelationshipID, passwordBackupKey,
                        secretField);

TESSARYN_CONTACT_EVENT(ContactPasswordBackupCancellation, "cancelContactPasswordBackup");

#undef TESSARYN_CONTACT_EVENT
