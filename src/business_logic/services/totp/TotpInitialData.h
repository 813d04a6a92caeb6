#pragma once

// What a one-time-password link gives to the account creation screen: the
// issuer (never absent, possibly empty), the account name when the link's label
// names one, and the key. Its text form hides the key's secret.

#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"

#include <QString>

#include <optional>

struct TotpInitialData {
    QString issuer;
    std::optional<QString> accountName;
    TotpUrlDescriptor totp;

    bool operator==(const TotpInitialData&) const = default;
    // "TotpInitialData(issuer: ..., accountName: ..., totp: TotpUrlDescriptor(secret: ***, ...))".
    QString toString() const;
};
