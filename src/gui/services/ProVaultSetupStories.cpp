/*
 * Connects the Pro vault set-up screens to the static functions of three story classes and to one
 * free function. The enrolment members need a ProVaultConfig, so the configuration has to be
 * obtained first; the two members for the validation code need a vault index instead, so they
 * follow an enrolment. The members that return a task are plain functions, and the story's task
 * reaches the screen as it is.
 */
#include "gui/services/ProVaultSetupStories.h"

#include "business_logic/business_state/vault_values/InitialProVault.h"

namespace {

class ProVaultSetupStoriesForwarder final : public ProVaultSetupStories {
public:
    QCoro::Task<> storyCreateProVaultWithUrl(QString url, CreateProVaultStory::LoaderMessage loaderMessage,
                                             CreateProVaultStory::OnServerNotFound onServerNotFound,
                                             CreateProVaultStory::OnError onError,
                                             CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure,
                                             CreateProVaultStory::OnSuccess onSuccess) override {
        return CreateProVaultStory::storyCreateProVaultWithUrl(std::move(url), std::move(loaderMessage),
                                                               std::move(onServerNotFound), std::move(onError),
                                                               std::move(onDnsLookupFailure), std::move(onSuccess));
    }
    // onVaultReady and onEmailConfirmationNeeded share one type, and proSetupSubmitEmail takes its
    // pair in the opposite order. Match them by name, not by position.
    QCoro::Task<> enrollVaultWithSSO(QString serverUrl, ProVaultConfig config, SSOStories::OnError onError,
                                     SSOStories::OnRedirected onRedirected, SSOStories::OnVaultIndex onVaultReady,
                                     SSOStories::OnVaultIndex onEmailConfirmationNeeded) override {
        return SSOStories::enrollVaultWithSSO(std::move(serverUrl), std::move(config), std::move(onError),
                                              std::move(onRedirected), std::move(onVaultReady),
                                              std::move(onEmailConfirmationNeeded));
    }
    // email and serverUrl are neighbouring QStrings: swapped, they would compile, and the address
    // would be used as the server.
    QCoro::Task<> proSetupSubmitEmail(ProVaultConfig config, QString email, QString serverUrl,
                                      ProSetupStory::OnVaultIndex onEmailConfirmationNeeded,
                                      ProSetupStory::OnVaultIndex onVaultReady, ProSetupStory::OnError onError,
                                      ProSetupStory::OnUnexpectedError onUnexpectedError) override {
        return ProSetupStory::proSetupSubmitEmail(std::move(config), std::move(email), std::move(serverUrl),
                                                  std::move(onEmailConfirmationNeeded), std::move(onVaultReady),
                                                  std::move(onError), std::move(onUnexpectedError));
    }
    // onDeviceRevoked and onError have the same type, so their order alone keeps a revoked device
    // apart from other errors. vaultIndex is a plain integer, for which a move would be a copy
    // anyway.
    QCoro::Task<> onValidateEmail(QString code, int64_t vaultIndex, ProSetupStory::OnSuccess onSuccess,
                                  ProSetupStory::OnError onDeviceRevoked, ProSetupStory::OnError onError,
                                  ProSetupStory::OnUnexpectedError onUnexpectedError) override {
        return ProSetupStory::onValidateEmail(std::move(code), vaultIndex, std::move(onSuccess),
                                              std::move(onDeviceRevoked), std::move(onError),
                                              std::move(onUnexpectedError));
    }
    // Unlike onValidateEmail, this has no separate callback for a revoked device.
    QCoro::Task<> onResendEmail(int64_t vaultIndex, ProSetupStory::OnSuccess onSuccess, ProSetupStory::OnError onError,
                                ProSetupStory::OnUnexpectedError onUnexpectedError) override {
        return ProSetupStory::onResendEmail(vaultIndex, std::move(onSuccess), std::move(onError),
                                            std::move(onUnexpectedError));
    }
    // The leading :: selects the free function of the same name. Without it the call would find
    // this member and recurse without end.
    void setInitialProVaultIndex(int64_t vaultIndex) override { ::setInitialProVaultIndex(vaultIndex); }
};

}  // namespace

// Each call builds a new forwarder; having no fields, the instances are interchangeable.
std::shared_ptr<ProVaultSetupStories> ProVaultSetupStories::makeProduction() {
    return std::make_shared<ProVaultSetupStoriesForwarder>();
}
