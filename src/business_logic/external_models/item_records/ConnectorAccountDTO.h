#pragma once

// An account at a partner website managed through the connector API. Password,
// note and the partner's account data are secrets.

#include "business_logic/external_models/item_records/ItemRecordJson.h"

struct ConnectorAccountDTO {
    QString id;
    QString parentID;
    QString name;
    QString url;
    QString login;
    QString password;
    std::optional<QString> note;
    std::vector<OpaqueJson> accountData;  // held and written back unchanged

    static ConnectorAccountDTO fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ConnectorAccountDTO&) const = default;
    std::size_t hash() const {
        return itemrecord::hashRecord("ConnectorAccountDTO", id, parentID, name, url, login, password, note,
                                      accountData);
    }
    QString toString() const;
};

template <>
struct std::hash<ConnectorAccountDTO> {
    std::size_t operator()(const ConnectorAccountDTO& r) const { return r.hash(); }
};
