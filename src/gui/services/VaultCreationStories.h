#pragma once

// What the vault creation screens ask (StoryInterface.h):
//
// - isVaultNameTaken: whether a personal vault has exactly that name
//   (VaultListOrchestrator::isVaultNameTaken).
// - storyCreateProVaultWithPreconfig: reads the machine's preconfigured Pro
//   server (CreateProVaultStory, with its callbacks in its order).
// - storyCreatePersoVault: a new personal vault under that name
//   (PersoVaultCreationStories, with its callbacks in its order).
// - storySubmitPersoVaultRecoveryCode / storyValidatePersoVaultRecoveryQrCode:
//   a personal vault rebuilt from a trusted contact's data backup, and
//   whether a pasted text is a data-backup link (PersoVaultCreationStories).
// - storySubmitPersoPasswordForgottenCode /
//   storyValidatePersoPasswordForgottenQrCode: a forgotten master password
//   replaced with a trusted contact's code, and whether a pasted text is a
//   password-backup link (MasterPasswordStories).

#include "business_logic/stories/master_password/MasterPasswordStories.h"
#include "business_logic/stories/perso_vault_creation/PersoVaultCreationStories.h"
#include "business_logic/stories/pro_vault/CreateProVaultStory.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class VaultCreationStories {
public:
    virtual ~VaultCreationStories() = default;

    virtual bool isVaultNameTaken(const QString& name) = 0;
    virtual QCoro::Task<> storyCreateProVaultWithPreconfig(
        CreateProVaultStory::LoaderMessage loaderMessage, CreateProVaultStory::OnError onError, CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure,
        CreateProVaultStory::OnNoPreconfiguration onNoPreconfiguration,
        CreateProVaultStory::OnServerNotFound onServerNotFound, CreateProVaultStory::OnSuccess onSuccess) = 0;
    virtual QCoro::Task<> storyCreatePersoVault(QString name, PersoVaultCreationStories::OnName onNameAlreadyUsed,
                                                PersoVaultCreationStories::OnName onCreated,
                                                PersoVaultCreationStories::Callback onOpenVault,
                                                PersoVaultCreationStories::OnException onError,
                                                PersoVaultCreationStories::Callback onUnexpectedError) = 0;
    virtual QCoro::Task<> storySubmitPersoVaultRecoveryCode(QString code, QString name,
                                                            PersoVaultCreationStories::AskPasswordWithCheck askPassword,
                                                            PersoVaultCreationStories::OnName onNameAlreadyUsed,
                                                            PersoVaultCreationStories::Callback onLeave,
                                                            PersoVaultCreationStories::OnName onRestored,
                                                            PersoVaultCreationStories::OnException onError,
                                                            PersoVaultCreationStories::Callback onUnexpectedError) = 0;
    virtual bool storyValidatePersoVaultRecoveryQrCode(const QString& text) = 0;
    virtual QCoro::Task<> storySubmitPersoPasswordForgottenCode(QString code, int64_t vaultIndex,
                                                                MasterPasswordStories::AskNewPassword askNewPassword,
                                                                MasterPasswordStories::Callback onPasswordUpdated,
                                                                MasterPasswordStories::Callback onOpenVault,
                                                                MasterPasswordStories::OnException onError,
                                                                MasterPasswordStories::Callback onUnexpectedError) = 0;
    virtual bool storyValidatePersoPasswordForgottenQrCode(const QString& text) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<VaultCreationStories> makeProduction();
};
