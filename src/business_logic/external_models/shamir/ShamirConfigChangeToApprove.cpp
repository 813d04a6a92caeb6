/*
 * Builds a pending change from the server's JSON and answers the name lookups the screens make on
 * it. Each history entry is parsed by ShamirConfigForChangeApprovers, and one that cannot be read
 * fails the whole change. The lookups work on what fromMap stored and fall back to "--".
 */
#include "business_logic/external_models/shamir/ShamirConfigChangeToApprove.h"

#include "business_logic/services/BoundedExternalText.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

ShamirConfigChangeToApprove ShamirConfigChangeToApprove::fromMap(const Json& map,
                                                                 std::map<QString, QString> allBanksMap) {
    const Json& obj = jsonread::object(map, "ShamirConfigChangeToApprove");
    ShamirConfigChangeToApprove c;
    jsonread::requiredString(obj, "bankPublicId");
    c.bankName = jsonread::requiredString(obj, "bankName");
    const Json& history = jsonread::requiredArray(obj, "shamirConfigHistory");
    c.shamirConfigHistory.reserve(history.size());
    // Order is kept as received, since shareholderEmail relies on the last entry being the change
    // to approve.
    for (const Json& entry : history) c.shamirConfigHistory.push_back(ShamirConfigForChangeApprovers::fromMap(jsonread::object(entry, "shamirConfigHistory")));
    // The map was taken by value, so moving it here leaves the caller's copy untouched.
    c.allBanksMap = std::move(allBanksMap);
    return c;
}

QString ShamirConfigChangeToApprove::toString() const {
    QStringList history;
    for (const auto& h : shamirConfigHistory) history.append(h.toString());
    QStringList banks;
    for (const auto& [id, name] : allBanksMap) banks.append(id + QStringLiteral(": ") + name);
    return TextForm(QStringLiteral("ShamirConfigChangeToApprove"))
        .field("bankName", bankName)
        .raw("shamirConfigHistory", QLatin1Char('[') + history.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .raw("allBanksMap", QLatin1Char('{') + banks.join(QStringLiteral(", ")) + QLatin1Char('}'))
        .str();
}

QString ShamirConfigChangeToApprove::shareholderEmail(int64_t vaultId) const {
    // This test must come first: back() on an empty vector is undefined.
    if (shamirConfigHistory.empty()) return QStringLiteral("--");
    const auto& emails = shamirConfigHistory.back().shareholderEmails;
    const auto it = emails.find(vaultId);
    return it == emails.end() ? QStringLiteral("--") : boundedExternalText(it->second);
}

QString ShamirConfigChangeToApprove::bankNameOf(const QString& bankPublicId) const {
    // find, unlike operator[], works on a const map and adds no entry for an unknown identifier.
    const auto it = allBanksMap.find(bankPublicId);
    return it == allBanksMap.end() ? QStringLiteral("--") : boundedExternalText(it->second);
}
