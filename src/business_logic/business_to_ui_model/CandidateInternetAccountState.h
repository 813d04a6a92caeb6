#pragma once

// An internet account about to be created (by an import or by the engines),
// before it has an identifier; compared with the existing accounts to find an
// exact same one. Its text form hides the password, the note and the
// one-time-password key.

#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CandidateInternetAccountState {
    QString name;
    QStringList urls;
    QString login;
    QString password;
    std::optional<QString> note;
    std::optional<TotpUrlDescriptor> totp;

    bool operator==(const CandidateInternetAccountState&) const = default;
    QString toString() const;
};
