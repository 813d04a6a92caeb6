/*
 * Builds password history entries from stored JSON or from an event, and writes them back under
 * the same three keys. Every key is required when reading, so an entry is either complete or not
 * returned at all.
 */
#include "business_logic/external_models/item_records/PasswordHistoryEntry.h"

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/foundation/TextForm.h"

using namespace jsonread;

PasswordHistoryEntry PasswordHistoryEntry::fromJson(const Json& json) {
    const Json& o = object(json, "PasswordHistoryEntry");
    PasswordHistoryEntry r;
    r.elementID = requiredString(o, "elementID");
    r.password = requiredString(o, "password");
    r.date = requiredDate(o, "date");
    return r;
}

Json PasswordHistoryEntry::toJson() const {
    Json j = itemrecord::objectWithCapacity(3);
    j["elementID"] = itemrecord::text(elementID);
    j["password"] = itemrecord::text(password);
    j["date"] = itemrecord::date(date);
    return j;
}

std::optional<PasswordHistoryEntry> PasswordHistoryEntry::fromEvent(const TessarynEvent& event) {
    const auto view = InternetAccountHistoryEvent::of(event);
    if (!view) return std::nullopt;
    // The values follow the declaration order of the struct. The first two are both texts, so
    // swapping them would still compile and put the password in elementID.
    return PasswordHistoryEntry{view->elId, view->pwd, view->date};
}

QString PasswordHistoryEntry::toString() const {
    // Only the name of the password field is passed on, so its value cannot reach the text.
    return TextForm(QStringLiteral("PasswordHistoryEntry"))
        .field("elementID", elementID)
        .secret("password")
        .field("date", date)
        .str();
}
