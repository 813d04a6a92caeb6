/*
 * Runs the steps that turn opened Shamir shares back into a vault's master password, as coroutines
 * acting on the ProVaultEngine found by vault index. Starting leaves the server a key pair
 * encrypted under the new password, and finishing fetches it back, opens the shares with it and
 * combines them. The combined password must authenticate before the request is finished on the
 * server, and only then is the vault updated to the new password. Errors are caught into an
 * exception_ptr and handled after the try block, so wiping, hiding the loader and reporting happen
 * in one place. Key texts and shares are overwritten once they have been used.
 */
#include "business_logic/stories/shamir_recovery/ShamirRecoveryStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/SecretBuffer.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/StoryFailures.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"

#include <sodium.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using RecoveryEngine = std::shared_ptr<ProVaultEngine>;

const QString kFinishStory = QStringLiteral("storyFinishShamirRecoveryProcess");

// The Pro orchestrator of that vault; StateError when there is none.
RecoveryEngine recoveryEngineOf(int64_t vaultIndex) {
    // The cast gives null both for an index without a vault and for a vault whose orchestrator is
    // not a ProVaultEngine, so both cases raise the same StateError.
    RecoveryEngine engine = std::dynamic_pointer_cast<ProVaultEngine>(proVault(vaultIndex));
    if (!engine) throw StateError("no Pro vault orchestrator for this index");
    return engine;
}


void recoveryFailed(const std::exception_ptr& failure, const QString& story,
                    const ShamirRecoveryStories::OnError& onError) {
    // The loader goes first, so that it is already hidden when onError runs. An empty onError is
    // allowed.
    hideLoader();
    reportException(failure, story);
    if (onError) onError(tessarynExceptionOrNull(failure));
}

