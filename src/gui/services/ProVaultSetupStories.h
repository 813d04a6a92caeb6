#pragma once

// What the Pro vault set-up screens ask (StoryInterface.h), with each story's
// arguments and callbacks in the story's order:
//
// - storyCreateProVaultWithUrl: the configuration of the Pro server a typed
//   address or a set-up link names (CreateProVaultStory);
// - enrollVaultWithSSO: the enrolment through the company's single sign-on
//   (SSOStories);
// - proSetupSubmitEmail, onValidateEmail, onResendEmail: the enrolment with
//   the professional e-mail address and its validation code (ProSetupStory);
// - setInitialProVaultIndex: the enrolled vault named as the one the vault
//   list opens first (InitialProVault.h).

#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"
#include "business_logic/stories/pro_setup/ProSetupStory.h"
#include "business_logic/stories/pro_vault/CreateProVaultStory.h"
#include "business_logic/stories/sso/SSOStories.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>

class ProVaultSetupStories {
public:
    virtual ~ProVaultSetupStories() = default;

    virtual QCoro::Task<> storyCreateProVaultWithUrl(QString url, CreateProVaultStory::LoaderMessage loaderMessage,
                                                     CreateProVaultStory::OnServerNotFound onServerNotFound,
                                                     CreateProVaultStory::OnError onError,
                                                     CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure,
                                                     CreateProVaultStory::OnSuccess onSuccess) = 0;
    virtual QCoro::Task<> enrollVaultWithSSO(QString serverUrl, ProVaultConfig config, SSOStories::OnError onError,
                                             SSOStories::OnRedirected onRedirected,
                                             SSOStories::OnVaultIndex onVaultReady,
                                             SSOStories::OnVaultIndex onEmailConfirmationNeeded) = 0;
    virtual QCoro::Task<> proSetupSubmitEmail(ProVaultConfig config, QString email, QString serverUrl,
                                              ProSetupStory::OnVaultIndex onEmailConfirmationNeeded,
                                              ProSetupStory::OnVaultIndex onVaultReady, ProSetupStory::OnError onError,
                                              ProSetupStory::OnUnexpectedError onUnexpectedError) = 0;
    virtual QCoro::Task<> onValidateEmail(QString code, int64_t vaultIndex, ProSetupStory::OnSuccess onSuccess,
                                          ProSetupStory::OnError onDeviceRevoked, ProSetupStory::OnError onError,
                                          ProSetupStory::OnUnexpectedError onUnexpectedError) = 0;
    virtual QCoro::Task<> onResendEmail(int64_t vaultIndex, ProSetupStory::OnSuccess onSuccess,
                                        ProSetupStory::OnError onError,
                                        ProSetupStory::OnUnexpectedError onUnexpectedError) = 0;
    virtual void setInitialProVaultIndex(int64_t vaultIndex) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<ProVaultSetupStories> makeProduction();
};
