#pragma once

// Time-based one-time passwords (RFC 6238 time steps, RFC 4226 truncation):
// recognising and reading "otpauth://totp/..." links, computing the current
// code and the seconds left in the current window. Pure apart from the clock,
// which callers may pass.

#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"
#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/totp/TotpInitialData.h"

#include <QString>
#include <QUrl>

class TotpStories {
public:
    // Scheme "otpauth", host "totp" and a "secret" parameter (any value).
    static bool validateTotpUri(const QUrl& uri);

    // The link's label (first path segment, form-decoded) "issuer:account"
    // gives both; a label without ":" is the issuer alone; without a label, the
    // "issuer" parameter or "". The key is TotpUrlDescriptor::fromValidatedUri.
    // A link validateTotpUri refuses raises std::invalid_argument ("Uri ...
    // should be validated before calling [extractDataFromUri]", the query's
    // values hidden); a bad digits or period value raises JsonFormatError.
    static TotpInitialData extractDataFromUri(const QUrl& uri);

    // The code at `now`: 6 digits and 30 seconds unless the key says otherwise
    // (a period that is not positive counts as 30, digits above 10 as 10; with
    // digits not positive the number is taken modulo 10^6 and not padded);
    // HMAC-SHA-1, -256 or -512 by the algorithm's exact text, SHA-1 otherwise.
    // The key is the base32 secret (upper-cased, white space and "=" removed,
    // any length); a secret with any other character is used as its UTF-8
    // bytes repeated to the digest size, and then an absent or unknown
    // algorithm means SHA-256. Never fails. Logs "generateTotp" at most once a minute.
    static QString generateTotp(const TotpUrlDescriptor& totp, const DateTimeValue& now = DateTimeValue::now());

    // The seconds left in the window of `period` seconds that holds `now`:
    // period minus the Unix seconds modulo period, 1 to period (the windows
    // generateTotp counts; a period that is not positive counts as 30).
    static int remainingTotpSeconds(const DateTimeValue& now = DateTimeValue::now(), int64_t period = 30);
};
