/*
 * Converts a connector account between JSON and the record, and builds a text form that withholds
 * its secrets. The partner's accountData entries are carried as opaque JSON, so their content is
 * not interpreted here. A key added to fromJson has to be added to toJson as well, or it is lost
 * when the record is written back.
 */
#include "business_logic/external_models/item_records/ConnectorAccountDTO.h"

#include "business_logic/services/foundation/TextForm.h"

using namespace jsonread;

ConnectorAccountDTO ConnectorAccountDTO::fromJson(const Json& json) {
    const Json& o = object(json, "ConnectorAccountDTO");
    ConnectorAccountDTO r;
    r.id = requiredString(o, "id");
    r.parentID = requiredString(o, "parentID");
    r.name = requiredString(o, "name");
    r.url = requiredString(o, "url");
    r.login = requiredString(o, "login");
    r.password = requiredString(o, "password");
    r.note = optionalString(o, "note");
    r.accountData = itemrecord::readObjects(o, "accountData");
    return r;
}

Json ConnectorAccountDTO::toJson() const {
    // The capacity is the number of members written below.
    Json j = itemrecord::objectWithCapacity(8);
    j["id"] = itemrecord::text(id);
    j["parentID"] = itemrecord::text(parentID);
    j["name"] = itemrecord::text(name);
    j["url"] = itemrecord::text(url);
    j["login"] = itemrecord::text(login);
    j["password"] = itemrecord::text(password);
    j["note"] = itemrecord::optionalText(note);
    j["accountData"] = itemrecord::objects(accountData);
    return j;
}

QString ConnectorAccountDTO::toString() const {
    QStringList shapes;
    // Only the shape of each partner object goes into the text form, since its values are secret.
    for (const OpaqueJson& o : accountData) shapes.append(textform::shape(o.json()));
    // The password's value is not even passed to the text form, only its name.
    return TextForm(QStringLiteral("ConnectorAccountDTO"))
        .field("id", id)
        .field("parentID", parentID)
        .field("name", name)
        .field("url", url)
        .field("login", login)
        .secret("password")
        .secret("note", note)
        .raw("accountData", QLatin1Char('[') + shapes.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .str();
}
