/*
 * Turns a one-time transfer code into a new personal vault on the receiving device, and lets the
 * inviting device leave its code screen in the way the transfer's state calls for. checkCode
 * fetches the payload into a shared PairingAttempt, opens it with pairingOpenPayload, if need be
 * through a dialog that runs pairingCheckPassword, and hands the result to
 * _finishVaultCreationFromPairingData. Exceptions are stored and handled after the try blocks,
 * since co_await may not appear in a catch handler. The loader is shared state: a step that
 * succeeds can leave it up for the next step to take down.
 */
#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/stories/StoryFailures.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PairingMethods.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"
#include "business_logic/stories/perso_vault_creation/PhysicalTransferStories.h"

#include <QUrlQuery>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace {

const QString kPairingCheckCodeContext = QStringLiteral("PersoPairingStories.checkCode");
// Used for failures of _finishVaultCreationFromPairingData, so despite its wording it marks a
// failed vault creation, not a failed decryption.
const QString kPairingFinishContext = QStringLiteral("PersoPairingStories._attemptDecryptingVaultData");
const QString kPairingQuitContext = QStringLiteral("PersoPairingStories.onQuitPairingFromInviter");

// The payload of one pairing attempt, and the pairing data once a password opened it.
struct PairingAttempt {
    // Kept for the whole attempt, because each password is tried on a fresh copy of it.
    QString payload;
    // Empty until a password works; checkCode goes on to create the vault only once this is set.
    std::optional<DevicePairingDataToTransfer> pairingData;
};

// The pairing data of the payload under that password. DecryptionException
// when the password does not open it; a clear text that is no pairing data is
// an InvalidPhysicalTransferPayloadException.
QCoro::Task<DevicePairingDataToTransfer> pairingOpenPayload(QString payload, QString password) {
    std::optional<DevicePairingDataToTransfer> data;
    bool unreadable = false;
    try {
        // A DecryptionException passes through uncaught, and callers read it as a wrong password.
        // A JsonError means the content is not pairing data, which another password would not
        // cure, so it becomes a different exception.
        auto decrypting = PairingMethods::decryptPairingDataWithPassword(std::move(payload), std::move(password));
        data = co_await std::move(decrypting);
    } catch (const JsonError&) {
        unreadable = true;
    }
    if (unreadable) throw InvalidPhysicalTransferPayloadException();
    co_return std::move(*data);
}

// The check of the password dialog: the typed password opens the pairing data (kept).
QCoro::Task<CheckPasswordResult> pairingCheckPassword(std::shared_ptr<PairingAttempt> attempt, QString password) {
    // Null means that no text was given. An empty but non-null password goes on and is tried.
    if (password.isNull()) co_return CheckPasswordFailed{};
    showLoader();
    std::exception_ptr failure;
    bool wrongPassword = false;
    try {
        auto opening = pairingOpenPayload(attempt->payload, std::move(password));
        attempt->pairingData = co_await std::move(opening);
    } catch (const DecryptionException&) {
        wrongPassword = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The loader stays up on success, because checkCode continues straight into creating the
    // vault. The failing results take it down so that the dialog can be used again.
    if (!wrongPassword && !failure) co_return CheckPasswordSuccess{};
    hideLoader();
    if (wrongPassword) co_return CheckPasswordFailed{};
    // A wrong password is an ordinary answer and goes unreported; other failures are reported
    // here, since the dialog receives only a result and no exception.
    reportException(failure, kPairingCheckCodeContext);
    co_return CheckPasswordError{};
}

}  // namespace

std::function<void(const QString& code)>& PersoPairingStories::goToPairing() {
    // One slot for the whole process, built on first use, so it does not depend on the
    // initialisation order of other statics. It is returned by reference so that the caller can
    // assign to it.
    static std::function<void(const QString& code)> slot;
    return slot;
}

