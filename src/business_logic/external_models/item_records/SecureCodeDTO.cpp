/*
 * Reads, writes and prints secure code records. Reading and writing use the same five keys, of
 * which only the note may be without a value.
 */
#include "business_logic/external_models/item_records/SecureCodeDTO.h"

#include "business_logic/services/foundation/TextForm.h"

using namespace jsonread;

SecureCodeDTO SecureCodeDTO::fromJson(const Json& json) {
    const Json& o = object(json, "SecureCodeDTO");
    SecureCodeDTO r;
    r.id = requiredString(o, "id");
    r.parentID = requiredString(o, "parentID");
    r.name = requiredString(o, "name");
    r.code = requiredString(o, "code");
    r.note = optionalString(o, "note");
    return r;
}

Json SecureCodeDTO::toJson() const {
    Json j = itemrecord::objectWithCapacity(5);
    j["id"] = itemrecord::text(id);
    j["parentID"] = itemrecord::text(parentID);
    j["name"] = itemrecord::text(name);
    j["code"] = itemrecord::text(code);
    // A missing note is written as null, not left out, so the object has five members either way.
    j["note"] = itemrecord::optionalText(note);
    return j;
}

QString SecureCodeDTO::toString() const {
    // The code's value is not handed over at all, and the note goes through secret() instead of
    // field().
    return TextForm(QStringLiteral("SecureCodeDTO"))
        .field("id", id)
        .field("parentID", parentID)
        .field("name", name)
        .secret("code")
        .secret("note", note)
        .str();
}
