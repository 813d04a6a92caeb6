#pragma once

// One password that an internet account had, and since when. The password is a secret.

#include "business_logic/external_models/item_records/ItemRecordJson.h"

class TessarynEvent;

struct PasswordHistoryEntry {
    QString elementID;
    QString password;
    DateTimeValue date;

    static PasswordHistoryEntry fromJson(const Json& json);
    Json toJson() const;
    // The entry of an event that carries an account's password (its creation or
    // its password edition); nullopt for any other event.
    static std::optional<PasswordHistoryEntry> fromEvent(const TessarynEvent& event);
    bool operator==(const PasswordHistoryEntry&) const = default;
    std::size_t hash() const { return itemrecord::hashRecord("PasswordHistoryEntry", elementID, password, date); }
    QString toString() const;
};

template <>
struct std::hash<PasswordHistoryEntry> {
    std::size_t operator()(const PasswordHistoryEntry& r) const { return r.hash(); }
};