// Overwrites transient copies of secrets (best effort: copies the libraries
// made on the way are not reached).
void recoveryWipe(QString& text) {
    // QString copies share one buffer. Detaching confines the overwrite to this object, so another
    // copy keeps its text: recoveryOpenKeyPair wipes its own password parameter while the finish
    // story still needs the same password for the vault update.
    text.detach();
    // The length is in bytes and a QChar takes two: a text of 10 characters overwrites 20 bytes.
    if (!text.isEmpty()) sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void recoveryWipe(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

// Empties the string values directly under json through references into the document, not copies.
// Strings nested deeper are not visited, which is enough for the flat key pair object handled
// here.
void recoveryWipeStrings(Json& json) {
    for (auto& item : json.items()) {
        if (item.value().is_string()) recoveryWipe(item.value().get_ref<std::string&>());
    }
}

// Wipes the texts it holds when it goes out of scope.
struct RecoveryWipedTexts {
    // Cleared by the destructor, so the texts are also overwritten when an exception leaves the
    // scope.
    std::vector<QString> texts;
    ~RecoveryWipedTexts() {
        for (QString& text : texts) recoveryWipe(text);
    }
};

// What the password dialog's check obtained.
struct RecoveryCheckOutcome {
    // Empty until a typed password has been accepted. The story reads it after the dialog closes,
    // to tell whether any check succeeded.
    std::optional<QString> protectedKeyPair;
};

// Checks one typed password and may run several times for one dialog. The arguments are taken by
// value because the coroutine keeps using them after its caller has returned. The key pair goes
// back through outcome, since the returned result has no place for it.
QCoro::Task<CheckPasswordResult> recoveryCheckPassword(std::shared_ptr<TessarynProApi> api, PasswordChallenge challenge,
                                                       QString password, std::shared_ptr<RecoveryCheckOutcome> outcome,
                                                       ShamirRecoveryStories::OnError onError) {
    showLoader();
    std::exception_ptr failure;
    bool refused = false;
    try {
        auto answering = TessarynCryptographyV2::computePasswordChallengeResponse(
            challenge.cpuCost, challenge.dataFormat, challenge.derivationAlgorithm, challenge.memoryCost,
            challenge.passwordChallenge, challenge.passwordDerivationSalt, password);
        QString response = co_await std::move(answering);
        auto fetching = api->getRecoveryKeyPair(response);
        // Nothing after the request reads the response, so it is wiped before the wait and not
        // after it.
        recoveryWipe(response);
        outcome->protectedKeyPair = co_await std::move(fetching);
    } catch (const WrongMasterPasswordException&) {
        // Only noted here, so that a refusal also passes through the password wipe and hideLoader
        // below. It is an ordinary wrong entry and is neither reported nor sent to onError.
        refused = true;
    } catch (...) {
        failure = std::current_exception();
    }
    recoveryWipe(password);
    hideLoader();
    if (refused) co_return CheckPasswordFailed{};
    if (failure) {
        // onError is called from inside the dialog's check. When the dialog then closes without a
        // password, the story ends silently, so the same failure is not announced twice.
        reportException(failure, kFinishStory);
        if (onError) onError(tessarynExceptionOrNull(failure));
        co_return CheckPasswordError::fromError(asTessarynException(failure));
    }
    co_return CheckPasswordSuccess{};
}

// The recovery key pair out of the protected text the server handed back.
QCoro::Task<Base64KeyPair> recoveryOpenKeyPair(QString protectedKeyPair, QString password) {
    // A text without this prefix is refused before any decryption is tried, with the same
    // exception as a text that does not open.
    if (!protectedKeyPair.startsWith(QStringLiteral("formatP003-"))) throw RecoveryKeyDecryptionException();
    auto opening = TessarynCryptographyV2::decryptWithPassword(protectedKeyPair, password);
    DecryptionResult opened = co_await std::move(opening);
    recoveryWipe(password);
    if (!opened.isSuccess || !opened.decryptedText) throw RecoveryKeyDecryptionException();
    std::string clear = opened.decryptedText->toStdString();
    recoveryWipe(*opened.decryptedText);
    // The parsed pair and the failure are both held back, so that the clear JSON is wiped before
    // the function returns or throws.
    std::optional<Base64KeyPair> keys;
    std::exception_ptr failure;
    try {
        Json json = parseJson(clear);
        // The inner try lets the parsed document be wiped even when it is valid JSON but not a key
        // pair. If parsing itself fails there is no document, and only the clear text remains to
        // be wiped.
        try {
            keys = Base64KeyPair::fromJson(json);
        } catch (...) {
            failure = std::current_exception();
        }
        recoveryWipeStrings(json);
    } catch (...) {
        failure = std::current_exception();
    }
    recoveryWipe(clear);
    if (failure) std::rethrow_exception(failure);
    // Without a failure fromJson has returned, so keys holds a value here.
    co_return std::move(*keys);
}

// The old master password: each open share opened with the recovery key pair,
// in order, and the shares combined (in guarded memory).
SecretBuffer recoveryCombine(const std::vector<QString>& openShares, const Base64KeyPair& recoveryKeys) {
    // Holds the opened shares in clear. Its destructor wipes them on return as well as when a
    // later share does not open or the combination throws.
    RecoveryWipedTexts shares;
    shares.texts.reserve(openShares.size());
    try {
        for (const QString& sealed : openShares) {
            shares.texts.push_back(TessarynCryptographyV2::decryptWithPrivateKey(sealed, recoveryKeys));
        }
    } catch (const CryptoLibraryError&) {
        throw RecoveryShareDecryptionException();
    } catch (const CryptoInputError&) {
        throw RecoveryShareDecryptionException();
    }
    // Outside the try on purpose of the mapping above: an error while combining keeps its own type
    // and is not taken for a share that does not open.
    return ShamirSecretSharing::combineToUtf8(shares.texts);
}

// The vault's client takes the recovered password and authenticates with it.
// On any failure the client gets back the password it held (none for a locked
// vault); the server's refusal is RecoveredPasswordRefusedException.
QCoro::Task<> recoveryProvePassword(std::shared_ptr<TessarynProApi> api, SecretBuffer recovered) {
    std::optional<SecretBuffer> previous;
    // Setting the new password replaces the one the client holds, so a copy is needed to put it
    // back after a failure.
    if (api->masterPassword()) previous = SecretBuffer::copyOf(api->masterPassword()->view());
    api->setMasterPassword(std::move(recovered));
    std::exception_ptr failure;
    bool refused = false;
    try {
        auto authenticating = api->fullReauth();
        co_await std::move(authenticating);
    } catch (const WrongMasterPasswordException&) {
        refused = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // On success the client keeps the recovered password, and the copy of the previous one is
    // simply dropped.
    if (!refused && !failure) co_return;
    if (previous) {
        api->setMasterPassword(std::move(*previous));
    } else {
        api->clearMasterPassword();
    }
    if (refused) throw RecoveredPasswordRefusedException();
    std::rethrow_exception(failure);
}

}  // namespace

// The engine is looked up before the user is asked, so a missing vault fails without a password
// prompt.
QCoro::Task<> ShamirRecoveryStories::storyStartShamirRecoveryProcess(int64_t vaultIndex, AskNewPassword askNewPassword,
                                                                     OnSuccess onSuccess, OnError onError) {
    const QString story = QStringLiteral("storyStartShamirRecoveryProcess");
    addLog(story);
    std::exception_ptr failure;
    try {
        const RecoveryEngine engine = recoveryEngineOf(vaultIndex);
        auto asking = askNewPassword();
        std::optional<QString> newPassword = co_await std::move(asking);
        // Leaves before showLoader, so there is nothing to hide when the user gives up.
        if (!newPassword) co_return;

        showLoader();
        Base64KeyPair recoveryKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
        Json keysJson = recoveryKeys.toJson();
        std::string keysText = compactJson(keysJson);
        // The JSON text has been made by now, so the document's strings can go. Only the private
        // half of recoveryKeys is wiped next, because the public key is still to be sent with the
        // request.
        recoveryWipeStrings(keysJson);
        recoveryWipe(recoveryKeys.privateKey);
        QString clear = QString::fromStdString(keysText);
        recoveryWipe(keysText);
        auto protecting = TessarynCryptographyV2::encryptWithPassword(clear, *newPassword, true);
        recoveryWipe(clear);
        recoveryWipe(*newPassword);
        const QString protectedKeyPair = co_await std::move(protecting);

        // The server receives the public key in clear and the private key only inside the
        // encrypted text, which the new password opens again in the finish story.
        auto requesting = engine->proApi()->requestShamirRecovery(protectedKeyPair, recoveryKeys.publicKey);
        co_await std::move(requesting);
        // Runs after the request, so that the status fetched can reflect it. An exception from it
        // also counts as a failure of the story.
        auto fetching = engine->restartShamirRecoveryStatusPeriodicFetch();
        co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        recoveryFailed(failure, story, onError);
        co_return;
    }
    // Past the catch, so an exception thrown by onSuccess is not turned into a call of onError.
    hideLoader();
    if (onSuccess) onSuccess();
}

QCoro::Task<> ShamirRecoveryStories::storyRefreshShamirRecoveryStatus(int64_t vaultIndex, bool withLoaders) {
    // Unlike recoveryEngineOf, a missing engine is not an error here: a refresh can simply find
    // nothing to do.
    const RecoveryEngine engine = std::dynamic_pointer_cast<ProVaultEngine>(proVault(vaultIndex));
    if (!engine) co_return;
    if (withLoaders) showLoader();
    std::exception_ptr failure;
    try {
        auto fetching = engine->restartShamirRecoveryStatusPeriodicFetch();
        co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    // Placed after the catch, so a loader that was shown is hidden on failure too, and one that
    // this story did not show is left alone.
    if (withLoaders) hideLoader();
    if (failure) reportException(failure, QStringLiteral("storyRefreshShamirRecoveryStatus"));
}

QCoro::Task<> ShamirRecoveryStories::storyAbortShamirRecoveryProcess(int64_t vaultIndex, Confirm confirm,
                                                                     OnSuccess onSuccess, OnError onError) {
    const QString story = QStringLiteral("storyAbortShamirRecoveryProcess");
    addLog(story);
    std::exception_ptr failure;
    try {
        auto confirming = confirm();
        const bool confirmed = co_await std::move(confirming);
        if (!confirmed) co_return;
        // Shown before the engine lookup, so a lookup that throws is followed by the hideLoader in
        // recoveryFailed.
        showLoader();
        const RecoveryEngine engine = recoveryEngineOf(vaultIndex);
        auto aborting = engine->proApi()->abortShamirRecovery();
        co_await std::move(aborting);
        // Set only once the server call has returned. If the abort throws, the status keeps its
        // former value.
        engine->setShamirRecoveryNotStarted();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        recoveryFailed(failure, story, onError);
        co_return;
    }
    hideLoader();
    if (onSuccess) onSuccess();
}

QCoro::Task<> ShamirRecoveryStories::storyFinishShamirRecoveryProcess(int64_t vaultIndex, RecoveryReady ready,
                                                                      AskPassword askPassword, OnSuccess onSuccess,
                                                                      OnError onError, OnSuccess onUnlocked) {
    addLog(kFinishStory);
    showLoader();
    std::exception_ptr failure;
    try {
        const RecoveryEngine engine = recoveryEngineOf(vaultIndex);
        const std::shared_ptr<TessarynProApi> api = engine->proApi();
        auto challenging = api->getRecoveryPasswordChallenge();
        const PasswordChallenge challenge = co_await std::move(challenging);
        // The loader covers the fetch of the challenge and must be gone while the user types. Each
        // check shows and hides it for itself.
        hideLoader();

        // Shared by the story and the check, so the result stays valid however long the dialog
        // keeps its copy of the check.
        const auto checked = std::make_shared<RecoveryCheckOutcome>();
        // The lambda only starts the coroutine and hands it copies of its captures, so a running
        // check does not depend on the lambda staying alive.
        CheckPassword check = [api, challenge, checked, onError](QString password) {
            return recoveryCheckPassword(api, challenge, std::move(password), checked, onError);
        };
        auto asking = askPassword(std::move(check));
        std::optional<QString> password = co_await std::move(asking);
        // Both are needed: the password opens the key pair, and the key pair exists only if a
        // check succeeded.
        if (!password || !checked->protectedKeyPair) co_return;

        showLoader();
        auto opening = recoveryOpenKeyPair(*checked->protectedKeyPair, *password);
        Base64KeyPair recoveryKeys = co_await std::move(opening);
        SecretBuffer recovered;
        // The private key is wiped whether the shares combine or not, hence the catch that wipes
        // and rethrows.
        try {
            recovered = recoveryCombine(ready.openShares, recoveryKeys);
        } catch (...) {
            recoveryWipe(recoveryKeys.privateKey);
            throw;
        }
        recoveryWipe(recoveryKeys.privateKey);

        // The recovered password is proven before the server's recovery is
        // used up: wrong shares leave the request pending and nothing changed.
        auto proving = recoveryProvePassword(api, std::move(recovered));
        co_await std::move(proving);
        auto finishing = api->finishShamirRecovery();
        co_await std::move(finishing);
        engine->setShamirRecoveryNotStarted();

        // Takes the dialog's password, not the recovered one, which the client has held since the
        // proof succeeded.
        auto updating = engine->updateMasterPasswordFromLockedVault(*password);
        recoveryWipe(*password);
        const std::vector<std::exception_ptr> warnings = co_await std::move(updating);
        // Warnings are reported one by one but do not fail the story, which still goes on to
        // onSuccess.
        for (const std::exception_ptr& warning : warnings) reportException(warning, kFinishStory);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        recoveryFailed(failure, kFinishStory, onError);
        co_return;
    }
    hideLoader();
    if (onSuccess) onSuccess();
    // onSuccess has already run at this point, so code that needs the vault to be the current one
    // belongs in onUnlocked.
    setCurrentVault(vaultIndex, true);
    if (onUnlocked) onUnlocked();
}
