/*
 * Collects distinct e-mail addresses from the accounts' JSON data, checking each field's form
 * before looking at its type.
 */
#include "business_logic/services/connector/EmailExtractorExtension.h"

#include "business_logic/external_models/connector/RequestableField.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QSet>

QStringList EmailExtractorExtension::extractEmails(std::span<const ConnectorAccountStatePtr> accounts) {
    QStringList emails;
    QSet<QString> seen;
    for (const ConnectorAccountStatePtr& account : accounts) {
        if (!account) continue;
        for (const OpaqueJson& data : account->accountData()) {
            const Json& field = jsonread::object(data.json(), "accountData");
            const RequestableField type = fieldFromString(jsonread::requiredString(field, "type"));
            // The result is dropped on purpose: the call is there to fail on a missing "key", even
            // for fields that are not e-mails.
            jsonread::requiredString(field, "key");
            if (type != RequestableField::email) continue;
            const QString address = jsonread::requiredString(jsonread::requiredObject(field, "value"), "address");
            if (address.isEmpty() || seen.contains(address)) continue;
            seen.insert(address);
            emails.append(address);
        }
    }
    return emails;
}
