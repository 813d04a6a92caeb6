#pragma once

// Enrolling a Pro vault, or resetting its forgotten master password, with the
// identity the company's single sign-on vouches for, instead of a code sent
// by e-mail.

#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/stories/pro_vault/master_password_reset/MasterPasswordResetStories.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>

class SSOStories {
public:
    using OnError = std::function<void(const QString& message)>;
    using OnRedirected = std::function<void()>;
    using OnVaultIndex = std::function<void(int64_t vaultIndex)>;

    // Signs in with the first single sign-on configuration of config
    // ("prompt" "select_account"), then enrols the vault for the e-mail
    // address and session the Pro server obtained (as ProSetupStory's
    // enrolment with that session). The browser's return shows the loader and
    // calls onRedirected(). Authorised or already enrolled: loader hidden,
    // onVaultReady(index); a code sent or pending: onEmailConfirmationNeeded(index).
    //
    // onError(message) once, and the story ends: with the provider's error
    // description, or its error code when it gave none (a provider error of
    // the programming kind also reported under "SSO.startProtocol" as an
    // SSOProgrammingError); or, loader hidden and the failure reported under
    // "SSO.startProtocol", with the failure's text ("authentication_failed",
    // "sign_in_expired", a refused enrolment, no single sign-on configured...).
    // Completes when the sign-in and the enrolment have ended.
    static QCoro::Task<> enrollVaultWithSSO(QString serverUrl, ProVaultConfig config, OnError onError,
                                            OnRedirected onRedirected, OnVaultIndex onVaultReady,
                                            OnVaultIndex onEmailConfirmationNeeded);

    // Signs in with the first single sign-on configuration of the vault's
    // configuration, the provider asked for a fresh login ("prompt" "login");
    // the browser's return shows the loader. A provider's error shows an error
    // toast with its description, or its error code when it gave none (one of
    // the programming kind also reported under "SSO.startProtocol" as an
    // SSOProgrammingError), and ends the story. An identity whose e-mail
    // address is not equivalent to the vault's (letter case and a "+"
    // sub-address aside): loader hidden, onError(SSOEmailMismatchException),
    // nothing asked of the Pro server. Otherwise the reset's common part
    // (MasterPasswordResetStories::_resetMasterPassword) with the sign-in's
    // session. Any other failure (no single sign-on configured, the sign-in
    // failing or expiring): loader hidden, reported under
    // "storyResetMasterPasswordWithSSO" and shown in an error toast.
    // Completes when the sign-in and the reset have ended.
    static QCoro::Task<> storyResetMasterPasswordWithSSO(MasterPasswordResetStories::Callback onSuccess,
                                                         MasterPasswordResetStories::AskNewPassword askNewPassword,
                                                         MasterPasswordResetStories::Callback onOpenVault,
                                                         MasterPasswordResetStories::OnError onError,
                                                         ProVaultPublicDescription description);
};
