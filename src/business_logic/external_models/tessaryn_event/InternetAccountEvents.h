/*
 * Describes an account's starting values and its later changes as plain records. The creation
 * record carries all the values at once, while the edit records spelled out here carry elId, one
 * new value and a date. On reading, the tag picks the struct and fields() gives the codec its key
 * names and members. InternetAccountHistoryEvent::of also reads elId, pwd and date directly from
 * the creation and password edition records.
 */
#pragma once

// Events of internet accounts. The password and the note are secrets; the
// one-time-password descriptor hides its own secret.

#include "business_logic/external_models/tessaryn_event/EventShapes.h"

struct InternetAccountCreationEvent {
    static constexpr std::string_view tag = "createInternetAccount";
    QString elId;
    QString name;
    QStringList urls;
    QString login;
    QString pwd;
    // An absent note and an empty one are different values: operator== tells nullopt from an empty
    // string.
    std::optional<QString> note;
    std::optional<TotpUrlDescriptor> totp;
    QString parentID;
    DateTimeValue date;
    // The order here is the key order of the written JSON, with "T" added last. A member left out
    // would still count in operator== but be missing from the JSON.
    static constexpr auto fields() {
        using E = InternetAccountCreationEvent;
        return std::tuple{field("elId", &E::elId),         field("name", &E::name),
                          field("urls", &E::urls),         field("login", &E::login),
                          secretField("pwd", &E::pwd),     secretField("note", &E::note),
                          field("totp", &E::totp),         field("parentID", &E::parentID),
                          field("date", &E::date)};
    }
    bool operator==(const InternetAccountCreationEvent&) const = default;
};

TESSARYN_DELETION_EVENT(InternetAccountDeletionEvent, "deleteInternetAccount");
TESSARYN_NAME_EDITION_EVENT(InternetAccountNameEditionEvent, "editInternetAccountName");

struct InternetAccountLoginEditionEvent {
    static constexpr std::string_view tag = "editInternetAccountLogin";
    QString elId;
    QString login;
    DateTimeValue date;
    static constexpr auto fields() {
        using E = InternetAccountLoginEditionEvent;
        return std::tuple{field("elId", &E::elId), field("login", &E::login), field("date", &E::date)};
    }
    bool operator==(const InternetAccountLoginEditionEvent&) const = default;
};

struct InternetAccountPasswordEditionEvent {
    static constexpr std::string_view tag = "editInternetAccountPassword";
    QString elId;
    QString pwd;
    DateTimeValue date;
    static constexpr auto fields() {
        using E = InternetAccountPasswordEditionEvent;
        // secretField makes the text form print "***" for the password; plain field would put it
        // in the output of toString().
        return std::tuple{field("elId", &E::elId), secretField("pwd", &E::pwd), field("date", &E::date)};
    }
    bool operator==(const InternetAccountPasswordEditionEvent&) const = default;
};

struct InternetAccountUrlsEditionEvent {
    static constexpr std::string_view tag = "editInternetAccountUrls";
    QString elId;
    // Compared in order, so the same addresses in another order make an unequal event.
    QStringList urls;
    DateTimeValue date;
    static constexpr auto fields() {
        using E = InternetAccountUrlsEditionEvent;
        return std::tuple{field("elId", &E::elId), field("urls", &E::urls), field("date", &E::date)};
    }
    bool operator==(const InternetAccountUrlsEditionEvent&) const = default;
};

TESSARYN_NOTE_EDITION_EVENT(InternetAccountNoteEditionEvent, "editInternetAccountNote");

struct InternetAccountTotpEditionEvent {
    static constexpr std::string_view tag = "editInternetAccountTotp";
    QString elId;
    // Empty when the edit carries no descriptor, which is a valid value of this event.
    std::optional<TotpUrlDescriptor> totp;
    DateTimeValue date;
    static constexpr auto fields() {
        using E = InternetAccountTotpEditionEvent;
        return std::tuple{field("elId", &E::elId), field("totp", &E::totp), field("date", &E::date)};
    }
    bool operator==(const InternetAccountTotpEditionEvent&) const = default;
};

TESSARYN_MOVE_EVENT(InternetAccountMoveEvent, "moveInternetAccount");
