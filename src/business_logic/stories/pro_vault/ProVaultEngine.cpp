/*
 * Holds one Pro vault's decrypted content and publishes the state the rest of the application
 * reads from it. Content changes become visible only through rebuildFullState(), whose published
 * value drives the listeners set up in the constructor; locking empties the same fields and
 * publishes the locked state instead. Server calls go through the shared client in m_proApi, which
 * also holds the master password. Methods that touch the engine after a wait first take a shared
 * pointer to it, while plain forwarders hold only the client.
 */
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryRequestsSummary.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/stories/pro_vault/ServerAutolockDelays.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <utility>

// m_proApi is built from m_description, not from the moved-from parameter, which works because
// m_description is declared before it in the class.
ProVaultEngine::ProVaultEngine(ProVaultPublicDescription description)
    : m_description(std::move(description)), m_proApi(std::make_shared<TessarynProApi>(m_description)) {
    // Subscribed before vaultStateDidUpdate so that the password counts already match the new
    // state when that runs.
    m_occurrenceListener = subscribe([this](const ProVaultStatePtr&) { recomputePasswordOccurenceMap(); });
    m_stateDidUpdateListener = subscribe([](const ProVaultStatePtr&) { vaultStateDidUpdate(); });
    m_recoveryStatusListener = shamirRecoveryStatusFetchedAt.subscribe([](const std::optional<DateTimeValue>&) {
        auto& counter = shamirRecoveryRequestsSummaryBuildCounterNotifier();
        // The number itself means nothing; adding one gives the notifier a new value, for example
        // 4 then 5, for each change of the fetch date.
        counter.setValue(counter.value() + 1);
    });
}

ProVaultEngine::~ProVaultEngine() = default;

std::shared_ptr<ProVaultEngine> ProVaultEngine::create(ProVaultPublicDescription description) {
    return std::make_shared<ProVaultEngine>(std::move(description));
}

// ---- fields -----------------------------------------------------------------

void ProVaultEngine::setDescription(ProVaultPublicDescription description) { m_description = std::move(description); }

// The reference points into m_rawProVaultContent, which a lock resets. Fetch it again after a
// co_await instead of keeping it across one.
RawProVaultContent& ProVaultEngine::rawProVaultContent() {
    if (!m_rawProVaultContent) throw LateInitializationError::notInitialized("_rawProVaultContent");
    return *m_rawProVaultContent;
}

const RawProVaultContent& ProVaultEngine::rawProVaultContent() const {
    if (!m_rawProVaultContent) throw LateInitializationError::notInitialized("_rawProVaultContent");
    return *m_rawProVaultContent;
}

void ProVaultEngine::setRawProVaultContent(RawProVaultContent content) { m_rawProVaultContent = std::move(content); }

bool ProVaultEngine::allowedOffline() const {
    // Unset is kept apart from false: the flag is unknown until setAllowedOffline() or a first
    // upload provides it, and reading it earlier raises instead of answering no.
    if (!m_allowedOffline) throw LateInitializationError::notInitialized("allowedOffline");
    return *m_allowedOffline;
}

// ---- state ------------------------------------------------------------------------

void ProVaultEngine::rebuildFullState() {
    // Read first, so that a vault without content raises before anything is published.
    const RawProVaultContent& content = rawProVaultContent();
    const std::vector<ProSharedVaultState> states = sharedVaultStates();
    // Null when the vault was locked. The local pointer keeps the former state alive while rebuild
    // reads it through a raw pointer.
    const std::shared_ptr<const ProVaultStateUnlocked> previous = unlockedState();
    setValue(std::make_shared<const ProVaultStateUnlocked>(
        ProVaultStateUnlocked::rebuild(content, states, previous.get())));
    // Sent after setValue, so an extension that refreshes on this message meets the new state.
    broadcastRefreshVaultsInBrowserExtensions();
}

void ProVaultEngine::recomputePasswordOccurenceMap() {
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    // A locked state leaves the counts as they are, which is why runLockSteps() clears them
    // itself.
    if (!state) return;
    passwordOccurenceMap.update(state, state->internetAccounts);
}

