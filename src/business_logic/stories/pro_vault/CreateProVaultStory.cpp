/*
 * Turns a server address, typed or preconfigured, into a configuration the set-up can go on with.
 * The preconfigured entry point only looks up the address and hands it to the URL story, which
 * asks one server per pass of its loop and starts again when the answer names another. Each
 * request first sorts its outcome into local variables; the loader is hidden and a callback chosen
 * after that, outside the request's own try block. What the URL story throws passes to its caller,
 * and the preconfigured story catches it.
 */
#include "business_logic/stories/pro_vault/CreateProVaultStory.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/GpoConfiguration.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/pro_vault/ProSetupLinks.h"
#include "business_logic/stories/pro_vault/ProVaultConfigRefresh.h"

#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

// One name for the log entry and the report, so the two can be matched.
const QString kCreateWithUrlName = QStringLiteral("storyCreateProVaultWithUrl");

// A server chain longer than the creation follows, or leading back to an
// address already asked.
class ProServerRedirectionChainError final : public std::runtime_error {
public:
    explicit ProServerRedirectionChainError(const char* what) : std::runtime_error(what) {}
};

}  // namespace

QCoro::Task<> CreateProVaultStory::storyCreateProVaultWithPreconfig(LoaderMessage loaderMessage, OnError onError,
                                                                    OnDnsLookupFailure onDnsLookupFailure,
                                                                    OnNoPreconfiguration onNoPreconfiguration,
                                                                    OnServerNotFound onServerNotFound,
                                                                    OnSuccess onSuccess) {
    addLog(QStringLiteral("storyCreateProVaultWithPreconfig"));
    std::exception_ptr failure;
    try {
        auto reading = GpoConfiguration::get();
        const GpoConfigurationModel preconfiguration = co_await std::move(reading);
        if (!preconfiguration.proConfigUrl) {
            // The loader has not been shown yet here, so there is none to hide.
            onNoPreconfiguration();
            co_return;
        }
        // onError is copied while the other callbacks are moved, because the code after the catch
        // may still have to call it.
        auto creating = storyCreateProVaultWithUrl(*preconfiguration.proConfigUrl, std::move(loaderMessage),
                                                   std::move(onServerNotFound),
                                                   onError, std::move(onDnsLookupFailure), std::move(onSuccess));
        co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures of the server request are settled inside the URL story and leave this empty, so
    // onError is not called a second time for them. What does arrive is a failed reading of the
    // preconfiguration, or an exception that left the URL story, for instance from a callback.
    if (!failure) co_return;
    // The URL story may have thrown between showing its loader and hiding it.
    hideLoader();
    reportException(failure, QStringLiteral("storyCreateProVaultWithPreconfig"));
    onError();
}

QCoro::Task<> CreateProVaultStory::storyCreateProVaultWithUrl(QString url, LoaderMessage loaderMessage,
                                                              OnServerNotFound onServerNotFound,
                                                              OnError onError, OnDnsLookupFailure onDnsLookupFailure,
                                                              OnSuccess onSuccess) {
    // Addresses already asked, normalised: a move back to one of them is a loop.
    std::set<QString> visited;
    // The loop has no condition of its own: a pass returns, throws, or continues with a new url.
    // redirections is the number of moves already followed, 0 for the first server.
    for (int redirections = 0;; ++redirections) {
        addLog(kCreateWithUrlName);
        showLoader();
        const QString serverUrl = ProSetupLinks::extractServerUrlFromSetupUrl(url);
        // Recorded before the request, so the current server counts when its answer is checked. If
        // A moves to B and B moves back to A, the second pass holds both A and B and finds A
        // again.
        visited.insert(ProVaultConfigRefresh::normalisedServerUrl(serverUrl));

        std::optional<ProConfigResponse> answer;
        std::exception_ptr notFound;
        // Empty means the network did not fail, true that the host name was not found, false that
        // the network failed in another way.
        std::optional<bool> hostNotFound;  // set for a failure of the network itself
        std::exception_ptr failure;
        try {
            auto reading = TessarynProApi::getProConfig(serverUrl);
            answer = co_await std::move(reading);
        } catch (const ProServerNotFoundException&) {
            notFound = std::current_exception();
        } catch (const ServerUnreachableError& e) {
            hostNotFound = e.reason() == ServerUnreachableError::Reason::hostNotFound;
        } catch (const HttpTransportError& e) {
            // A transport error that is not a network failure is kept as an ordinary failure, so
            // it is reported; network failures only reach their callback.
            if (e.isNetworkFailure()) hostNotFound = false;
            else failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }

        if (notFound) {
            hideLoader();
            try {
                // An exception_ptr cannot be read directly; throwing it again gives the callback
                // the typed exception.
                std::rethrow_exception(notFound);
            } catch (const ProServerNotFoundException& e) {
                onServerNotFound(e);
            }
            co_return;
        }
        if (hostNotFound) {
            hideLoader();
            if (*hostNotFound) onDnsLookupFailure();
            else onError();
            co_return;
        }
        // answer is only read when failure is null, and the returns above have dealt with the
        // other ways it could be unset. An empty new address, or one equal to the address just
        // asked, is not a move.
        if (!failure && answer->newUrl && !answer->newUrl->isEmpty() &&
            !ProVaultConfigRefresh::sameServerUrl(*answer->newUrl, serverUrl)) {
            if (visited.count(ProVaultConfigRefresh::normalisedServerUrl(*answer->newUrl)) != 0) {
                failure = std::make_exception_ptr(
                    ProServerRedirectionChainError("The Pro server's new address leads back to an address already asked"));
            } else if (redirections >= kMaxRedirections) {
                // With a limit of 5, moves are followed while redirections is 0 to 4. A sixth
                // move, seen when it is 5, ends here, so at most six servers are asked.
                failure = std::make_exception_ptr(
                    ProServerRedirectionChainError("The Pro server moved more times than are followed"));
            } else {
                url = *answer->newUrl;
                continue;
            }
        }
        if (failure) {
            hideLoader();
            reportException(failure, kCreateWithUrlName);
            onError();
            co_return;
        }
        // The bank's name on the loader, then hidden before the set-up goes on.
        if (loaderMessage) showLoader(loaderMessage(answer->bankName));
        hideLoader();
        // serverUrl is the address that gave this configuration, after the moves, which may differ
        // from the one the story was called with.
        onSuccess(ProVaultConfig{answer->bankName, answer->preventUpdatePopup, answer->ssoConfigs}, serverUrl);
        co_return;
    }
}
