/*
 * Reads one configuration of the user's vault, writes it for reports and checks it against its own
 * signed description. fromJson fills both the plain fields and the decoded change, and
 * isSelfMatching later compares the two, so reading does not by itself prove that they agree. The
 * maps written here are not meant to be read back by fromJson: "change" goes out as an object and
 * the dates as integers.
 */
#include "business_logic/external_models/shamir/ShamirConfigForEndUser.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

#include <unordered_set>

ShamirConfigForEndUser ShamirConfigForEndUser::fromJson(const Json& map) {
    const Json& obj = jsonread::object(map, "ShamirConfigForEndUser");
    ShamirConfigForEndUser c;
    c.id = jsonread::requiredStrictInt(obj, "id");
    c.name = jsonread::requiredString(obj, "name");
    c.minShares = jsonread::requiredStrictInt(obj, "minShares");
    c.supportEmail = jsonread::requiredString(obj, "supportEmail");
    c.bankPublicId = jsonread::requiredString(obj, "bankPublicId");
    c.createdAt = jsonread::requiredDate(obj, "createdAt");
    c.rawChange = jsonread::requiredString(obj, "change");
    // Second parse, of the text held in the string; rawChange must already be set.
    c.change = ShamirChange::fromMap(parseJson(toStd(c.rawChange)));
    // When there is no array the list stays empty and the read goes on; an element that cannot be
    // read still fails it. The holders below follow the same rule.
    if (const Json* signatures = jsonread::optionalArray(obj, "changeSignatures")) {
        c.changeSignatures.reserve(signatures->size());
        for (const Json& s : *signatures) c.changeSignatures.push_back(ShamirChangeSignature::fromMap(jsonread::object(s, "changeSignatures")));
    }
    if (const Json* holders = jsonread::optionalArray(obj, "holders")) {
        c.holders.reserve(holders->size());
        for (const Json& h : *holders) c.holders.push_back(ShamirHolderForEndUser::fromJson(jsonread::object(h, "holders")));
    }
    c.needsUpdate = jsonread::requiredBool(obj, "needsUpdate");
    return c;
}

Json ShamirConfigForEndUser::toMap() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = toStd(name);
    out["minShares"] = minShares;
    out["supportEmail"] = toStd(supportEmail);
    out["bankPublicId"] = toStd(bankPublicId);
    out["createdAt"] = shamirDateToJson(createdAt);
    // The received text goes out under its own key, beside the decoded object, so a report shows
    // exactly what was signed even where decoding and writing alter the form, as with dates.
    out["rawChange"] = toStd(rawChange);
    out["change"] = change.toMap();
    Json signatures = Json::array();
    for (const auto& s : changeSignatures) signatures.push_back(s.toMap());
    out["changeSignatures"] = std::move(signatures);
    Json holderList = Json::array();
    for (const auto& h : holders) holderList.push_back(h.toMap());
    out["holders"] = std::move(holderList);
    out["needsUpdate"] = needsUpdate;
    return out;
}

std::string ShamirConfigForEndUser::toJson() const { return compactJson(toMap()); }

QString ShamirConfigForEndUser::toString() const {
    QStringList signatures;
    for (const auto& s : changeSignatures) signatures.append(s.toString());
    QStringList holderTexts;
    for (const auto& h : holders) holderTexts.append(h.toString());
    // Joins texts that are already formatted, so the result is passed to raw() rather than
    // field().
    const auto list = [](const QStringList& items) {
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    };
    return TextForm(QStringLiteral("ShamirConfigForEndUser"))
        .field("id", id)
        .field("name", name)
        .field("minShares", minShares)
        .field("supportEmail", supportEmail)
        .field("bankPublicId", bankPublicId)
        .field("createdAt", createdAt)
        .field("rawChange", rawChange)
        .raw("change", change.toString())
        .raw("changeSignatures", list(signatures))
        .raw("holders", list(holderTexts))
        .field("needsUpdate", needsUpdate)
        .str();
}

bool ShamirConfigForEndUser::isSelfMatching() const {
    // Compares only the plain fields and holders with the new footprint; the previous footprint
    // and changeSignatures play no part, so a true result says nothing about who approved.
    const ShamirConfigFootprint& t = change.thisShamirConfig;
    if (t.configId != id || t.configName != name || t.minShares != minShares || t.supportEmail != supportEmail ||
        !(t.createdAt == createdAt) || t.bankPublicId != bankPublicId)
        return false;
    // As many holders as shareholders, each holder once and each matched: the
    // two sets of vault ids are then equal.
    if (t.shareholders.size() != holders.size()) return false;
    // Catches repeated holders, which the size test alone would miss: with shareholders 1 and 2
    // and holders 1 and 1 the sizes agree, but the second insert fails and the answer is false.
    std::unordered_set<int64_t> seen;
    for (const auto& holder : holders) {
        if (!seen.insert(holder.id).second) return false;
        const ShamirShareholderFootprint* match = nullptr;
        // Stopping at the first shareholder with this id is enough. Were an id repeated in the
        // description, the equal sizes and distinct holders would leave some holder without a
        // match, and the check would fail anyway.
        for (const auto& shareholder : t.shareholders) {
            if (shareholder.vaultId == holder.id) {
                match = &shareholder;
                break;
            }
        }
        // The null test must stay first, since the other two read through match. A holder 3 facing
        // shareholders 1 and 2 ends here.
        if (!match || match->nbShares != holder.nbShares || match->vaultSigningPubKey != holder.signingPublicKey)
            return false;
    }
    return true;
}
