/*
 * Defines the events that create, edit, move and delete connector accounts. Each struct pairs a
 * tag with a field table, and EventCodec walks that table to read, write, hash and print the
 * event. The kinds with account data are spelled out here, while the others take their shape from
 * the macros of EventShapes.h.
 */
#pragma once

// Events of connector accounts (accounts at partner websites). The password,
// the note and the partner's account data are secrets.

#include "business_logic/external_models/tessaryn_event/EventShapes.h"

// An absent note is written as null and printed as "null", while a present one prints as "***", so
// a log still tells whether there was a note.
struct ConnectorAccountCreationEvent {
    static constexpr std::string_view tag = "createConnectorAccount";
    QString elId;
    QString name;
    QString url;
    QString login;
    QString pwd;
    std::optional<QString> note;
    QString parentID;
    DateTimeValue date;
    // Each entry must be a JSON object; its content is kept without being interpreted here.
    std::vector<OpaqueJson> accountData;
    // A member left out of this table would still be compared by operator==, but neither read,
    // written, hashed nor printed.
    static constexpr auto fields() {
        using E = ConnectorAccountCreationEvent;
        return std::tuple{field("elId", &E::elId),         field("name", &E::name),
                          field("url", &E::url),           field("login", &E::login),
                          secretField("pwd", &E::pwd),     secretField("note", &E::note),
                          field("parentID", &E::parentID), field("date", &E::date),
                          secretField("accountData", &E::accountData)};
    }
    bool operator==(const ConnectorAccountCreationEvent&) const = default;
};

TESSARYN_DELETION_EVENT(ConnectorAccountDeletionEvent, "deleteConnectorAccount");
TESSARYN_NAME_EDITION_EVENT(ConnectorAccountNameEditionEvent, "editConnectorAccountName");
TESSARYN_NOTE_EDITION_EVENT(ConnectorAccountNoteEditionEvent, "editConnectorAccountNote");

// accountData is required: an empty array is accepted, a missing one is an error.
struct ConnectorAccountDataEditionEvent {
    static constexpr std::string_view tag = "editConnectorAccountData";
    QString elId;
    std::vector<OpaqueJson> accountData;
    DateTimeValue date;
    static constexpr auto fields() {
        using E = ConnectorAccountDataEditionEvent;
        return std::tuple{field("elId", &E::elId), secretField("accountData", &E::accountData),
                          field("date", &E::date)};
    }
    bool operator==(const ConnectorAccountDataEditionEvent&) const = default;
};

TESSARYN_MOVE_EVENT(ConnectorAccountMoveEvent, "moveConnectorAccount");
