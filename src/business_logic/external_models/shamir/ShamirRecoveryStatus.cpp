/*
 * Reads the two recovery states that carry data from a JSON object and writes their log texts.
 * Both readers fill the shared base through readCommon and set isRefused themselves, and both text
 * forms end with the four fields of commonFields.
 */
#include "business_logic/external_models/shamir/ShamirRecoveryStatus.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

namespace {

// An unreadable date ends as nullopt just like a missing one, so it does not stop the status from
// being read; isExpiredAt is then false.
std::optional<DateTimeValue> lenientDate(const Json& map, std::string_view key) {
    const auto text = jsonread::optionalString(jsonread::object(map), key);
    return text ? DateTimeValue::fromIso8601(*text) : std::nullopt;
}

// Takes the base type so that it serves both states. It leaves isRefused alone, which the caller
// must set.
void readCommon(ShamirRecoveryStatusCommonInfo& info, const Json& map) {
    info.supportEmail = ShamirRecoveryStatusCommonInfo::supportEmailFromJson(map);
    info.createdAt = ShamirRecoveryStatusCommonInfo::createdAtFromJson(map);
    info.expiryDate = ShamirRecoveryStatusCommonInfo::expiryDateFromJson(map);
}

// Hands back the form it was given, so the callers keep that form in a named local until str() has
// run.
TextForm& commonFields(TextForm& form, const ShamirRecoveryStatusCommonInfo& info) {
    return form.field("supportEmail", info.supportEmail)
        .field("createdAt", info.createdAt)
        .field("expiryDate", info.expiryDate)
        .field("isRefused", info.isRefused);
}

}  // namespace

std::optional<QString> ShamirRecoveryStatusCommonInfo::supportEmailFromJson(const Json& map) {
    return jsonread::optionalString(jsonread::object(map), "supportEmail");
}

std::optional<DateTimeValue> ShamirRecoveryStatusCommonInfo::createdAtFromJson(const Json& map) {
    return lenientDate(map, "createdAt");
}

std::optional<DateTimeValue> ShamirRecoveryStatusCommonInfo::expiryDateFromJson(const Json& map) {
    return lenientDate(map, "expiryDate");
}

MissingShares MissingShares::fromJson(const Json& map) {
    MissingShares status;
    readCommon(status, map);
    // The comparison is exact: "refused" gives true, "pending" or "Refused" gives false.
    status.isRefused = jsonread::requiredString(jsonread::object(map), "status") == QLatin1String("refused");
    return status;
}

QString MissingShares::toString() const {
    TextForm form(QStringLiteral("MissingShares"));
    return commonFields(form, *this).str();
}

RecoveryReady RecoveryReady::fromJson(const Json& map) {
    RecoveryReady status;
    const Json& shares = jsonread::requiredArray(jsonread::object(map), "openShares");
    status.openShares.reserve(shares.size());
    for (const Json& s : shares) status.openShares.push_back(jsonread::asString(s, "openShares"));
    readCommon(status, map);
    status.isRefused = false;
    return status;
}

QString RecoveryReady::toString() const {
    TextForm form(QStringLiteral("RecoveryReady"));
    form.secret("openShares");
    return commonFields(form, *this).str();
}