QCoro::Task<> PersoPairingStories::checkCode(QString code, QString name, AskPasswordWithCheck askPassword,
                                             Callback onBadCode, OnName onNameAlreadyUsed, OnPaired onPaired,
                                             OnException onError, Callback onUnexpectedError) {
    addLog(kPairingCheckCodeContext);
    if (vaultListOrchestrator().isVaultNameTaken(name)) {
        if (onNameAlreadyUsed) onNameAlreadyUsed(name);
        hideLoader();
        co_return;
    }
    showLoader();
    // Shared with the check handed to the dialog, which writes pairingData for this coroutine to
    // read afterwards. The check and each of its runs hold their own reference, so the attempt
    // stays alive even if the dialog keeps the check longer than this frame lives.
    const auto attempt = std::make_shared<PairingAttempt>();
    std::exception_ptr failure;
    bool badCode = false;
    try {
        auto fetching = PhysicalTransferStories::checkPhysicalDataTransferCode(std::move(code),
                                                                               PhysicalDataTransferType::devicePairing);
        attempt->payload = co_await std::move(fetching);
    } catch (const DecryptionException&) {
        // During the fetch this exception means a code that does not open the transfer. It is
        // treated as a typing mistake: neither reported nor passed to onError.
        badCode = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (badCode) {
        hideLoader();
        if (onBadCode) onBadCode();
        co_return;
    }

    // The inviting vault's own master password: the built-in one first.
    bool needsPassword = false;
    if (!failure) {
        try {
            auto opening = pairingOpenPayload(attempt->payload, PersoVaultEngine::defaultMasterPassword());
            attempt->pairingData = co_await std::move(opening);
        } catch (const DecryptionException&) {
            // The same exception type now has another meaning: the payload arrived, but its vault
            // has a password of its own.
            needsPassword = true;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Stays empty when the built-in password opened the payload, and the creation step takes an
    // empty value as the built-in one.
    std::optional<QString> password;
    if (!failure && needsPassword) {
        // Down while the user types; pairingCheckPassword raises it again during each check.
        hideLoader();
        try {
            OnCheckPassword check = [attempt](QString typed) {
                return pairingCheckPassword(attempt, std::move(typed));
            };
            auto asking = askPassword(std::move(check));
            password = co_await std::move(asking);
        } catch (...) {
            failure = std::current_exception();
        }
        // Both are required: a closed dialog gives no password, and a password returned without a
        // successful check leaves pairingData empty. The loader is hidden again because a check
        // that succeeded left it up.
        if (!failure && (!password || !attempt->pairingData)) {
            hideLoader();
            co_return;
        }
    }
    if (failure) {
        hideLoader();
        reportException(failure, kPairingCheckCodeContext);
        tellStoryFailure(failure, onError, onUnexpectedError);
        co_return;
    }

    // pairingData holds a value here: either the built-in password opened it, or the test after
    // the dialog has passed. The loader is still up and the called method takes it down.
    auto finishing = _finishVaultCreationFromPairingData(std::move(*attempt->pairingData), std::move(password),
                                                         std::move(name), std::move(onPaired), std::move(onError),
                                                         std::move(onUnexpectedError));
    co_await std::move(finishing);
}

QCoro::Task<> PersoPairingStories::_finishVaultCreationFromPairingData(DevicePairingDataToTransfer pairingData,
                                                                      std::optional<QString> password, QString name,
                                                                      OnPaired onPaired, OnException onError,
                                                                      Callback onUnexpectedError) {
    std::exception_ptr failure;
    try {
        // The index comes first because the description and the list entry must carry the same
        // one.
        auto indexing = vaultListOrchestrator().getNextVaultIndex();
        const int64_t index = co_await std::move(indexing);
        const PersoVaultPublicDescription description{index, std::move(name)};
        auto creating = PersoVaultCreateMethod::makeAndList(
            index, PersoVaultCreateMethod::createPersoVaultFromPairingData(description, std::move(pairingData),
                                                                           std::move(password)));
        co_await std::move(creating);
        // Done before onPaired, so the callback finds the new vault current. The callback also
        // runs inside the try: if it throws, the failure is reported although the vault is already
        // listed.
        setCurrentVault(index, false);
        if (onPaired) onPaired(description);
        hideLoader();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    hideLoader();
    reportException(failure, kPairingFinishContext);
    tellStoryFailure(failure, onError, onUnexpectedError);
}

QString PersoPairingStories::buildPairingLink(const QString& code) {
    // Encoding keeps reserved characters from ending or altering the parameter: the code "a&b c"
    // gives "code=a%26b%20c". The encoded form is pure ASCII, so the Latin-1 conversion loses
    // nothing.
    return QStringLiteral("tessaryn://device-protocol?code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

bool PersoPairingStories::validateScannedCode(const QString& text) {
    return PhysicalTransferStories::isScannedOwnLinkWithCode(text, kPairingLinkHost);
}

QString PersoPairingStories::getCodeFromScannedUri(const QString& text) {
    return PhysicalTransferStories::codeOfScannedLink(text);
}

bool PersoPairingStories::isDevicePairingLink(const QUrl& uri) {
    return PhysicalTransferStories::isOwnLinkWithCode(uri, kPairingLinkHost);
}

void PersoPairingStories::handlePersoDevicePairingLink(const QUrl& uri) {
    // Full decoding undoes buildPairingLink, so "a%26b%20c" becomes "a&b c" again. A missing
    // parameter yields an empty string, which would still be passed on, so callers should test the
    // link with isDevicePairingLink first.
    const QString code = QUrlQuery(uri).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (const auto& slot = goToPairing()) slot(code);
}

QCoro::Task<> PersoPairingStories::onQuitPairingFromInviter(PairingCodeState codeState, Confirm confirmCancel,
                                                            Callback onQuit, Callback onCancelled,
                                                            OnException onStatusError, OnException onCancelError,
                                                            Callback onUnexpectedError) {
    addLog(QStringLiteral("onQuitPairingFromInviter"));
    // Null for any state other than a shown code; then there is no transfer to ask about and the
    // screen can close at once.
    const auto* shown = std::get_if<PairingCodeSuccess>(&codeState);
    if (!shown) {
        if (onQuit) onQuit();
        co_return;
    }
    const QString code = shown->code;
    std::exception_ptr failure;
    try {
        showLoader();
        std::optional<PhysicalDataTransferStatus> status;
        std::exception_ptr statusFailure;
        // A separate try lets a failed status request reach its own callback instead of the
        // general handler at the end.
        try {
            auto asking = PhysicalTransferStories::getPhysicalDataTransferStatus(code);
            status = co_await std::move(asking);
        } catch (...) {
            statusFailure = std::current_exception();
        }
        hideLoader();
        if (statusFailure) {
            // Exceptions of other types are thrown again into the outer catch, which ends in
            // onUnexpectedError. Only a TessarynException is handled here, and the screen is not
            // quit.
            if (!tessarynExceptionOrNull(statusFailure)) std::rethrow_exception(statusFailure);
            reportException(statusFailure, kPairingQuitContext);
            if (onStatusError) onStatusError(statusFailure);
            co_return;
        }

        // status is set at this point, because a failed request has already returned or thrown.
        switch (*status) {
            case PhysicalDataTransferStatus::pending: {
                // A missing confirmation callback counts as a refusal: the transfer stays pending
                // and no callback runs.
                if (!confirmCancel) co_return;
                auto confirming = confirmCancel();
                if (!co_await std::move(confirming)) co_return;
                showLoader();
                std::exception_ptr cancelFailure;
                try {
                    auto cancelling = PhysicalTransferStories::cancelPhysicalDataTransfer(code);
                    co_await std::move(cancelling);
                } catch (...) {
                    cancelFailure = std::current_exception();
                }
                hideLoader();
                if (cancelFailure) {
                    // Same split as for the status: a TessarynException goes to onCancelError,
                    // anything else to the outer catch.
                    if (!tessarynExceptionOrNull(cancelFailure)) std::rethrow_exception(cancelFailure);
                    reportException(cancelFailure, kPairingQuitContext);
                    if (onCancelError) onCancelError(cancelFailure);
                    co_return;
                }
                if (onCancelled) onCancelled();
                break;
            }
            case PhysicalDataTransferStatus::complete: {
                // The new device took the vault: bring this one up to date.
                showLoader();
                // Each start of the indicator needs an end: success below, or failure in the
                // handler after the try.
                syncLoaderStart();
                const std::optional<CurrentVault> current = currentVault().value();
                // Without a current vault, or with a pro one, nothing is synchronised and the
                // indicator goes straight to success. The cast gives null for another engine type,
                // with the same outcome.
                if (current && !current->isPro) {
                    if (const auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(current->index))) {
                        auto synchronising = engine->launchFullSynchro();
                        // The returned value is dropped, so only a thrown exception counts as a
                        // failed synchronisation. The shared pointer keeps the engine alive during
                        // the wait.
                        static_cast<void>(co_await std::move(synchronising));
                    }
                }
                syncLoaderSuccess();
                if (onQuit) onQuit();
                hideLoader();
                break;
            }
            // Nothing is left to cancel and no device took the vault, so leaving needs neither a
            // question nor a synchronisation.
            case PhysicalDataTransferStatus::expired:
                if (onQuit) onQuit();
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    hideLoader();
    // Runs for every failure that gets this far, even one raised before the indicator was started.
    syncLoaderFailure();
    reportException(failure, kPairingQuitContext);
    if (onUnexpectedError) onUnexpectedError();
}
