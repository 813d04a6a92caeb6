/*
 * Converts a website account between JSON and the record, and builds a text form that withholds
 * password and note. Unlike a connector account it holds a list of addresses and an optional TOTP
 * descriptor. Reading and writing that descriptor is left to TotpUrlDescriptor, so its JSON format
 * is changed there.
 */
#include "business_logic/external_models/item_records/InternetAccountDTO.h"

#include "business_logic/services/foundation/TextForm.h"

using namespace jsonread;

InternetAccountDTO InternetAccountDTO::fromJson(const Json& json) {
    const Json& o = object(json, "InternetAccountDTO");
    InternetAccountDTO r;
    r.id = requiredString(o, "id");
    r.parentID = requiredString(o, "parentID");
    r.name = requiredString(o, "name");
    r.urls = itemrecord::readTexts(o, "urls");
    r.login = requiredString(o, "login");
    r.password = requiredString(o, "password");
    r.note = optionalString(o, "note");
    r.totpV2 = TotpUrlDescriptor::readOptional(o, "totpV2");
    return r;
}

Json InternetAccountDTO::toJson() const {
    // The capacity matches the eight members written below.
    Json j = itemrecord::objectWithCapacity(8);
    j["id"] = itemrecord::text(id);
    j["parentID"] = itemrecord::text(parentID);
    j["name"] = itemrecord::text(name);
    j["urls"] = itemrecord::texts(urls);
    j["login"] = itemrecord::text(login);
    j["password"] = itemrecord::text(password);
    j["note"] = itemrecord::optionalText(note);
    j["totpV2"] = TotpUrlDescriptor::writeOptional(totpV2);
    return j;
}

QString InternetAccountDTO::toString() const {
    // The descriptor supplies its own text through raw, so what is shown of it is decided in its
    // toString, not here; an unset one shows as null.
    return TextForm(QStringLiteral("InternetAccountDTO"))
        .field("id", id)
        .field("parentID", parentID)
        .field("name", name)
        .field("urls", urls)
        .field("login", login)
        .secret("password")
        .secret("note", note)
        .raw("totpV2", totpV2 ? totpV2->toString() : QStringLiteral("null"))
        .str();
}
