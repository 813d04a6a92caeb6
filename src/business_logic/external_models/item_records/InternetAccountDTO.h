/*
 * Holds one account as a plain value: fromJson and toJson carry it to and from JSON, and the
 * std::hash specialization goes through hash(), so the record can be a key in unordered
 * containers.
 */
#pragma once

// An internet account. Password, note and the one-time-password secret are secrets.

#include "business_logic/external_models/item_records/ItemRecordJson.h"

struct InternetAccountDTO {
    QString id;
    QString parentID;
    QString name;
    QStringList urls;
    QString login;
    QString password;  // may be empty
    std::optional<QString> note;
    std::optional<TotpUrlDescriptor> totpV2;

    static InternetAccountDTO fromJson(const Json& json);
    Json toJson() const;
    bool hasPassword() const { return !password.isEmpty(); }
    bool operator==(const InternetAccountDTO&) const = default;
    // The defaulted equality picks up a new field by itself, but this list does not. A field left
    // out only causes more collisions, since equal records still hash alike.
    std::size_t hash() const {
        return itemrecord::hashRecord("InternetAccountDTO", id, parentID, name, urls, login, password, note, totpV2);
    }
    QString toString() const;
};

template <>
struct std::hash<InternetAccountDTO> {
    std::size_t operator()(const InternetAccountDTO& r) const { return r.hash(); }
};
