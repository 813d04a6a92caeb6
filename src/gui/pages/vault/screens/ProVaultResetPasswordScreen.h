#pragma once

// The reset of a forgotten Pro master password, in two steps: "Request reset"
// (the code field emptied, then storyRequestMasterPasswordReset: "Email sent.",
// "Request sent to admin." or the failure's toast) and "Verify code" (the code
// required, then storyVerifyMasterPasswordResetCode: the new password asked on
// a pushed CreateMasterPasswordScreen; saved: "Password saved" and back to the
// vault list; opened: a VaultScreen pushed; failed: "Cannot verify reset token : "
// and the failure's text, the screen staying). The saved and opened callbacks
// act through the navigator: the first one removes this screen.

#include "gui/app/Route.h"

#include <cstdint>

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
