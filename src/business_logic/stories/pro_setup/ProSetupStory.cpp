#include "business_logic/stories/pro_setup/ProSetupStory.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/business_state/vault_values/InitialProVault.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"
#include "business_logic/services/ServerAddress.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/StoryFailures.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/vault_removal/VaultRemovalStories.h"

#include <QUuid>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const QString kHandleLinkContext = QStringLiteral("handleProSetupLink");
const QString kSubmitEmailContext = QStringLiteral("proSetupSubmitEmail");
const QString kValidateEmailContext = QStringLiteral("onValidateEmail");
const QString kResendEmailContext = QStringLiteral("onResendEmail");

// Why a set-up link was dropped (the link itself is never quoted).
class ProSetupLinkRefused final : public std::runtime_error {
public:
    explicit ProSetupLinkRefused(const char* why) : std::runtime_error(why) {}
};

void refuseSetupLink(const char* why) {
    reportException(std::make_exception_ptr(ProSetupLinkRefused(why)), kHandleLinkContext);
}

// Enrolments one at a time: the look-up of an existing vault, the index taken
// and the list entry written form one step.
AsyncLock& enrolmentLock() {
    static AsyncLock lock;
    return lock;
}

struct EnrolmentOutcome {
    // Set when the address was already enrolled on that server.
    std::optional<int64_t> existingIndex;
    DeviceAccessRequestResult result = DeviceAccessRequestResult::pending;
    int64_t index = 0;
};

