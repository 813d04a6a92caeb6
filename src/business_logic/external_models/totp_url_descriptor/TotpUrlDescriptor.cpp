/*
 * Converts one-time password parameters between otpauth URIs, KeePass fields, JSON and log text.
 * Values coming in as text are first parsed as decimal integers and then checked against the
 * bounds in the header, and a bad one stops the import with a JsonFormatError. Stored JSON goes
 * through the same bounds check but more leniently: an out-of-range number is reported and
 * dropped. Parameters that are absent stay absent on every path, so the writers emit just what was
 * given.
 */
#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"

#include "business_logic/services/FormQuery.h"
#include "business_logic/services/foundation/DecimalInt.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

namespace {

// Both bounds are inclusive. The error carries the parameter's name and not the refused value.
int64_t checkBounds(int64_t value, int64_t min, int64_t max, std::string_view what) {
    if (value < min || value > max) throw JsonFormatError(std::string(what), "out of range");
    return value;
}

// An absent value passes through unchecked. With the bounds 1 to 10, 6 is returned as is, while 0
// and 11 throw. The signature matches boundedPeriod so that either can be handed to
// storedBoundedValue as its check.
std::optional<int64_t> boundedDigits(std::optional<int64_t> v, std::string_view what) {
    if (!v) return v;
    return checkBounds(*v, TotpUrlDescriptor::kMinDigits, TotpUrlDescriptor::kMaxDigits, what);
}

// Same contract as boundedDigits: 30 passes, 0 throws, and the upper bound 2147483647 itself is
// still accepted.
std::optional<int64_t> boundedPeriod(std::optional<int64_t> v, std::string_view what) {
    if (!v) return v;
    return checkBounds(*v, TotpUrlDescriptor::kMinPeriod, TotpUrlDescriptor::kMaxPeriod, what);
}

// Turns a failed bounds check into an absent value after reporting it. The caller reads the
// integer before this call, so an error raised by that read, such as for a value of the wrong
// type, is not caught here and still fails the whole descriptor.
template <class Check>
std::optional<int64_t> storedBoundedValue(std::optional<int64_t> v, Check check, std::string_view what) {
    try {
        return check(v, what);
    } catch (const JsonFormatError&) {
        reportException(std::current_exception(), QStringLiteral("TotpUrlDescriptor.fromJson"));
        return std::nullopt;
    }
}

// Absent text gives no value, but text that is present and does not parse throws, so a bad number
// in an import is not mistaken for a missing one.
std::optional<int64_t> decimalParameter(const std::optional<QString>& text, std::string_view what) {
    if (!text) return std::nullopt;
    const auto n = parseDecimalInt64(*text);
    if (!n) throw JsonFormatError(std::string(what), "not a decimal integer");
    return n;
}

// Form-data encoding: letters, digits and "-._~" kept, blank as "+", every
// other UTF-8 byte as "%XX".
QString encodeQueryComponent(const QString& value) {
    // Blanks are exempted from percent encoding so that the next step can turn them into "+". A
    // "+" in the value has already become "%2B" by then, so the two stay distinct: "a b+c" gives
    // "a+b%2Bc".
    QByteArray encoded = value.toUtf8().toPercentEncoding(" ");
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

}  // namespace

TotpUrlDescriptor TotpUrlDescriptor::fromSecret(const QString& secret) { return {secret, {}, {}, {}}; }

TotpUrlDescriptor TotpUrlDescriptor::fromValidatedUri(const QUrl& uri) {
    std::optional<QString> secret, algorithm, digits, period;
    // Names are matched case-sensitively and unknown ones are ignored. Numbers are parsed after
    // the loop, so for "digits=x&digits=8" only the 8 is examined.
    for (const auto& [name, value] : formQueryItems(uri)) {
        // A parameter given twice takes its last value.
        if (name == QLatin1String("secret")) secret = value;
        else if (name == QLatin1String("algorithm")) algorithm = value;
        else if (name == QLatin1String("digits")) digits = value;
        else if (name == QLatin1String("period")) period = value;
    }
    if (!secret) throw JsonFormatError("secret", "missing");
    // The braces evaluate from left to right, so when both numbers are bad the error names
    // "digits".
    return {*secret, algorithm, boundedDigits(decimalParameter(digits, "digits"), "digits"),
            boundedPeriod(decimalParameter(period, "period"), "period")};
}

TotpUrlDescriptor TotpUrlDescriptor::fromKeepass(const std::optional<QString>& algorithm,
                                                 const std::optional<QString>& length,
                                                 const std::optional<QString>& period,
                                                 const std::optional<QString>& secret) {
    if (!secret) throw JsonFormatError("TimeOtp-Secret-Base32", "missing");
    std::optional<QString> mapped;
    // An absent algorithm equals none of these texts, so it leaves the mapped value empty just as
    // an unrecognised name does.
    if (algorithm == QStringLiteral("HMAC-SHA-1")) mapped = QStringLiteral("SHA1");
    else if (algorithm == QStringLiteral("HMAC-SHA-256")) mapped = QStringLiteral("SHA256");
    else if (algorithm == QStringLiteral("HMAC-SHA-512")) mapped = QStringLiteral("SHA512");
    return {*secret, mapped, boundedDigits(decimalParameter(length, "TimeOtp-Length"), "TimeOtp-Length"),
            boundedPeriod(decimalParameter(period, "TimeOtp-Period"), "TimeOtp-Period")};
}

QString TotpUrlDescriptor::toOtpauthUrl() const {
    QStringList pairs;
    auto add = [&pairs](const char* name, const QString& value) {
        pairs.append(value.isEmpty() ? QString::fromLatin1(name)
                                     : QString::fromLatin1(name) + QLatin1Char('=') + encodeQueryComponent(value));
    };
    add("secret", secret);
    if (algorithm) add("algorithm", *algorithm);
    if (digits) add("digits", QString::number(*digits));
    if (period) add("period", QString::number(*period));
    return QStringLiteral("otpauth://totp/?") + pairs.join(QLatin1Char('&'));
}

Json TotpUrlDescriptor::toJson() const {
    Json object = Json::object();
    object["s"] = toStd(secret);
    if (algorithm) object["a"] = toStd(*algorithm);
    if (digits) object["d"] = *digits;
    if (period) object["p"] = *period;
    return object;
}

TotpUrlDescriptor TotpUrlDescriptor::fromJson(const Json& object) {
    // A value that is not an object is refused here, before its keys are looked up.
    jsonread::object(object, "totp");
    TotpUrlDescriptor d;
    d.secret = jsonread::requiredString(object, "s");
    d.algorithm = jsonread::optionalString(object, "a");
    // A stored value outside the bounds is reported and read as absent (the
    // defaults apply) so that the account holding it stays readable.
    d.digits = storedBoundedValue(jsonread::optionalStrictInt(object, "d"), boundedDigits, "d");
    d.period = storedBoundedValue(jsonread::optionalStrictInt(object, "p"), boundedPeriod, "p");
    return d;
}

// Only a missing or null value gives none; errors from fromJson pass on to the caller.
std::optional<TotpUrlDescriptor> TotpUrlDescriptor::readOptional(const Json& record, std::string_view key) {
    const Json* value = jsonread::optionalObject(record, key);
    if (!value) return std::nullopt;
    return fromJson(*value);
}

// Absence becomes an explicit null, which readOptional reads back as none.
Json TotpUrlDescriptor::writeOptional(const std::optional<TotpUrlDescriptor>& descriptor) {
    return descriptor ? descriptor->toJson() : Json(nullptr);
}

QString TotpUrlDescriptor::toString() const {
    // Just the label of the secret is handed over, so its value cannot reach the log text.
    return TextForm(QStringLiteral("TotpUrlDescriptor"))
        .secret("secret")
        .field("algorithm", algorithm)
        .field("digits", digits)
        .field("period", period)
        .str();
}

// Covers the same four fields as the equality, so equal descriptors hash alike. Each step stirs in
// the running seed, which makes the result depend on field order, and an absent field mixes a
// constant of its own instead of being skipped.
std::size_t std::hash<TotpUrlDescriptor>::operator()(const TotpUrlDescriptor& d) const {
    std::size_t seed = qHash(d.secret);
    auto mix = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(d.algorithm ? qHash(*d.algorithm) : 0x5a5a);
    mix(d.digits ? std::hash<int64_t>{}(*d.digits) : 0x6b6b);
    mix(d.period ? std::hash<int64_t>{}(*d.period) : 0x7c7c);
    return seed;
}
