#pragma once

// The state of one pairing-code display: nothing asked yet, the code being
// made, the code, or the failure.
//
// The code is a secret: with the vault's built-in password it opens the
// vault's content on the personal server. It is shown on screen only; the
// text form writes it as "***".

#include <QString>

#include <exception>
#include <variant>

struct PairingCodeReady {
    bool operator==(const PairingCodeReady&) const = default;
};

struct PairingCodeLoading {
    bool operator==(const PairingCodeLoading&) const = default;
};

struct PairingCodeSuccess {
    // The one-time transfer code: identifier and two code parts joined by "-".
    QString code;
    bool operator==(const PairingCodeSuccess&) const = default;
};

struct PairingCodeError {
    std::exception_ptr exception;
    bool operator==(const PairingCodeError&) const = default;
};

using PairingCodeState = std::variant<PairingCodeReady, PairingCodeLoading, PairingCodeSuccess, PairingCodeError>;

// "PairingCodeReady", "PairingCodeLoading", "PairingCodeSuccess(code: ***)",
// "PairingCodeError(exception: <the failure's description>)".
QString pairingCodeStateText(const PairingCodeState& state);