// Whether a failed access request may have been taken by the server: no HTTP
// answer came (the connection lost, a time-out), or a server error did. The
// identity it carried is then kept for the next attempt.
bool enrolmentMayHaveLanded(const std::exception_ptr& failure) {
    if (isNoHttpAnswerFailure(failure)) return true;
    try {
        std::rethrow_exception(failure);
    } catch (const ServerInternalErrorException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Whether a vault of the list (of either kind) has that index.
bool enrolmentIndexListed(int64_t index) {
    const PersistableVaultList& list = vaultListOrchestrator().rawVaultList();
    for (const PersoVaultPublicDescription& description : list.persoVaultList) {
        if (description.index == index) return true;
    }
    for (const ProVaultPublicDescription& description : list.proVaultList) {
        if (description.index() == index) return true;
    }
    return false;
}

// The identity an earlier attempt sent for that server and address without
// an answer that settles it, when its two key files are still there and its
// index holds no listed vault.
struct ResentIdentity {
    UnansweredProDeviceAccess asked;
    Base64KeyPair authenticationKeyPair;
    Base64KeyPair passwordBackupKeyPair;
};
QCoro::Task<std::optional<ResentIdentity>> enrolmentIdentityAsked(const std::vector<UnansweredProDeviceAccess>& unanswered,
                                                                  QString email, QString storedUrl) {
    for (const UnansweredProDeviceAccess& asked : unanswered) {
        if (asked.email != email || !ProSetupLinks::isSameServer(asked.serverUrl, storedUrl)) continue;
        if (enrolmentIndexListed(asked.vaultIndex)) continue;
        std::optional<Base64KeyPair> authentication;
        std::optional<Base64KeyPair> backup;
        try {
            auto readingAuthentication = ProDeviceAuthenticationKeyPairPersistor::get(asked.vaultIndex);
            authentication = co_await std::move(readingAuthentication);
            auto readingBackup = ProDevicePasswordBackupKeyPairPersistor::get(asked.vaultIndex);
            backup = co_await std::move(readingBackup);
        } catch (...) {
            // Keys that do not read are no identity to send again: a new one is made.
            reportCurrentException(QStringLiteral("proSetupSubmitEmail"));
            continue;
        }
        if (!authentication || !backup) continue;
        ResentIdentity identity;
        identity.asked = asked;
        identity.authenticationKeyPair = *authentication;
        identity.passwordBackupKeyPair = *backup;
        co_return identity;
    }
    co_return std::nullopt;
}

// The list without the entries of that server and address.
std::vector<UnansweredProDeviceAccess> enrolmentWithout(std::vector<UnansweredProDeviceAccess> unanswered,
                                                        const QString& email, const QString& storedUrl) {
    std::erase_if(unanswered, [&](const UnansweredProDeviceAccess& asked) {
        return asked.email == email && ProSetupLinks::isSameServer(asked.serverUrl, storedUrl);
    });
    return unanswered;
}

// Forgets the unanswered enrolment of that server and address; false when it
// could not (reported: a note left behind is dropped by the next enrolment of
// the address).
QCoro::Task<bool> forgetUnansweredEnrolment(QString email, QString storedUrl) {
    try {
        auto reading = UnansweredProDeviceAccessPersistor::get();
        std::vector<UnansweredProDeviceAccess> noted = co_await std::move(reading);
        std::vector<UnansweredProDeviceAccess> rest = enrolmentWithout(std::move(noted), email, storedUrl);
        auto forgetting = UnansweredProDeviceAccessPersistor::set(std::move(rest));
        co_await std::move(forgetting);
        co_return true;
    } catch (...) {
        reportCurrentException(QStringLiteral("proSetupSubmitEmail"));
    }
    co_return false;
}

// The enrolment's steps, inside the enrolment lock. email is lower-cased,
// storedUrl normalised.
QCoro::Task<EnrolmentOutcome> enrolUnderLock(ProVaultConfig config, QString email, QString storedUrl,
                                             std::optional<QString> openidSession) {
    // What the list holds now (copied: the list may be replaced while a call runs).
    std::optional<ProVaultPublicDescription> existing;
    std::optional<QString> serverDeviceId;
    for (const ProVaultPublicDescription& description : vaultListOrchestrator().rawVaultList().proVaultList) {
        if (!ProSetupLinks::isSameServer(description.serverUrl(), storedUrl)) continue;
        if (!serverDeviceId) serverDeviceId = description.deviceId();
        if (!existing && description.email() == email) existing = description;
    }
    const DeviceMetadata device = getDeviceMetadataWithCache();
    auto readingUnanswered = UnansweredProDeviceAccessPersistor::get();
    std::vector<UnansweredProDeviceAccess> unanswered = co_await std::move(readingUnanswered);

    if (existing) {
        // An attempt that was answered after all (cut after the vault was listed).
        std::vector<UnansweredProDeviceAccess> rest = enrolmentWithout(unanswered, email, storedUrl);
        if (rest.size() != unanswered.size()) {
            auto forgetting = UnansweredProDeviceAccessPersistor::set(std::move(rest));
            co_await std::move(forgetting);
        }
        if (openidSession) {
            auto reading = ProDeviceAuthenticationKeyPairPersistor::get(existing->index());
            const std::optional<Base64KeyPair> keyPair = co_await std::move(reading);
            if (!keyPair) throw MissingProDeviceKeyPairException();
            const auto api = std::make_shared<TessarynProApi>(*existing);
            auto requesting =
                api->requestDeviceAccess(device.deviceName, keyPair->publicKey, openidSession, device.osNameAndVersion);
            (void)co_await std::move(requesting);
        }
        co_return EnrolmentOutcome{existing->index()};
    }

    // The same machine is one device on a server: an identity already sent
    // there (maybe taken by the server, its answer lost) is sent again.
    auto lookingUp = enrolmentIdentityAsked(unanswered, email, storedUrl);
    const std::optional<ResentIdentity> resent = co_await std::move(lookingUp);
    if (!serverDeviceId) {
        for (const UnansweredProDeviceAccess& asked : unanswered) {
            if (ProSetupLinks::isSameServer(asked.serverUrl, storedUrl)) {
                serverDeviceId = asked.deviceId;
                break;
            }
        }
    }
    int64_t index = 0;
    QString deviceId;
    Base64KeyPair authenticationKeyPair;
    if (resent) {
        index = resent->asked.vaultIndex;
        deviceId = resent->asked.deviceId;
        authenticationKeyPair = resent->authenticationKeyPair;
        addLog(QStringLiteral("ProSetupStory: the device access asked before without an answer is asked again"));
    } else {
        deviceId = serverDeviceId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
        const Base64KeyPair passwordBackupKeyPair = TessarynCryptographyV2::generateEncryptionKeyPair();
        authenticationKeyPair = TessarynCryptographyV2::generateSigningKeyPair();
        auto indexing = vaultListOrchestrator().getNextVaultIndex();
        index = co_await std::move(indexing);
        // Kept before the request leaves: should its answer be lost (the
        // program killed, the connection gone), the next attempt sends this
        // same identity instead of enrolling the machine a second time. Their
        // files keep the index from being handed out to another vault.
        auto writingAuthentication = ProDeviceAuthenticationKeyPairPersistor::set(index, authenticationKeyPair);
        co_await std::move(writingAuthentication);
        auto writingBackup = ProDevicePasswordBackupKeyPairPersistor::set(index, passwordBackupKeyPair);
        co_await std::move(writingBackup);
        std::vector<UnansweredProDeviceAccess> noted = enrolmentWithout(unanswered, email, storedUrl);
        noted.push_back(UnansweredProDeviceAccess{index, storedUrl, email, deviceId});
        auto noting = UnansweredProDeviceAccessPersistor::set(std::move(noted));
        co_await std::move(noting);
    }
    const ProVaultPublicDescription description(index, deviceId, email, std::move(config), storedUrl,
                                                ProVaultDeviceMetadata::forNewVault(device, cachedAppVersion()));
    const std::shared_ptr<ProVaultEngine> engine = ProVaultEngine::create(description);

    std::optional<DeviceAccessRequestResult> result;
    std::exception_ptr failure;
    try {
        auto requesting = engine->proApi()->requestDeviceAccess(device.deviceName, authenticationKeyPair.publicKey,
                                                                std::move(openidSession), device.osNameAndVersion);
        result = co_await std::move(requesting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!enrolmentMayHaveLanded(failure)) {
            // Refused: the server holds nothing of this identity, nothing is
            // kept (what cannot be removed is reported; the refusal is the
            // enrolment's failure). The key files go only with the note that
            // names them.
            auto forgetting = forgetUnansweredEnrolment(email, storedUrl);
            const bool forgotten = co_await std::move(forgetting);
            if (forgotten) {
                try {
                    TessarynFiles::deleteAllFilesStartingWith(QStringLiteral("vault") + QString::number(index) +
                                                              QStringLiteral("."));
                } catch (...) {
                    reportCurrentException(QStringLiteral("proSetupSubmitEmail"));
                }
            }
        }
        std::rethrow_exception(failure);
    }

    // The server knows the device: the list entry, then the note forgotten
    // (a note left by a cut in between is dropped by the next enrolment of
    // that address, which finds the vault listed).
    auto adding = vaultListOrchestrator().addProVault(engine);
    co_await std::move(adding);
    auto forgetting = forgetUnansweredEnrolment(email, storedUrl);
    co_await std::move(forgetting);
    co_return EnrolmentOutcome{std::nullopt, *result, index};
}


// Hides the loader, reports under context, then tells the screen.
void setupStoryFailed(const std::exception_ptr& failure, const QString& context, const ProSetupStory::OnError& onError,
                      const ProSetupStory::OnUnexpectedError& onUnexpectedError) {
    hideLoader();
    reportException(failure, context);
    if (tessarynExceptionOrNull(failure)) {
        if (onError) onError(failure);
    } else if (onUnexpectedError) {
        onUnexpectedError();
    }
}

// The Pro vault engine of that index; StateError when there is none.
std::shared_ptr<ProVaultEngine> setupEngineOf(int64_t vaultIndex) {
    auto engine = std::dynamic_pointer_cast<ProVaultEngine>(proVault(vaultIndex));
    if (!engine) throw StateError("no Pro vault orchestrator for this index");
    return engine;
}

}  // namespace

ProSetupStory::OnLinkParseSuccess& ProSetupStory::onLinkParseSuccess() {
    static OnLinkParseSuccess slot;
    return slot;
}

void ProSetupStory::handleProSetupLink(const QUrl& uri) {
    const std::optional<QString> serverUrl = ProSetupLinks::serverUrlParameter(uri);
    if (!serverUrl) return refuseSetupLink("The set-up link holds no server address");
    if (!isAcceptableServerAddress(*serverUrl)) return refuseSetupLink("The set-up link's server address is not https");
    const OnLinkParseSuccess& slot = onLinkParseSuccess();
    if (!slot) return refuseSetupLink("No handler of set-up links is set");
    slot(*serverUrl);
}

QCoro::Task<> ProSetupStory::createProVaultWithEmailSubStory(ProVaultConfig config, QString email, QString serverUrl,
                                                             std::optional<QString> openidSession,
                                                             OnVaultCreated onVaultCreated,
                                                             OnVaultIndex onVaultAlreadyExists) {
    const QString lowerEmail = email.toLower();
    const QString storedUrl = ProSetupLinks::storedServerUrl(serverUrl);
    EnrolmentOutcome outcome;
    {
        SyncScope turn = co_await enrolmentLock().acquire();
        auto enrolling = enrolUnderLock(std::move(config), lowerEmail, storedUrl, std::move(openidSession));
        outcome = co_await std::move(enrolling);
    }
    if (outcome.existingIndex) {
        if (onVaultAlreadyExists) onVaultAlreadyExists(*outcome.existingIndex);
    } else if (onVaultCreated) {
        onVaultCreated(outcome.result, outcome.index);
    }
}

QCoro::Task<> ProSetupStory::enrolWithEmailSubStory(ProVaultConfig config, QString email, QString serverUrl,
                                                    std::optional<QString> openidSession,
                                                    OnVaultIndex onEmailConfirmationNeeded, OnVaultIndex onVaultReady) {
    auto enrolling = createProVaultWithEmailSubStory(
        std::move(config), std::move(email), std::move(serverUrl), std::move(openidSession),
        [onEmailConfirmationNeeded, onVaultReady](DeviceAccessRequestResult result, int64_t index) {
            hideLoader();
            if (result == DeviceAccessRequestResult::authorized) {
                if (onVaultReady) onVaultReady(index);
            } else if (onEmailConfirmationNeeded) {
                onEmailConfirmationNeeded(index);
            }
        },
        [onVaultReady](int64_t index) {
            hideLoader();
            if (onVaultReady) onVaultReady(index);
        });
    co_await std::move(enrolling);
}

QCoro::Task<> ProSetupStory::proSetupSubmitEmail(ProVaultConfig config, QString email, QString serverUrl,
                                                 OnVaultIndex onEmailConfirmationNeeded, OnVaultIndex onVaultReady,
                                                 OnError onError, OnUnexpectedError onUnexpectedError) {
    addLog(QStringLiteral("ProSetupStory.proSetupSubmitEmail"));
    showLoader();
    std::exception_ptr failure;
    try {
        auto enrolling = enrolWithEmailSubStory(std::move(config), std::move(email), std::move(serverUrl),
                                                std::nullopt, std::move(onEmailConfirmationNeeded),
                                                std::move(onVaultReady));
        co_await std::move(enrolling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) setupStoryFailed(failure, kSubmitEmailContext, onError, onUnexpectedError);
}

QCoro::Task<> ProSetupStory::onValidateEmail(QString code, int64_t vaultIndex, OnSuccess onSuccess,
                                             OnError onDeviceRevoked, OnError onError,
                                             OnUnexpectedError onUnexpectedError) {
    addLog(QStringLiteral("ProSetupStory.onValidateEmail"));
    showLoader();
    std::exception_ptr revoked;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ProVaultEngine> engine = setupEngineOf(vaultIndex);
        auto checking = engine->checkDevice(std::move(code));
        co_await std::move(checking);
    } catch (const ProDeviceRevokedException&) {
        revoked = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setupStoryFailed(failure, kValidateEmailContext, onError, onUnexpectedError);
        co_return;
    }
    if (!revoked) {
        hideLoader();
        setInitialProVaultIndex(vaultIndex);
        if (onSuccess) onSuccess();
        co_return;
    }
    if (onDeviceRevoked) onDeviceRevoked(revoked);
    try {
        auto removing = VaultRemovalStories::subStoryRevokeAndDeleteProVault(vaultIndex, true);
        co_await std::move(removing);
    } catch (...) {
        reportException(std::current_exception(), kValidateEmailContext);
    }
    hideLoader();
}

QCoro::Task<> ProSetupStory::onResendEmail(int64_t vaultIndex, OnSuccess onSuccess, OnError onError,
                                           OnUnexpectedError onUnexpectedError) {
    addLog(QStringLiteral("ProSetupStory.onResendEmail"));
    showLoader();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ProVaultEngine> engine = setupEngineOf(vaultIndex);
        const DeviceMetadata device = getDeviceMetadataWithCache();
        auto reading = ProDeviceAuthenticationKeyPairPersistor::get(vaultIndex);
        const std::optional<Base64KeyPair> keyPair = co_await std::move(reading);
        if (!keyPair) throw MissingProDeviceKeyPairException();
        auto requesting = engine->proApi()->requestDeviceAccess(device.deviceName, keyPair->publicKey, std::nullopt,
                                                                device.osNameAndVersion);
        (void)co_await std::move(requesting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setupStoryFailed(failure, kResendEmailContext, onError, onUnexpectedError);
        co_return;
    }
    hideLoader();
    if (onSuccess) onSuccess();
}

QString ProSetupStory::getProSetupUrl(int64_t vaultIndex) {
    const ProVaultOrchestratorPtr orchestrator = proVault(vaultIndex);
    if (!orchestrator) throw StateError("no Pro vault orchestrator for this index");
    return orchestrator->description().serverUrl();
}
