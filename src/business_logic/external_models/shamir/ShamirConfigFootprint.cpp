/*
 * Reads, writes and prints the description of one configuration, and grades it for the approval
 * screens. The grades are computed on demand from minShares and the number of shareholders:
 * security from minShares alone, resilience through margin(). No grade is stored, so changing
 * either input changes the next answer.
 */
#include "business_logic/external_models/shamir/ShamirConfigFootprint.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

QString toString(ShamirConfigSecurity value) {
    // Indexed by the enum's value, so the names must stay in the order of its declaration: good is
    // 2 and picks the third name. A new enumerator needs its name here, or the read runs past the
    // array.
    static const char* const names[] = {"none", "low", "good", "verygood", "extreme"};
    return QStringLiteral("ShamirConfigSecurity.") + QLatin1String(names[static_cast<int>(value)]);
}

QString toString(ShamirConfigResilience value) {
    // Same rule as for the security names, with four entries: verygood is 3, the last valid index.
    static const char* const names[] = {"none", "low", "good", "verygood"};
    return QStringLiteral("ShamirConfigResilience.") + QLatin1String(names[static_cast<int>(value)]);
}

ShamirConfigFootprint ShamirConfigFootprint::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ShamirConfigFootprint");
    ShamirConfigFootprint f;
    f.configId = jsonread::requiredStrictInt(obj, "configId");
    f.configName = jsonread::requiredString(obj, "configName");
    f.bankPublicId = jsonread::requiredString(obj, "bankPublicId");
    f.createdAt = jsonread::requiredDate(obj, "createdAt");
    f.minShares = jsonread::requiredStrictInt(obj, "minShares");
    f.supportEmail = jsonread::requiredString(obj, "supportEmail");
    f.creatorEmail = jsonread::requiredString(obj, "creatorEmail");
    const Json& holders = jsonread::requiredArray(obj, "shareholders");
    f.shareholders.reserve(holders.size());
    // The received order is kept because equality and the hash both depend on it: the same
    // shareholders in another order make a different footprint.
    for (const Json& h : holders) f.shareholders.push_back(ShamirShareholderFootprint::fromMap(jsonread::object(h, "shareholders")));
    return f;
}

Json ShamirConfigFootprint::toMap() const {
    Json out = Json::object();
    out["configId"] = configId;
    out["configName"] = toStd(configName);
    out["bankPublicId"] = toStd(bankPublicId);
    out["createdAt"] = shamirDateToJson(createdAt);
    out["minShares"] = minShares;
    out["supportEmail"] = toStd(supportEmail);
    out["creatorEmail"] = toStd(creatorEmail);
    Json holders = Json::array();
    for (const auto& h : shareholders) holders.push_back(h.toMap());
    out["shareholders"] = std::move(holders);
    return out;
}

QString ShamirConfigFootprint::toString() const {
    QStringList holders;
    for (const auto& h : shareholders) holders.append(h.toString());
    return TextForm(QStringLiteral("ShamirConfigFootprint"))
        .field("configId", configId)
        .field("configName", configName)
        .field("bankPublicId", bankPublicId)
        .field("createdAt", createdAt)
        .field("minShares", minShares)
        .field("supportEmail", supportEmail)
        .field("creatorEmail", creatorEmail)
        .raw("shareholders", QLatin1Char('[') + holders.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .str();
}

int64_t ShamirConfigFootprint::margin() const {
    // Both terms come from a server; a saturating difference never overflows.
    const auto n = static_cast<int64_t>(shareholders.size());
    // Only a negative minShares can push the difference past the top. With n = 3 and minShares =
    // INT64_MIN the right side is -1, so the result is capped at INT64_MAX; with minShares = -5
    // the plain difference, 8, is returned. The test adds a negative number to INT64_MAX, so it
    // cannot overflow itself.
    if (minShares < 0 && n > INT64_MAX + minShares) return INT64_MAX;
    return n - minShares;
}

ShamirConfigResilience ShamirConfigFootprint::resilience() const {
    // Five shareholders with minShares 3 give a margin of 2, hence good. Raising minShares to 4
    // lowers the margin to 1, hence low, while security() rises from good to verygood.
    const int64_t m = margin();
    if (m <= 0) return ShamirConfigResilience::none;
    if (m == 1) return ShamirConfigResilience::low;
    if (m == 2) return ShamirConfigResilience::good;
    return ShamirConfigResilience::verygood;
}

ShamirConfigSecurity ShamirConfigFootprint::security() const {
    // Zero and negative values from the server land here too, so the equality tests below need
    // only deal with 2 and up.
    if (minShares <= 1) return ShamirConfigSecurity::none;
    if (minShares == 2) return ShamirConfigSecurity::low;
    if (minShares == 3) return ShamirConfigSecurity::good;
    if (minShares == 4) return ShamirConfigSecurity::verygood;
    return ShamirConfigSecurity::extreme;
}
