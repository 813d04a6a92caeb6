#pragma once

// The key of a time-based one-time password with its parameters. Absent
// parameters stay absent in every form (the code computation reads them as
// 6 digits, 30 seconds and SHA1). Digits and period are bounded wherever a
// descriptor is read from outside, so that no computation divides by zero or
// pads without limit.
//
// JSON form: {"s": secret, "a": algorithm, "d": digits, "p": period}, in this
// order, absent keys left out. Where the descriptor itself is optional it is
// written as null when absent.

#include "business_logic/services/foundation/Json.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

struct TotpUrlDescriptor {
    static constexpr int64_t kMinDigits = 1;
    static constexpr int64_t kMaxDigits = 10;
    static constexpr int64_t kMinPeriod = 1;
    static constexpr int64_t kMaxPeriod = 2147483647;

    QString secret;
    std::optional<QString> algorithm;
    std::optional<int64_t> digits;
    std::optional<int64_t> period;

    bool operator==(const TotpUrlDescriptor&) const = default;

    // A key typed by hand: no algorithm, digits or period.
    static TotpUrlDescriptor fromSecret(const QString& secret);

    // An "otpauth://totp/...?secret=..." URI already validated by the caller.
    // "secret" required; "algorithm" unchanged; "digits" and "period" decimal
    // integers. Raises JsonFormatError (naming the parameter) when "secret" is
    // missing or a number is not a decimal integer or out of bounds.
    static TotpUrlDescriptor fromValidatedUri(const QUrl& uri);

    // The fields of a KeePass entry ("TimeOtp-Algorithm", "TimeOtp-Length",
    // "TimeOtp-Period", "TimeOtp-Secret-Base32"). "HMAC-SHA-1/256/512" map to
    // "SHA1/256/512", any other algorithm to none. Same errors as above; an
    // absent secret is a JsonFormatError too.
    static TotpUrlDescriptor fromKeepass(const std::optional<QString>& algorithm,
                                         const std::optional<QString>& length,
                                         const std::optional<QString>& period,
                                         const std::optional<QString>& secret);

    // "otpauth://totp/?secret=...&algorithm=...&digits=...&period=..." with the
    // absent parameters left out and values encoded as form data.
    QString toOtpauthUrl() const;

    // The JSON form (absent keys left out).
    Json toJson() const;
    // Reads the JSON form: "s" a text; "a" a text, null or absent; "d" and "p"
    // integers, null or absent. JsonTypeError / JsonFormatError (bounds).
    static TotpUrlDescriptor fromJson(const Json& object);

    // An optional descriptor under `key`: null or missing gives none, any other
    // value must be an object in the JSON form.
    static std::optional<TotpUrlDescriptor> readOptional(const Json& record, std::string_view key);
    static Json writeOptional(const std::optional<TotpUrlDescriptor>& descriptor);

    // Text form for logs; the secret shows as "***".
    QString toString() const;
};

template <>
struct std::hash<TotpUrlDescriptor> {
    std::size_t operator()(const TotpUrlDescriptor& d) const;
};
