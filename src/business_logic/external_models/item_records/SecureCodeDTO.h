#pragma once

// A secure code: a named secret code with an optional note. Code and note are secrets.

#include "business_logic/external_models/item_records/ItemRecordJson.h"

struct SecureCodeDTO {
    QString id;
    QString parentID;
    QString name;
    QString code;
    std::optional<QString> note;

    static SecureCodeDTO fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const SecureCodeDTO&) const = default;
    std::size_t hash() const { return itemrecord::hashRecord("SecureCodeDTO", id, parentID, name, code, note); }
    QString toString() const;
};

template <>
struct std::hash<SecureCodeDTO> {
    std::size_t operator()(const SecureCodeDTO& r) const { return r.hash(); }
};
