/*
 * Reads one entry of a change history and prints it. The e-mails are indexed by numeric vault id,
 * which is how ShamirConfigChangeToApprove looks them up. Fields that are not held are still read,
 * so that a malformed one fails the entry.
 */
#include "business_logic/external_models/shamir/ShamirConfigForChangeApprovers.h"

#include "business_logic/external_models/shamir/ShamirChangeSignature.h"
#include "business_logic/services/foundation/DecimalInt.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

ShamirConfigForChangeApprovers ShamirConfigForChangeApprovers::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ShamirConfigForChangeApprovers");
    ShamirConfigForChangeApprovers c;
    for (const auto& [key, value] : jsonread::requiredObject(obj, "shareholderEmails").items()) {
        // JSON object keys are texts, so the vault id has to be parsed: "42" becomes 42, while
        // "abc" throws and fails the entry.
        const auto vaultId = parseDecimalInt64(toQString(key));
        if (!vaultId) throw JsonFormatError("shareholderEmails", "a key is not a decimal integer");
        c.shareholderEmails[*vaultId] = jsonread::asString(value, "shareholderEmails");
    }
    c.id = jsonread::requiredStrictInt(obj, "id");
    // The result is dropped on purpose; removing this call would let an entry without a name
    // through. The same goes for minShares and supportEmail below.
    jsonread::requiredString(obj, "name");
    jsonread::requiredStrictInt(obj, "minShares");
    jsonread::requiredString(obj, "supportEmail");
    c.creatorEmail = jsonread::requiredString(obj, "creatorEmail");
    c.createdAt = jsonread::requiredDate(obj, "createdAt");
    c.rawChange = jsonread::requiredString(obj, "change");
    // The change is JSON inside a JSON string, so it needs a second parse. It is decoded from the
    // stored text, which keeps rawChange and change in step.
    c.change = ShamirChange::fromMap(parseJson(toStd(c.rawChange)));
    // Each signature is parsed and discarded, so a single malformed one rejects the entry. The
    // array itself is required here, unlike in ShamirConfigForEndUser.
    for (const Json& s : jsonread::requiredArray(obj, "changeSignatures")) ShamirChangeSignature::fromMap(jsonread::object(s, "changeSignatures"));
    return c;
}

QString ShamirConfigForChangeApprovers::toString() const {
    QStringList emails;
    for (const auto& [vaultId, email] : shareholderEmails) emails.append(QString::number(vaultId) + QStringLiteral(": ") + email);
    return TextForm(QStringLiteral("ShamirConfigForChangeApprovers"))
        .raw("shareholderEmails", QLatin1Char('{') + emails.join(QStringLiteral(", ")) + QLatin1Char('}'))
        .field("id", id)
        .field("creatorEmail", creatorEmail)
        .field("createdAt", createdAt)
        .field("rawChange", rawChange)
        .raw("change", change.toString())
        .str();
}
