#pragma once

// The proof of a right to reset a Pro vault's master password: the reset code
// the user received by e-mail, or the session of a finished single sign-on.
// Both are secrets: no text form.

#include <QString>

#include <variant>

struct MasterPasswordResetWithToken {
    QString resetToken;
    bool operator==(const MasterPasswordResetWithToken&) const = default;
};

struct MasterPasswordResetWithSSO {
    QString openidSession;
    bool operator==(const MasterPasswordResetWithSSO&) const = default;
};

using MasterPasswordResetType = std::variant<MasterPasswordResetWithToken, MasterPasswordResetWithSSO>;
