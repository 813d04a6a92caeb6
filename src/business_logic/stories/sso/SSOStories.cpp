/*
 * Turns the callback-driven sign-in into two coroutine stories that read from top to bottom. Each
 * story creates a shared outcome, hands startProtocol callbacks that settle it, and suspends until
 * one of them has. An identity then goes on to the enrolment or to the master password reset, a
 * failure text is thrown and handled after the try block, and a provider's error has been told by
 * its callback, so the story just ends. The enrolment tells failures through onError, while the
 * reset shows most of them as toasts.
 */
#include "business_logic/stories/sso/SSOStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/validators/Validators.h"
#include "business_logic/stories/pro_setup/ProSetupStory.h"
#include "business_logic/stories/sso/SSO.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace {

const QString kStartContext = QStringLiteral("SSO.startProtocol");

// The sign-in did not give an identity: the text its end was given
// ("authentication_failed", "sign_in_expired", or a failure's text).
class SSOSignInFailedException final : public UserException {
public:
    explicit SSOSignInFailedException(QString text) : UserException(std::move(text)) {}
};

// The Pro server's configuration offers no single sign-on.
class SSONotConfiguredException final : public ProgrammingError {
public:
    SSONotConfiguredException()
        : ProgrammingError(QStringLiteral("No single sign-on is configured for this Pro server")) {}
};

// The one outcome of a sign-in, awaited by the story: an identity, a failure
// text, or the end of a sign-in whose error the screen was already told.
struct SSOOutcome {
    // Set once and never cleared; the first callback to settle wins and later ones change nothing.
    // Settled with neither result nor failure means that the user was already told of a provider's
    // error.
    bool settled = false;
    std::optional<SSOAuthenticatedResult> result;
    std::optional<QString> failure;
    // Null until the story suspends, and null again once its resumption is queued.
    std::coroutine_handle<> waiter;