// ---- lock -----------------------------------------------------------------------------

QCoro::Task<> ProVaultEngine::lock() {
    const auto self = shared_from_this();
    // Held until the coroutine ends, so the whole lock sequence runs in one section and no
    // synchronisation that takes syncLock can interleave with it.
    SyncScope scope = co_await syncLock().acquire();
    co_await runLockSteps();
}

QCoro::Task<> ProVaultEngine::lock(const SyncScope& outer) {
    const auto self = shared_from_this();
    // outer is taken by reference and used after the call may have suspended; the caller must keep
    // it alive until this task completes.
    SyncScope scope = co_await outer.nested();
    co_await runLockSteps();
}

// The call to the server is the only wait. Everything after it runs without suspension, so other
// code of the UI thread cannot meet a half-locked vault between two steps.
QCoro::Task<> ProVaultEngine::runLockSteps() {
    const auto self = shared_from_this();
    // The client drops its sessions and the master password whatever the call does.
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    try {
        auto disconnecting = api->disconnect();
        co_await std::move(disconnecting);
    } catch (...) {
        // Reported and not raised: the decrypted data below must be dropped even when the server
        // cannot be reached.
        reportCurrentException(QStringLiteral("ProVaultOrchestrator.lock"));
    }

    // The unsent edits stay in their file for the next unlock.
    eventQueue.clear();
    forgetUnansweredUploads();
    // Null until a data key was first asked for. forget() also advances the generation, so a
    // derivation still running in a worker cannot bring a key back after the lock.
    if (m_dataKey) m_dataKey->forget();
    m_unsentDeviceBackupKey.reset();
    passwordOccurenceMap.clear();
    // Nothing reads them while locked, and the next unlock replaces them.
    m_rawProVaultContent.reset();
    sharedVaults.clear();

    // Published only once the fields are empty, so listeners that react to the locked state find
    // no decrypted content in the engine.
    setValue(std::make_shared<const ProVaultStateLocked>());

    resetProDevices();
    resetFilter();
    setSearch(QString());

    broadcastRefreshVaultsInBrowserExtensions();

    const std::optional<CurrentVault> current = currentVault().value();
    // The index is compared only for a Pro vault: with this engine at index 2, a current vault
    // that is not Pro but also has index 2 stays selected.
    if (current && current->isPro && current->index == m_description.index()) currentVault().setValue(std::nullopt);
}

// ---- first upload ------------------------------------------------------------------------

QCoro::Task<SetupVirginDataResult> ProVaultEngine::setupVirginData(DeviceChallenge challenge, QString password) {
    const auto self = shared_from_this();
    const int64_t vaultIndex = m_description.index();

    // The client needs the password before the backups at the end, which seal the one it holds. It
    // stays set when a later step raises.
    m_proApi->setMasterPassword(password);

    const Base64KeyPair sharingKeyPair = TessarynCryptographyV2::generateEncryptionKeyPair();
    const Base64KeyPair newSigningKeyPair = TessarynCryptographyV2::generateSigningKeyPair();

    auto readingBackupKey = ProDevicePasswordBackupKeyPairPersistor::get(vaultIndex);
    const std::optional<Base64KeyPair> backupKeyPair = co_await std::move(readingBackupKey);
    // Checked before the content is created, because the public half of this pair is written into
    // it as this device's entry.
    if (!backupKeyPair) throw MissingProDeviceKeyPairException();

    m_rawProVaultContent = RawProVaultContent::empty(m_description.deviceId(), backupKeyPair->publicKey,
                                                     sharingKeyPair, newSigningKeyPair);

    // Encrypted directly and not through ProVaultDataKey, so this upload leaves no kept key
    // behind.
    auto encrypting = TessarynCryptographyV2::encryptWithPassword(
        QString::fromStdString(m_rawProVaultContent->toCompactText()), password, true);
    const QString encryptedData = co_await std::move(encrypting);

    auto readingDeviceKey = ProDeviceAuthenticationKeyPairPersistor::get(vaultIndex);
    const std::optional<Base64KeyPair> deviceKeyPair = co_await std::move(readingDeviceKey);
    if (!deviceKeyPair) throw MissingProDeviceKeyPairException();
    // Signing the server's challenge with the stored device key ties the upload to this enrolled
    // device; without that key nothing is sent.
    const QString signedChallenge =
        TessarynCryptographyV2::signWithPrivateKey(challenge.deviceChallenge, deviceKeyPair->privateKey);

    const std::shared_ptr<TessarynProApi> api = m_proApi;
    // Only the public halves of the two new pairs are passed beside the encrypted content.
    auto adding = api->addProVaultData(signedChallenge, encryptedData, sharingKeyPair.publicKey,
                                       newSigningKeyPair.publicKey);
    const AddProVaultDataResult added = co_await std::move(adding);
    // Taken from the answer because the next upload goes over this version stamp.
    lastUpdatedAt = added.lastUpdatedAt;
    m_allowedOffline = added.allowedOffline;

    auto applyingDelays =
        subStoryApplyServerAutolockDelays(added.defaultAutolockDelay, added.maxAutolockDelay, vaultIndex);
    co_await std::move(applyingDelays);

    // Comes after the stamp, the offline right and the delays are in place, since publishing the
    // unlocked state lets listeners act on the vault at once.
    rebuildFullState();

    // The vault is open from here on: a failure of the backups is only a warning.
    std::exception_ptr backupFailure;
    try {
        auto backingUp = registerPasswordBackups();
        co_await std::move(backingUp);
    } catch (...) {
        // Kept for the result as well as reported, so the caller can warn the user although the
        // vault opened.
        backupFailure = std::current_exception();
        reportException(backupFailure, QStringLiteral("ProVaultOrchestrator.setupVirginData"));
    }
    co_return SetupVirginDataResult{backupFailure};
}

