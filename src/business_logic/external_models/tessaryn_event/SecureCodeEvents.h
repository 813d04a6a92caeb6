/*
 * Covers the life of a secure code, from creation through renames, new codes, notes and moves to
 * deletion. The creation record has no date, whereas the code edition carries one beside the new
 * value. Each struct's tag and field list are all the codec needs to read, write and print it.
 */
#pragma once

// Events of secure codes. The code and the note are secrets.

#include "business_logic/external_models/tessaryn_event/EventShapes.h"

struct SecureCodeCreationEvent {
    static constexpr std::string_view tag = "createSecureCode";
    QString elId;
    QString name;
    QString code;
    QString parentID;
    std::optional<QString> note;
    static constexpr auto fields() {
        using E = SecureCodeCreationEvent;
        // Both secretField entries print as "***" in the text form, while name and parentID stay
        // readable there.
        return std::tuple{field("elId", &E::elId), field("name", &E::name), secretField("code", &E::code),
                          field("parentID", &E::parentID), secretField("note", &E::note)};
    }
    bool operator==(const SecureCodeCreationEvent&) const = default;
};

TESSARYN_DELETION_EVENT(SecureCodeDeletionEvent, "deleteSecureCode");
TESSARYN_NAME_EDITION_EVENT(SecureCodeNameEditionEvent, "editSecureCodeName");

struct SecureCodeCodeEditionEvent {
    static constexpr std::string_view tag = "editSecureCodeCode";
    QString elId;
    QString code;
    DateTimeValue date;
    static constexpr auto fields() {
        using E = SecureCodeCodeEditionEvent;
        return std::tuple{field("elId", &E::elId), secretField("code", &E::code), field("date", &E::date)};
    }
    bool operator==(const SecureCodeCodeEditionEvent&) const = default;
};

TESSARYN_NOTE_EDITION_EVENT(SecureCodeNoteEditionEvent, "editSecureCodeNote");
TESSARYN_MOVE_EVENT(SecureCodeMoveEvent, "moveSecureCode");