    void settle() {
        // Set before the waiter is looked at: when startProtocol reports an error while it still
        // runs, nobody waits yet, and await_ready later sees the flag and skips the suspension.
        settled = true;
        // Resumed from the event loop, never from inside the callback's caller.
        if (const std::coroutine_handle<> handle = std::exchange(waiter, {})) {
            // The exchange has emptied waiter, so the handle is queued once at most; resuming a
            // coroutine twice would be undefined.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
    void succeed(const SSOAuthenticatedResult& identity) {
        if (settled) return;
        result = identity;
        settle();
    }
    void fail(const QString& text) {
        if (settled) return;
        failure = text;
        settle();
    }
    void end() {
        if (!settled) settle();
    }
};

// Holds no ownership (the story keeps the outcome alive): trivially destructible,
// as temporaries of a co_await expression must be with GCC 12.
struct SSOOutcomeAwaiter {
    // Valid across the suspension because the story's own shared_ptr lies in its coroutine frame.
    SSOOutcome* outcome;
    bool await_ready() const noexcept { return outcome->settled; }
    // There is room for one waiter: a second await on the same outcome would overwrite the first
    // handle, which would then never resume.
    void await_suspend(std::coroutine_handle<> handle) { outcome->waiter = handle; }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<> SSOStories::enrollVaultWithSSO(QString serverUrl, ProVaultConfig config, OnError onError,
                                             OnRedirected onRedirected, OnVaultIndex onVaultReady,
                                             OnVaultIndex onEmailConfirmationNeeded) {
    addLog(QStringLiteral("SSOStories.enrollVaultWithSSO"));
    // Shared because the callbacks are kept in the pending sign-in, whose lifetime is separate
    // from this coroutine's frame.
    const auto outcome = std::make_shared<SSOOutcome>();
    std::exception_ptr failure;
    try {
        // Thrown inside the try, so a missing configuration is reported and told through onError
        // like other failures.
        if (!config.ssoConfigs || config.ssoConfigs->empty()) throw SSONotConfiguredException();
        const SSOConfig sso = config.ssoConfigs->front();

        // A provider's error ends the story with its description (its code when it has none).
        const SSO::OnProviderError tellError = [outcome, onError](const QString& error,
                                                                  const std::optional<QString>& description) {
            // Keeps onError to one call, should an error come after the outcome is settled.
            if (outcome->settled) return;
            // Settling only queues the story's resumption, so onError below still runs before the
            // story goes on.
            outcome->end();
            if (onError) onError(description && !description->isEmpty() ? *description : error);
        };
        const SSO::OnProviderError tellProgrammingError = [tellError](const QString& error,
                                                                      const std::optional<QString>& description) {
            const QString text = description && !description->isEmpty() ? *description : error;
            reportException(std::make_exception_ptr(SSOProgrammingError(text)), kStartContext);
            tellError(error, description);
        };
        // The last four callbacks are, in order, for programming, provider configuration,
        // temporary server and user action errors. They share one type, so the compiler would not
        // notice a swap; only the first also sends a report.
        auto starting = SSO::startProtocol(
            sso.clientId, false, sso.openidConfigurationUrl, serverUrl,
            [outcome](const SSOAuthenticatedResult& identity) { outcome->succeed(identity); },
            [outcome](const QString& text) { outcome->fail(text); },
            [onRedirected] {
                showLoader();
                if (onRedirected) onRedirected();
            },
            tellProgrammingError, tellError, tellError, tellError);
        // Completion means that the page was opened or an error was told, not that the user has
        // signed in; the outcome is awaited separately below.
        co_await std::move(starting);

        // As long as the user takes in the browser, within the sign-in's lifetime.
        co_await SSOOutcomeAwaiter{outcome.get()};
        // Failure is tested first, since a failed outcome has no result either and would otherwise
        // end silently at the next check.
        if (outcome->failure) throw SSOSignInFailedException(*outcome->failure);
        if (!outcome->result) co_return;  // a provider error, already told

        // onEmailConfirmationNeeded goes before onVaultReady here, the reverse of this method's
        // own parameters, and both have the same type. config and serverUrl are moved away and
        // must not be used after this.
        auto enrolling = ProSetupStory::enrolWithEmailSubStory(std::move(config), outcome->result->email,
                                                               std::move(serverUrl), outcome->result->openidSession,
                                                               onEmailConfirmationNeeded, onVaultReady);
        co_await std::move(enrolling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // The failure may come after the browser's return, when the loader is showing.
    hideLoader();
    reportException(failure, kStartContext);
    if (onError) onError(describeException(failure));
}

QCoro::Task<> SSOStories::storyResetMasterPasswordWithSSO(MasterPasswordResetStories::Callback onSuccess,
                                                          MasterPasswordResetStories::AskNewPassword askNewPassword,
                                                          MasterPasswordResetStories::Callback onOpenVault,
                                                          MasterPasswordResetStories::OnError onError,
                                                          ProVaultPublicDescription description) {
    const QString story = QStringLiteral("storyResetMasterPasswordWithSSO");
    addLog(story);
    const auto outcome = std::make_shared<SSOOutcome>();
    std::exception_ptr failure;
    try {
        const ProVaultConfig& config = description.config();
        if (!config.ssoConfigs || config.ssoConfigs->empty()) throw SSONotConfiguredException();
        const SSOConfig sso = config.ssoConfigs->front();

        // A provider's error ends the story with a toast: its description, or its code.
        const SSO::OnProviderError tellError = [outcome](const QString& error,
                                                         const std::optional<QString>& errorDescription) {
            // Only the first end of the sign-in is shown, so a second error brings no second
            // toast.
            if (outcome->settled) return;
            outcome->end();
            hideLoader();
            TessarynNotifications::error(errorDescription && !errorDescription->isEmpty() ? *errorDescription : error);
        };
        const SSO::OnProviderError tellProgrammingError = [tellError](const QString& error,
                                                                      const std::optional<QString>& errorDescription) {
            const QString text = errorDescription && !errorDescription->isEmpty() ? *errorDescription : error;
            reportException(std::make_exception_ptr(SSOProgrammingError(text)), kStartContext);
            tellError(error, errorDescription);
        };
        // true asks the provider for a fresh login, so a session left open in the browser is not
        // enough to reset a master password.
        auto starting = SSO::startProtocol(
            sso.clientId, true, sso.openidConfigurationUrl, description.serverUrl(),
            [outcome](const SSOAuthenticatedResult& identity) { outcome->succeed(identity); },
            [outcome](const QString& text) { outcome->fail(text); }, [] { showLoader(); }, tellProgrammingError,
            tellError, tellError, tellError);
        co_await std::move(starting);

        co_await SSOOutcomeAwaiter{outcome.get()};
        if (outcome->failure) throw SSOSignInFailedException(*outcome->failure);
        if (!outcome->result) co_return;  // a provider error, already shown

        // The user may sign in at the provider as somebody else. Comparing before the session is
        // used keeps that identity from resetting this vault's password.
        if (!isEmailEquivalentTo(outcome->result->email, description.email())) {
            hideLoader();
            // onError is still usable here, as it is moved away only on the path that goes on to
            // the reset.
            if (onError) onError(std::make_exception_ptr(SSOEmailMismatchException()));
            co_return;
        }
        // The callbacks go in as error, success, new password, open vault, unlike this method's
        // order; onSuccess and onOpenVault share a type, so a swap would compile.
        auto resetting = MasterPasswordResetStories::_resetMasterPassword(
            std::move(onError), std::move(onSuccess), std::move(askNewPassword), std::move(onOpenVault),
            MasterPasswordResetWithSSO{outcome->result->openidSession}, description.index());
        co_await std::move(resetting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    hideLoader();
    reportException(failure, story);
    // A toast rather than onError, which may already have been moved into the reset when the
    // failure arrives.
    TessarynNotifications::error(describeException(failure));
}
