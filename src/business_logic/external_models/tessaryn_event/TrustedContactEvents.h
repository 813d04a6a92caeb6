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

struct TrustedContactNameEditionEvent {
    static constexpr std::string_view tag = "editTrustedContactName";
    QString contactRelationshipID;
    QString name;
    static constexpr auto fields() {
        using E = TrustedContactNameEditionEvent;
        return std::tuple{field("contactRelationshipID", &E::contactRelationshipID), field("name", &E::name)};
    }
    bool operator==(const TrustedContactNameEditionEvent&) const = default;
};

// serverId: the contact's vault identifier on the personal server.
struct TrustedContactConfirmationEvent {
    static constexpr std::string_view tag = "confirmTrustedContact";
    QString contactRelationshipID;
    QString serverId;
    static constexpr auto fields() {
        using E = TrustedContactConfirmationEvent;
        return std::tuple{field("contactRelationshipID", &E::contactRelationshipID), field("serverId", &E::serverId)};
    }
    bool operator==(const TrustedContactConfirmationEvent&) const = default;
};

TESSARYN_CONTACT_EVENT(TrustedContactDropEvent, "dropTrustedContact");
TESSARYN_CONTACT_EVENT(MyDataBackup, "myDataBackup");
TESSARYN_CONTACT_EVENT(MyDataBackupCancellation, "cancelMyDataBackup");
TESSARYN_CONTACT_EVENT(ContactDataBackup, "contactDataBackup");
TESSARYN_CONTACT_EVENT(ContactDataBackupCancellation, "cancelContactDataBackup");
TESSARYN_CONTACT_EVENT(MyPasswordBackup, "myPasswordBackup");
TESSARYN_CONTACT_EVENT(MyPasswordBackupCancellation, "cancelMyPasswordBackup");

// This vault holds the contact's password backup key.
struct ContactPasswordBackup {
    static constexpr std::string_view tag = "contactPasswordBackup";
    QString contactRelationshipID;
    QString passwordBackupKey;
    static constexpr auto fields() {
        using E = ContactPasswordBackup;
        return std::tuple{field("contactRelationshipID", &E::contactRelationshipID),
                          secretField("passwordBackupKey", &E::passwordBackupKey)};
    }
    bool operator==(const ContactPasswordBackup&) const = default;
};

TESSARYN_CONTACT_EVENT(ContactPasswordBackupCancellation, "cancelContactPasswordBackup");

#undef TESSARYN_CONTACT_EVENT
