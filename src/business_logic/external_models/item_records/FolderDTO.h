#pragma once

// A folder of a Pro vault or Pro shared vault. "isSharedVault" null or missing reads as false.

#include "business_logic/external_models/item_records/ItemRecordJson.h"

struct FolderDTO {
    QString id;
    QString name;
    QString parentID;
    bool isSharedVault = false;

    static FolderDTO fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const FolderDTO&) const = default;
    std::size_t hash() const { return itemrecord::hashRecord("FolderDTO", id, name, parentID, isSharedVault); }
    QString toString() const;
};

template <>
struct std::hash<FolderDTO> {
    std::size_t operator()(const FolderDTO& r) const { return r.hash(); }
};