// ---- accessors -------------------------------------------------------------------

bool ProVaultEngine::checkPassword(const QString& password) const {
    const std::optional<SecretBuffer>& held = m_proApi->masterPassword();
    if (!held) return false;
    return held->constantTimeEquals(SecretBuffer::fromUtf8(password));
}

std::optional<Base64KeyPair> ProVaultEngine::signingKeyPair() const {
    if (!m_rawProVaultContent) return std::nullopt;
    return m_rawProVaultContent->signingKeyPair;
}

VaultStats ProVaultEngine::_stats() const { return statsOf(rawProVaultContent()); }

int64_t ProVaultEngine::getPasswordOccurencesCount(const QString& password) const {
    return passwordOccurenceMap.count(password);
}

// ---- forwarders ----------------------------------------------------------------------

QCoro::Task<> ProVaultEngine::checkDevice(QString deviceValidationCode) {
    // The local pointer keeps the client alive for the whole call, even if the engine is destroyed
    // meanwhile. The engine itself is not needed after the wait, so no pointer to it is taken; the
    // other forwarders follow the same pattern.
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    co_await api->checkDevice(std::move(deviceValidationCode));
}

QCoro::Task<std::vector<ProAuthorizedDevice>> ProVaultEngine::getAuthorizedDevices() {
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    co_return co_await api->getAuthorizedDevices();
}

QCoro::Task<> ProVaultEngine::renameDevice(QString deviceId, QString newName) {
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    co_await api->renameDevice(std::move(deviceId), std::move(newName));
}

QCoro::Task<> ProVaultEngine::revokeDeviceAuthenticated(QString deviceId) {
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    co_await api->revokeAnyDeviceWhithFullAuthentication(std::move(deviceId));
}

QCoro::Task<std::vector<WebsiteConfig>> ProVaultEngine::getUrlList() {
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    co_return co_await api->getUrlList();
}

QCoro::Task<QStringList> ProVaultEngine::getMatchingEmailAddressesForSharing(QString text) {
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    const std::vector<QString> found = co_await api->getMatchingEmailAddressesForSharing(std::move(text));
    co_return QStringList(found.begin(), found.end());
}

QCoro::Task<std::vector<ProSharedVaultRecipientWithEmail>> ProVaultEngine::getRecipientsForSharedVaults(
    int64_t sharedVaultId) {
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    co_return co_await api->getRecipientsForSharedVaults(sharedVaultId);
}

