/*
 * Converts a folder between JSON and the record and gives its text form, in which no field is
 * withheld. Identifier, name and parent are required.
 */
#include "business_logic/external_models/item_records/FolderDTO.h"

#include "business_logic/services/foundation/TextForm.h"

using namespace jsonread;

FolderDTO FolderDTO::fromJson(const Json& json) {
    const Json& o = object(json, "FolderDTO");
    FolderDTO r;
    r.id = requiredString(o, "id");
    r.name = requiredString(o, "name");
    r.parentID = requiredString(o, "parentID");
    r.isSharedVault = optionalBool(o, "isSharedVault").value_or(false);
    return r;
}

Json FolderDTO::toJson() const {
    Json j = itemrecord::objectWithCapacity(4);
    j["id"] = itemrecord::text(id);
    j["name"] = itemrecord::text(name);
    j["parentID"] = itemrecord::text(parentID);
    // Written even when false, so a folder read without this key, or with null, is written back
    // with an explicit false.
    j["isSharedVault"] = isSharedVault;
    return j;
}

QString FolderDTO::toString() const {
    return TextForm(QStringLiteral("FolderDTO"))
        .field("id", id)
        .field("name", name)
        .field("parentID", parentID)
        .field("isSharedVault", isSharedVault)
        .str();
}
