#pragma once

// The reset of a forgotten Pro master password, in two steps: "Request reset"
// (the code field emptied, then storyRequestMasterPasswordReset: "Email sent.",
// "Request sent to admin." or the failure's toast) and "Verify code" (the code
// required, then storyVerifyMasterPasswordResetCode: the new password asked on
// a pushed CreateMasterPasswordScreen; saved: "Password saved" and back to the
// vault list; opened: a VaultScreen pushed; failed: "Cannot verify reset token: "
// and the failure's text, the screen staying). The saved and opened callbacks
// act through the navigator: the first one removes this screen.

#include "gui/app/Route.h"
#include "gui/l10n/AppLocalizations.h"

#include <cstdint>
#include <exception>

class FreezeSafeTextFormField;

class ProVaultResetPasswordScreen : public Route {
    Q_OBJECT
public:
    explicit ProVaultResetPasswordScreen(int64_t vaultIndex, QWidget* parent = nullptr);

    FreezeSafeTextFormField* codeField() const { return m_code; }
    void requestReset();
    void verifyCode();

private:
    int64_t m_vaultIndex;
    FreezeSafeTextFormField* m_code = nullptr;
};

// The toast of a failed reset, on this screen and through single sign-on:
// "Cannot verify reset token: " and the failure's message (that of its kind
// when it has one, else its own text as an outside text; nothing without a failure).
QString resetTokenFailureText(const std::exception_ptr& error,
                              const AppLocalizations& language = AppLocalizations::current());