// ---- recipient counts ------------------------------------------------------------------

void ProVaultEngine::setNbRecipients(int64_t sharedVaultId, int64_t count) {
    // The published map is const and may be held by readers, so a copy is changed and published in
    // its place. Setting vault 7 to 2 on {4: 3} publishes {4: 3, 7: 2} and leaves the old map as
    // it was.
    auto counts = std::make_shared<std::map<int64_t, int64_t>>(*nbRecipients.value());
    (*counts)[sharedVaultId] = count;
    nbRecipients.setValue(std::move(counts));
}

QCoro::Task<> ProVaultEngine::removeRecipientsFromSharedVault(std::vector<int64_t> recipientIds, int64_t sharedVaultId) {
    // Unlike the forwarders, this updates nbRecipients after the wait, so the engine has to stay
    // alive too.
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    co_await api->removeRecipientsFromSharedVault(std::move(recipientIds), sharedVaultId);
    // Read after the server call, so a count changed while it was under way is the one used.
    const auto& counts = *nbRecipients.value();
    const auto known = counts.find(sharedVaultId);
    const int64_t current = known == counts.end() ? 2 : known->second;
    setNbRecipients(sharedVaultId, current - 1);
}

// ---- shared vaults -------------------------------------------------------------------------

std::vector<ProSharedVaultState> ProVaultEngine::sharedVaultStates() const {
    std::vector<ProSharedVaultState> states;
    states.reserve(sharedVaults.size());
    // The map is ordered by server number, which gives the states the same ascending order at each
    // rebuild.
    for (const auto& [id, sharedVault] : sharedVaults) {
        states.push_back(ProSharedVaultState::fromRawContent(id, sharedVault->content, sharedVault->name));
    }
    return states;
}

// An id such as "5" belongs to the main vault and gives OwnerAccess; "sv12/7" gives the level of
// shared vault 12. When that vault is not held the answer falls back to BlindAccess, so an id left
// over from a dropped vault is not treated as owned.
AccessLevel ProVaultEngine::accessLevel(const QString& elementId) const {
    if (!elementid::isShared(elementId)) return OwnerAccess;
    const std::shared_ptr<ProSharedVaultOrchestrator> sharedVault = sharedVaultOfElement(elementId);
    return sharedVault ? sharedVault->accessLevel : BlindAccess;
}

std::vector<PasswordHistoryEntry> ProVaultEngine::getPasswordEditionHistory(const QString& elementId) const {
    std::vector<PasswordHistoryEntry> history;
    const std::vector<PasswordHistoryEntry>* stored = nullptr;
    QString idInVault = elementId;
    if (elementid::isShared(elementId)) {
        const std::shared_ptr<ProSharedVaultOrchestrator> sharedVault = sharedVaultOfElement(elementId);
        // The screens only ask for elements they show: an unknown shared vault has no history.
        if (!sharedVault) return history;
        // Points into the orchestrator held by sharedVaults, which outlives the local pointer of
        // this block. That holds because nothing here suspends or changes the map before the loop
        // ends.
        stored = &sharedVault->content.passwordHistory;
        // A shared vault stores its entries under ids without the prefix, so "sv12/7" is looked up
        // as "7".
        idInVault = elementid::elementIDInSharedVault(elementId);
    } else {
        // Raises LateInitializationError while the vault is locked, whereas an element of an
        // unknown shared vault simply gives an empty list.
        stored = &rawProVaultContent().passwordHistory;
    }
    for (const PasswordHistoryEntry& entry : *stored) {
        if (entry.elementID == idInVault && !entry.password.isEmpty()) history.push_back(entry);
    }
    return history;
}

// Null has two causes that callers cannot tell apart: the id carries no readable shared vault
// number, or the number is not in sharedVaults.
std::shared_ptr<ProSharedVaultOrchestrator> ProVaultEngine::sharedVaultOfElement(const QString& elementId) const {
    const std::optional<int64_t> id = elementid::parentSharedVaultServerId(elementId);
    if (!id) return nullptr;
    const auto found = sharedVaults.find(*id);
    return found == sharedVaults.end() ? nullptr : found->second;
}
