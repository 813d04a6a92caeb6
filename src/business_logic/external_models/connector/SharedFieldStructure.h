#pragma once

// One piece of the user's data given to or received from a partner, and the
// data of an existing partner account handed over to the system.
// SharedFieldStructure JSON: {"type", "key", "value"}; the value is any JSON,
// taken and written back unchanged (an e-mail is {"address": text}).
// ImportedAccountData JSON: {"userId", "userData"}; read only.

#include "business_logic/external_models/connector/RequestableField.h"
#include "business_logic/services/foundation/OpaqueJson.h"

#include <string_view>
#include <vector>

struct SharedFieldStructure {
    RequestableField type = RequestableField::firstname;
    QString key;
    OpaqueJson value;

    bool operator==(const SharedFieldStructure&) const = default;

    static SharedFieldStructure fromMap(const Json& map);
    Json toMap() const;
    // Personal data: the value shows as "***".
    QString toString() const;

    // The value as a user sees it: a text as it is, an e-mail object as its
    // address, anything else as compact JSON; plain text, bounded in length.
    QString displayValue() const;
};

struct ImportedAccountData {
    QString userId;
    std::vector<SharedFieldStructure> userData;

    bool operator==(const ImportedAccountData&) const = default;

    // The answer's body as a JSON text.
    static ImportedAccountData fromJson(std::string_view body);
    static ImportedAccountData fromMap(const Json& map);
    QString toString() const;
};
