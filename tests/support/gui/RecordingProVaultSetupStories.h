/*
 * Stands in for the Pro vault set-up stories in a test. A screen calls an override, which adds one
 * line of text to calls, packs the callbacks it was given into a struct and hands that struct to
 * the outcome the test has set. The outcome must be set before the screen makes the call, since it
 * is looked up once, during the call. Four outcomes are plain functions that finish inside the
 * call, while the single sign-on one is awaited and may suspend.
 */
#pragma once

// The fake of the Pro vault set-up screens' stories: each story records its
// call ("<story> <arguments>") and runs its scripted outcome with its
// callbacks (none: the story ends at once, calling nothing). The single
// sign-on outcome is a coroutine, so that it can stand in the browser.
// setInitialProVaultIndex is the real one (initialProVaultIndexNotifier).

#include "business_logic/business_state/vault_values/InitialProVault.h"
#include "gui/services/ProVaultSetupStories.h"
#include "gui/services/StoryInterface.h"

#include <QStringList>

#include <functional>

class RecordingProVaultSetupStories final : public ProVaultSetupStories {
public:
    // The overrides fill these callback structs by position, so the order of the fields must stay
    // the same as the order in the braces of the matching override.
    struct UrlCallbacks {
        CreateProVaultStory::LoaderMessage loaderMessage;
        CreateProVaultStory::OnServerNotFound onServerNotFound;
        CreateProVaultStory::OnError onError;
        CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure;
        CreateProVaultStory::OnSuccess onSuccess;
    };
    struct SsoCallbacks {
        SSOStories::OnError onError;
        SSOStories::OnRedirected onRedirected;
        SSOStories::OnVaultIndex onVaultReady;
        SSOStories::OnVaultIndex onEmailConfirmationNeeded;
    };
    // Confirmation comes before ready here, the reverse of SsoCallbacks. Both fields have the same
    // type, so swapping them would still compile and the wrong callback would run.
    struct EmailCallbacks {
        ProSetupStory::OnVaultIndex onEmailConfirmationNeeded;
        ProSetupStory::OnVaultIndex onVaultReady;
        ProSetupStory::OnError onError;
        ProSetupStory::OnUnexpectedError onUnexpectedError;
    };
    struct ValidateCallbacks {
        ProSetupStory::OnSuccess onSuccess;
        ProSetupStory::OnError onDeviceRevoked;
        ProSetupStory::OnError onError;
        ProSetupStory::OnUnexpectedError onUnexpectedError;
    };
    struct ResendCallbacks {
        ProSetupStory::OnSuccess onSuccess;
        ProSetupStory::OnError onError;
        ProSetupStory::OnUnexpectedError onUnexpectedError;
    };

    QCoro::Task<> storyCreateProVaultWithUrl(QString url, CreateProVaultStory::LoaderMessage loaderMessage,
                                             CreateProVaultStory::OnServerNotFound onServerNotFound,
                                             CreateProVaultStory::OnError onError,
                                             CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure,
                                             CreateProVaultStory::OnSuccess onSuccess) override {
        // A QCoro task starts running as soon as it is called, so this entry is in calls before
        // the caller gets the task back, even if the caller never awaits it.
        calls.append(QStringLiteral("storyCreateProVaultWithUrl ") + url);
        if (urlOutcome) {
            // The struct is a temporary that ends with this statement. An outcome that wants to
            // use a callback after it returns must copy it out of the const reference.
            urlOutcome({std::move(loaderMessage), std::move(onServerNotFound), std::move(onError),
                        std::move(onDnsLookupFailure), std::move(onSuccess)});
        }
        co_return;
    }
    QCoro::Task<> enrollVaultWithSSO(QString serverUrl, ProVaultConfig config, SSOStories::OnError onError,
                                     SSOStories::OnRedirected onRedirected, SSOStories::OnVaultIndex onVaultReady,
                                     SSOStories::OnVaultIndex onEmailConfirmationNeeded) override {
        calls.append(QStringLiteral("enrollVaultWithSSO ") + serverUrl + QStringLiteral(" ") + config.bankName);
        if (!ssoOutcome) co_return;
        // The copy lives in this coroutine's frame. If the outcome is a lambda coroutine, its
        // captures live in the function object, so they stay valid while it is suspended even when
        // the test replaces ssoOutcome.
        const auto outcome = ssoOutcome;
        // The callbacks are passed by value because the braced temporary is gone before the await
        // below; a reference to it would dangle once the outcome suspends.
        QCoro::Task<> running = outcome({std::move(onError), std::move(onRedirected), std::move(onVaultReady),
                                         std::move(onEmailConfirmationNeeded)});
        co_await std::move(running);
    }
    QCoro::Task<> proSetupSubmitEmail(ProVaultConfig config, QString email, QString serverUrl,
                                      ProSetupStory::OnVaultIndex onEmailConfirmationNeeded,
                                      ProSetupStory::OnVaultIndex onVaultReady, ProSetupStory::OnError onError,
                                      ProSetupStory::OnUnexpectedError onUnexpectedError) override {
        calls.append(QStringLiteral("proSetupSubmitEmail ") + config.bankName + QStringLiteral(" ") + email +
                     QStringLiteral(" ") + serverUrl);
        if (emailOutcome) {
            emailOutcome({std::move(onEmailConfirmationNeeded), std::move(onVaultReady), std::move(onError),
                          std::move(onUnexpectedError)});
        }
        co_return;
    }
    QCoro::Task<> onValidateEmail(QString code, int64_t vaultIndex, ProSetupStory::OnSuccess onSuccess,
                                  ProSetupStory::OnError onDeviceRevoked, ProSetupStory::OnError onError,
                                  ProSetupStory::OnUnexpectedError onUnexpectedError) override {
        // With code "1234" and vaultIndex 7 the entry reads "onValidateEmail 1234 7".
        calls.append(QStringLiteral("onValidateEmail %1 %2").arg(code).arg(vaultIndex));
        if (validateOutcome) {
            validateOutcome({std::move(onSuccess), std::move(onDeviceRevoked), std::move(onError),
                             std::move(onUnexpectedError)});
        }
        co_return;
    }
    QCoro::Task<> onResendEmail(int64_t vaultIndex, ProSetupStory::OnSuccess onSuccess, ProSetupStory::OnError onError,
                                ProSetupStory::OnUnexpectedError onUnexpectedError) override {
        calls.append(QStringLiteral("onResendEmail %1").arg(vaultIndex));
        if (resendOutcome) resendOutcome({std::move(onSuccess), std::move(onError), std::move(onUnexpectedError)});
        co_return;
    }
    // The leading :: selects the global function; without it the method would call itself without
    // end. This call adds nothing to calls.
    void setInitialProVaultIndex(int64_t vaultIndex) override { ::setInitialProVaultIndex(vaultIndex); }

    // Entries of all the stories share this one list in call order, so a test can check the order
    // between different stories as well as the arguments.
    QStringList calls;
    std::function<void(const UrlCallbacks&)> urlOutcome;
    // Takes its struct by value and returns a task, unlike the other outcomes, because it may
    // still need the callbacks after it has suspended.
    std::function<QCoro::Task<>(SsoCallbacks)> ssoOutcome;
    std::function<void(const EmailCallbacks&)> emailOutcome;
    std::function<void(const ValidateCallbacks&)> validateOutcome;
    std::function<void(const ResendCallbacks&)> resendOutcome;
};
