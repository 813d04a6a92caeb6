#pragma once

// A Pro server's answer to a redeemed OpenID Connect code: the single sign-on
// session (a secret) and the e-mail address the provider vouched for.

#include <QString>

struct SSOAuthenticatedResult {
    QString openidSession;
    QString email;

    bool operator==(const SSOAuthenticatedResult&) const = default;

    // The session shows as "***".
    QString toString() const {
        return QStringLiteral("SSOAuthenticatedResult(openidSession: ***, email: ") + email + u')';
    }
};
