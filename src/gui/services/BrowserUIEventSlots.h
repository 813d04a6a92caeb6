#pragma once

// The screen side of the browser extensions' lock and unlock requests
// (BrowserUIEvents' two slots), on the current navigator.
//
// lockVaultRequest(index): closes the password dialog if one is shown; finds
// the vault (none: NoVaultWithIdError "No vault with id <index>"); locks it
// (a Pro vault's lock awaited, a personal vault's started); then, when the
// navigator has a screen and the locked vault was the current one, pops to
// the vault list (another vault's screen stays as it is).
//
// unlockVaultRequest(index): closes the password dialog; finds the vault
// (same failure); pops to the vault list; locks every vault; when the
// navigator still has a screen, brings the window forward and, on the next
// turn, runs the unlock road (selectVaultToUnlock), whose success pushes
// VaultScreen. Completes when the road has ended, whatever its outcome.
// Only this request brings a hidden window forward.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <QCoroTask>

#include <cstdint>

class NoVaultWithIdError final : public ProgrammingError {
public:
    explicit NoVaultWithIdError(int64_t vaultIndex)
        : ProgrammingError(QStringLiteral("No vault with id ") + QString::number(vaultIndex)) {}
};

class BrowserUIEventSlots {
public:
    // Fills BrowserUIEvents' two slots.
    static void fill();

    static QCoro::Task<> lockVaultRequest(int64_t vaultIndex);
    static QCoro::Task<> unlockVaultRequest(int64_t vaultIndex);
};
