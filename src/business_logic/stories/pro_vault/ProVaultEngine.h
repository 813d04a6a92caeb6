#pragma once

// The engine of one Pro vault: the concrete orchestrator behind
// ProVaultOrchestrator. One per Pro vault of the vault list, kept for the
// whole run (replaced only when the vault's e-mail address changes), always
// held by std::shared_ptr (create()).
//
// Its value is the vault's state: ProVaultStateLocked from construction and
// after lock(), ProVaultStateUnlocked after each rebuildFullState(). Two
// listeners run on every published state, in this order:
// recomputePasswordOccurenceMap, then vaultStateDidUpdate; a third one bumps
// the Shamir recovery summary counter each time shamirRecoveryStatusFetchedAt
// changes.
//
// While unlocked it owns the decrypted content of the main vault, the queue of
// edits not yet uploaded and one ProSharedVaultOrchestrator per Pro shared
// vault; the master password and the server sessions are held by its Pro
// server client (proApi()). lock() drops all of them.
//
// The method groups are defined in methods/ (one file per group). UI thread only.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/vault_list/PasswordOccurrenceCounter.h"
#include "business_logic/business_state/vault_list/ProVaultOrchestrator.h"
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/external_models/connector/RequestableField.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/authentication_challenges/PasswordChallenge.h"
#include "business_logic/external_models/item_records/PasswordHistoryEntry.h"
#include "business_logic/external_models/password_reset_request_status/PasswordResetRequestStatus.h"
#include "business_logic/external_models/pro_vault_offline_cache/RawProVaultOfflineCacheContent.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/external_models/shamir/ShamirConfigChangeToApprove.h"
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/external_models/vault_stats/VaultStats.h"
#include "business_logic/services/cryptography/Base64KeyPair.h"
#include "business_logic/services/export/ExportStructure.h"
#include "business_logic/services/import/ImportProgress.h"
#include "business_logic/services/import/ImportType.h"
#include "business_logic/stories/offline/MovedCopies.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"
#include "business_logic/stories/pro_vault/ProVaultDataKey.h"
#include "business_logic/stories/pro_vault/master_password_reset/MasterPasswordResetType.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

class ProSharedVaultOrchestrator;
class SyncScope;

// A key pair of this device that a Pro vault needs is not stored (its
// enrolment did not finish on this machine).
TESSARYN_PLAIN_EXCEPTION(MissingProDeviceKeyPairException, ProgrammingError);
// A shared vault the unlocked Pro vault does not hold (or an element id whose
// part before "/" is not a shared vault's number).
TESSARYN_PLAIN_EXCEPTION(UnknownProSharedVaultError, ProgrammingError);

// The user's own address is not among a shared vault's recipients.
TESSARYN_PLAIN_EXCEPTION(OwnProRecipientNotFoundException, ProgrammingError);

// A copy made by a move between vaults is still waiting in the target's queue
// after the target's synchronisation (the upload was given up): the source is
// kept.
TESSARYN_PLAIN_EXCEPTION(ProCopyNotUploadedException, UserException);
// A folder moved into itself or into a folder below it.
TESSARYN_PLAIN_EXCEPTION(ProFolderMovedBelowItselfException, UserException);
// Sharing a folder of a Pro shared vault.
class FolderAlreadyInSharedVaultException final : public UserException {
public:
    FolderAlreadyInSharedVaultException()
        : UserException(QStringLiteral("Cannot share a folder that is already in a shared vault")) {}
};

// What a first upload gives once the vault is open.
struct SetupVirginDataResult {
    // The failure of the password backups (already reported), or null when they were sent.
    std::exception_ptr passwordBackupFailure;
};

// What a biometric authentication of a Pro vault gives on this platform, where
// no biometric set-up is ever recorded: the user goes on with the master password.
struct BiometryAuthCancelled {
    bool operator==(const BiometryAuthCancelled&) const = default;
};

// The flags of a synchronisation of a Pro vault's main content.
struct ProSynchroOptions {
    // Nothing is sent when the queue is empty (the post steps still run).
    bool onlyIfNeededAfterOfflineChanges = false;
    // A server failure is raised instead of asking whether the server moved.
    bool preventConfigUpdate = false;
    // The detached Shamir backup rechecks its configuration.
    bool withShamirRefresh = false;
    // Skips the public-key check, the Shamir refetches and the Shamir backup.
    bool withoutPostSynchro = false;
};

class ProVaultEngine final : public ProVaultOrchestrator, public std::enable_shared_from_this<ProVaultEngine> {
public:
    // The Pro shared vaults of the unlocked vault, by server number.
    using SharedVaultMap = std::map<int64_t, std::shared_ptr<ProSharedVaultOrchestrator>>;

    // A locked orchestrator with a new Pro server client for the description;
    // build it with create() (lock() needs the std::shared_ptr).
    explicit ProVaultEngine(ProVaultPublicDescription description);
    ~ProVaultEngine() override;
    static std::shared_ptr<ProVaultEngine> create(ProVaultPublicDescription description);

    // ---- the vault's fields --------------------------------------------------

    // (autolock, the automatic lock's timer, delay and callback, is the interface's.)

    ProVaultPublicDescription description() const override { return m_description; }
    // A copy with a new server address, configuration, e-mail address or device
    // metadata. The client keeps its own copy (TessarynProApi::setNewServerUrl).
    void setDescription(ProVaultPublicDescription description);

    // The decrypted content of the main vault. LateInitializationError naming
    // "_rawProVaultContent" while it is unset (before the first unlock, after lock).
    bool hasRawProVaultContent() const { return m_rawProVaultContent.has_value(); }
    RawProVaultContent& rawProVaultContent();
    const RawProVaultContent& rawProVaultContent() const;
    void setRawProVaultContent(RawProVaultContent content);

    // Edits of the main vault not yet uploaded.
    std::vector<TessarynEvent> eventQueue;
    // The Pro shared vaults of this user, in ascending number.
    SharedVaultMap sharedVaults;
    // (nbRecipients is the interface's observable map.)

    std::shared_ptr<TessarynProApi> proApi() const override { return m_proApi; }

    // The server's version stamp of the vault data last read or written.
    std::optional<QString> lastUpdatedAt;
    bool allowedToExport = false;
    // LateInitializationError naming "allowedOffline" while unset.
    bool allowedOffline() const;
    bool hasAllowedOffline() const { return m_allowedOffline.has_value(); }
    void setAllowedOffline(bool allowed) { m_allowedOffline = allowed; }

    // Internet accounts of the unlocked state per password (non-empty passwords only).
    PasswordOccurrenceCounter passwordOccurenceMap;
    // When the last check of the Shamir configurations started.
    std::optional<DateTimeValue> lastShamirConfigsCheckDate;
    // (devicesWithBackup, devicesWithBackupFetchFailed, shamirRecoveryStatus,
    // shamirRecoveryStatusFetchedAt, shamirRecoveryStatusFetchFailed and
    // hasShamirBackup are the interface's.)
    // The periodic refresh of the Shamir recovery status, while one runs
    // (destroying it cancels it; see shamirRecoveryStatusTimerArm).
    std::unique_ptr<QObject> shamirRecoveryStatusTimer;
    ObservableValue<std::shared_ptr<const std::vector<ShamirRecoveryToApprove>>> shamirRecoveriesToApprove{
        std::make_shared<const std::vector<ShamirRecoveryToApprove>>(),
        QStringLiteral("ProVaultOrchestrator.shamirRecoveriesToApprove")};
    ObservableValue<std::shared_ptr<const std::vector<ShamirConfigChangeToApprove>>> shamirConfigChangesToApprove{
        std::make_shared<const std::vector<ShamirConfigChangeToApprove>>(),
        QStringLiteral("ProVaultOrchestrator.shamirConfigChangesToApprove")};
    ObservableValue<bool> isShamirTrustedPerson{false, QStringLiteral("ProVaultOrchestrator.isShamirTrustedPerson")};
    ObservableValue<bool> shamirChainIntegrityBroken{false,
                                                     QStringLiteral("ProVaultOrchestrator.shamirChainIntegrityBroken")};
    ObservableValue<bool> sharingPublicKeyChanged{false, QStringLiteral("ProVaultOrchestrator.sharingPublicKeyChanged")};
    ObservableValue<bool> signingPublicKeyChanged{false, QStringLiteral("ProVaultOrchestrator.signingPublicKeyChanged")};

    // ---- state, lock and first upload ----------------------------------------

    // Publishes the state rebuilt from the main content and every shared vault
    // (in map order), then tells the browser extensions to refresh.
    // LateInitializationError while the content is unset.
    void rebuildFullState();

    // Completes once the vault is locked. Runs inside syncLock (at once when it
    // is free, else when the running section ends; so never call it while
    // holding syncLock: use the nested form), keeping this object alive:
    // "disconnect" (its failure reported, never raised; the client drops its
    // sessions and password either way), queue, occurrences, content, shared
    // vaults and their keys dropped, locked state, Pro devices, filter and
    // search reset, browser extensions told, current vault unset when it is this one.
    QCoro::Task<> lock() override;
    // The same locking nested in the caller's section (from inside a
    // synchronisation, which already holds syncLock).
    QCoro::Task<> lock(const SyncScope& outer);

    // The first upload of a vault the server holds no data for: keys made,
    // empty content encrypted under password and sent with the signed device
    // challenge, server delays applied, state rebuilt, password backups sent.
    // Raises what key reading, encryption or "add-new-data" raise (the fields
    // set before stay set). A failure of the password backups (the vault is
    // then already open) is reported and returned in the result.
    QCoro::Task<SetupVirginDataResult> setupVirginData(DeviceChallenge challenge, QString password);

    // ---- accessors -------------------------------------------------------------

    // True when password equals the master password held by the client
    // (constant time over the bytes; false when none is held).
    bool checkPassword(const QString& password) const;
    // The content's signature key pair (none until created, or while locked).
    std::optional<Base64KeyPair> signingKeyPair() const;
    // The statistics of the main vault, sent with every upload.
    VaultStats _stats() const;
    // OwnerAccess for an element of the main vault; the shared vault's level
    // for an element of a shared vault, BlindAccess when that shared vault is
    // unknown or has none.
    AccessLevel accessLevel(const QString& elementId) const;
    int64_t getPasswordOccurencesCount(const QString& password) const override;
    // The element's stored password history with non-empty passwords, in
    // stored order (empty for an element of an unknown shared vault).
    std::vector<PasswordHistoryEntry> getPasswordEditionHistory(const QString& elementId) const;

    // Clears and refills passwordOccurenceMap from the unlocked state (nothing while locked).
    void recomputePasswordOccurenceMap();

    // ---- forwarders to the Pro server (the client's exceptions pass unchanged) ----

    QCoro::Task<> checkDevice(QString deviceValidationCode);
    QCoro::Task<std::vector<ProAuthorizedDevice>> getAuthorizedDevices() override;
    QCoro::Task<> renameDevice(QString deviceId, QString newName);
    QCoro::Task<> revokeDeviceAuthenticated(QString deviceId);
    QCoro::Task<std::vector<WebsiteConfig>> getUrlList() override;
    QCoro::Task<QStringList> getMatchingEmailAddressesForSharing(QString text) override;
    QCoro::Task<std::vector<ProSharedVaultRecipientWithEmail>> getRecipientsForSharedVaults(
        int64_t sharedVaultId) override;

    // ---- recipient counts ----------------------------------------------------

    // A new map with the entry set (listeners notified).
    void setNbRecipients(int64_t sharedVaultId, int64_t count);
    // "remove-recipients-from-shared-vault", then the count one less (from 2
    // when none is known). A failing call raises before the count changes.
    QCoro::Task<> removeRecipientsFromSharedVault(std::vector<int64_t> recipientIds, int64_t sharedVaultId);

    // ---- biometry (methods/ProBiometryMethods.cpp) ---------------------------

    QCoro::Task<bool> isBiometrySetup() override;
    QCoro::Task<> setupAuthenticationWithBiometrics() override;
    QCoro::Task<> setupAuthenticationWithoutBiometrics() override;
    // Sets the biometric set-up up again when one is recorded, so that the
    // stored password follows a master password change.
    QCoro::Task<> _updateMasterPasswordInKeychain();
    // False when no biometric set-up is recorded.
    QCoro::Task<bool> checkAuthorizationWithBiometry();
    // Cancelled when forced to the master password or when no set-up is recorded.
    QCoro::Task<BiometryAuthCancelled> proAuthenticateWithBiometry(bool forceUsingMasterPassword);

    // ---- password backups (methods/PasswordResetMethods.cpp) -----------------

    // One "backup-password" with the master password sealed to the device keys
    // of the content, in list order (an empty list when there is none), for
    // the devices still authorised only: when the content lists a key of
    // another device, "get-authorized-devices" is asked first and the keys of
    // devices it does not list (revoked or deactivated ones) are left out.
    // This device's own key is always sealed.
    QCoro::Task<> registerPasswordBackups();

    // Whether the copies of the master password sealed for the user's devices
    // are owed: noted on this device (ProPasswordBackupsOwedPersistor, never
    // the password) just before a change of master password is uploaded, and
    // forgotten once "backup-password" stored the copies of the password that
    // opens the server's data. Read again at each unlock.
    bool passwordBackupsOwed() const { return m_passwordBackupsOwed; }
    // The owed backups sent (registerPasswordBackups) and the note forgotten;
    // nothing when none are owed. Call it only when the server's data is known
    // to be under the password held (after it opened or took an upload). A
    // failure is raised and keeps the note for the next unlock or
    // synchronisation.
    QCoro::Task<> sendOwedPasswordBackups();

    // ---- synchronisation of the main vault (methods/ProSynchroMethods.cpp) ----

    // Brings the server's copy of the main vault in step with the content and
    // the queue: applies the queue, uploads the content under the master
    // password, and on "outdated" replays the queue over the server's content
    // (or adopts it when there is nothing to replay). An unreachable server that
    // has not moved gives the attempt up quietly (queue kept, cache untouched,
    // result false, the synchronisation indicator put to failure and the
    // number of waiting edits logged). Takes syncLock; the scoped form nests
    // in the caller's section. True when the server holds the content (nothing
    // left to send). The unsent-edits file is written before each upload (with
    // the ids that upload gives) and after each successful one. Once the server
    // took the upload (or its newer content opened under the password held),
    // password backups owed are sent (a failure reported, not raised), and
    // Shamir shares owed are split by the detached run after it; owed ones
    // also make a synchronisation asked only if needed upload.
    QCoro::Task<bool> _launchProVaultSynchro(ProSynchroOptions options = {});
    QCoro::Task<bool> _launchProVaultSynchro(const SyncScope& outer, ProSynchroOptions options = {});
    // _launchProVaultSynchro, then the state rebuilt (also when it failed, the
    // failure then raised). Its result.
    QCoro::Task<bool> launchProVaultSynchroThenRefreshState();
    // The main vault, then every shared vault (one after the other, in id
    // order), then the company's browser-setup preference; the state rebuilt
    // in every case (the first failure raised after it). Takes syncLock.
    // False when the main vault's attempt was given up (server unreachable):
    // the synchronisation indicator is then already at failure, and a caller
    // must not set it to success.
    QCoro::Task<bool> launchFullSynchro(bool onlyIfNeededAfterOfflineChanges = false, bool withShamirRefresh = false);
    // One shared vault (it must be in sharedVaults): synchronised, its cache
    // entry and recipient count refreshed. A shared vault the user lost access
    // to is dropped from the map and the cache, and the call completes. Edits
    // the server refused for access are dropped (the unsent-edits file
    // follows) and the user told through
    // ProSynchroHooks::onSharedVaultEditsRefused: once per call, or once at
    // the end of the full synchronisation that runs it.
    QCoro::Task<> _launchProSharedVaultSynchro(const SyncScope& outer, int64_t sharedVaultId);
    // The same in a section of its own, then the state rebuilt (not on failure).
    QCoro::Task<> launchSharedVaultSynchro(int64_t sharedVaultId);
    // Compares the content's public keys with the server's: a mismatch sets
    // sharingPublicKeyChanged / signingPublicKeyChanged and is reported; a
    // missing or failing server is ignored, other failures raised.
    QCoro::Task<> _checkPublicKeys();

    // ---- Shamir backup (methods/ShamirBackupMethods.cpp) -----------------------

    // The clock of the hourly configuration check and of the recovery status's
    // fetch date (tests set their own).
    std::function<DateTimeValue()> shamirClock = [] { return DateTimeValue::now(); };

    // Keeps the Shamir shares of the master password in step with the
    // company's configurations: the configuration chain verified from the
    // footprint the content trusts (the footprint moved forward and uploaded),
    // then the shares made, sealed to their holders and sent when the server
    // asks for them or forceSharesUpdate is set (which also forces the
    // configuration check, else done at most once an hour). A chain that
    // cannot be trusted raises shamirChainIntegrityBroken, writes the log line
    // and alerts the company's server. Never raises: every failure is reported
    // under "setupShamirBackupSilently". Runs outside syncLock (the upload of
    // a new footprint takes it).
    // A split owed (shamirSharesOwed) makes the shares go up whenever the chain
    // is verified; it is settled by an upload of the shares of the password
    // still held, or by a company without any configuration.
    QCoro::Task<> setupShamirBackupSilently(bool forceSharesUpdate, bool forceConfigRecheck);

    // Whether the Shamir shares are owed for the master password in force:
    // noted on this device (ProShamirSharesOwedPersistor, never the password)
    // just before a change of master password is uploaded, and forgotten once
    // the shares of the password held were stored, or the company turned out
    // to have no configuration. Read again at each unlock. While it is owed,
    // the split runs forced at the online unlock and after each
    // synchronisation that brought the server in step under the password held
    // (after a chain found broken, at the hourly check only).
    bool shamirSharesOwed() const { return m_shamirSharesOwed; }

    // A shareholder handing its shares over to an approved recovery: each
    // sealed share opened with the content's sharing key pair and sealed again
    // to recoveryPublicKey, in the same order. A share that does not open, or
    // opens to a text that is not a share (ShamirSharingError, nothing sealed),
    // raises; LateInitializationError while locked.
    std::vector<QString> openShares(const std::vector<QString>& closedShares, const QString& recoveryPublicKey) const;

    // ---- Shamir recovery status (methods/ShamirRecoveryStatusMethods.cpp) -------

    // Arms a timer that runs tick every period (the first one period from
    // now); destroying the returned object cancels it.
    using RepeatingTimerArm =
        std::function<std::unique_ptr<QObject>(std::chrono::seconds period, std::function<void()> tick)>;
    static constexpr std::chrono::seconds kShamirRecoveryStatusPeriod{300};
    // A QTimer by default (tests set their own).
    RepeatingTimerArm shamirRecoveryStatusTimerArm;

    // One fetch, then the 300-second refresh armed when the status calls for
    // it (none or MissingShares) and none runs yet. Completes once the status
    // was fetched; a failed fetch never raises (see below).
    QCoro::Task<> restartShamirRecoveryStatusPeriodicFetch();
    // One fetch of the status: status, then fetch date, then failure flag
    // false. A failure (server, network or answer) is reported under
    // "recomputeShamirRecoveryStatus" and leaves the status none and the flag
    // true, the date unchanged. An answer to a fetch started before the one
    // last applied is dropped, so an older answer never overwrites a newer one.
    // Raises only errors of the program itself.
    QCoro::Task<> _recomputeShamirRecoveryStatus();
    // True while the status is none or MissingShares.
    bool _shouldStartPeriodicFetch() const;
    // A recovery aborted or finished on this device: status RecoveryNotStarted,
    // failure flag false, fetch date none, without a fetch. Answers of fetches
    // already under way are dropped.
    void setShamirRecoveryNotStarted();
    // ---- opening the vault (methods/ProUnlockMethods.cpp) --------------------

    // Opens the vault with the server's data and the master password held by
    // the client: revocations handled, offline cache written, server delays
    // stored, shared vaults opened, content installed and the state rebuilt,
    // this device's password backup registered when needed, the password
    // backups owed sent, public keys checked. Completes with the failures
    // that did not prevent the unlock (shown as warnings). Takes syncLock;
    // once it is released, the Shamir shares owed are split (forced, never
    // raised).
    QCoro::Task<std::vector<std::exception_ptr>> initVaultData(bool refreshBrowserExtensions);
    // The same nested in the caller's section (the shares owed left to the
    // caller).
    QCoro::Task<std::vector<std::exception_ptr>> initVaultData(const SyncScope& outer, bool refreshBrowserExtensions);
    // Opens the vault from its offline cache with the master password held by
    // the client. Completes with the failures that did not prevent the unlock.
    // Takes syncLock.
    QCoro::Task<std::vector<std::exception_ptr>> initVaultDataOffline(RawProVaultOfflineCacheContent offlineCache);

    // ---- this device's password backup (methods/ProDevicePasswordBackupMethods.cpp) ----

    // A new backup key pair for this device: its public key published in the
    // content (the other devices' entries kept in order, this one last), the
    // pair stored, the content uploaded, and the master password sealed to it
    // sent alone.
    QCoro::Task<> registerPasswordBackupForCurrentDevice();
    QCoro::Task<> registerPasswordBackupForCurrentDevice(const SyncScope& outer);
    // True when the content has no entry for this device, when no key pair is
    // stored for the vault, or when the entry's public key is not the stored one.
    QCoro::Task<bool> hasMismatchedPublicPasswordBackupKey();

    // ---- shared vault methods (methods/ProSharedVaultMethods.cpp) ------------
    //
    // A failing first server call raises before anything changes locally.

    // A new shared vault owned by the user: a new 32-byte key whose base64
    // text is sealed to the vault's own sharing public key, an empty content
    // (isOneElementVault when name is none) encrypted under it, named name or
    // "-"; stored in sharedVaults and in the offline cache, the state rebuilt
    // when asked. The new shared vault's id.
    QCoro::Task<int64_t> createSharedFolder(std::optional<QString> name, bool withStateRebuild = true);
    // Renames on the server, then the local entry and its cache entry; the
    // state rebuilt. UnknownProSharedVaultError (after the server call) when
    // sharedVaults does not hold it.
    QCoro::Task<> renameSharedVault(int64_t sharedVaultId, QString name);
    // Deletes for every member on the server, then drops the entry from the map
    // and the offline cache; the state rebuilt when asked.
    QCoro::Task<> deleteSharedVault(int64_t sharedVaultId, bool withStateRebuild = true);
    // Seals the shared vault's key to the public key the server gives for the
    // address (a key that is not a 32-byte box key is refused before sealing),
    // adds the recipient as "blind", then counts one more recipient (1 when
    // none was known). UnknownProSharedVaultError (after the key lookup) when
    // sharedVaults does not hold it.
    QCoro::Task<> inviteRecipientToSharedVault(int64_t sharedVaultId, QString email);
    // Sends the new level, then reads the recipients: the shared vault takes
    // the level when the user's own recipient (found by trimmed, case-blind
    // address) is in recipientIds. OwnProRecipientNotFoundException when the
    // list lacks the user.
    QCoro::Task<> updateRecipientsRightsOnSharedVault(std::vector<int64_t> recipientIds, int64_t sharedVaultId,
                                                      AccessLevel newAccessLevel);

    // Shares one main-vault element alone: a new one-element shared vault,
    // synchronised, placed in parentID, then the element moved into its root
    // with synchronisation (the source deleted once the copy is uploaded, or
    // kept for the shared vault's next synchronisation, which does not fail it).
    QCoro::Task<> setupSharedVaultWithUniqueInternetAccount(QString elementId, QString parentID);
    QCoro::Task<> setupSharedVaultWithUniqueSecureCode(QString elementId, QString parentID);
    QCoro::Task<> setupSharedVaultWithUniqueConnectorAccount(QString elementId, QString parentID);
    // Brings the one element of a one-element shared vault back into parentID:
    // the copy queued and uploaded first; the shared vault is deleted only when
    // the copy left the queue (ProCopyNotUploadedException otherwise, nothing
    // deleted); then a full synchronisation.
    QCoro::Task<> unshareSharedInternetAccount(QString elementId, QString parentID);
    QCoro::Task<> unshareSharedSecureCode(QString elementId, QString parentID);
    QCoro::Task<> unshareSharedConnectorAccount(QString elementId, QString parentID);
    // Dissolves a regular shared vault (sharedRootId is its root "sv<id>/0_0"):
    // a new folder named like it in parentID, its content copied below in
    // order, uploaded, then the shared vault deleted under the same check.
    // ForbiddenOperationWhenOffline, then VaultLockedException, first.
    QCoro::Task<> unshareFolder(QString sharedRootId, QString parentID);

    // ---- folders and moves (methods/ProFolderMethods.cpp) ---------------------
    //
    // Ids are given as the unlocked state shows them ("sv4/7" inside shared
    // vault 4). An element, folder or shared vault the state or sharedVaults
    // does not hold fails (UnknownElementException / UnknownProSharedVaultError)
    // before anything is queued. The moves, moveFolder and makeFolderShared
    // refuse offline (ForbiddenOperationWhenOffline), then a locked vault.
    //
    // A move between two vaults creates a copy (new id from the target's
    // counter, the password history left behind); with withSync the target is
    // synchronised (_sendProCopies) and the source deleted with
    // synchronisation when the copy lands (MovedCopies.h): uploaded, or left
    // pending by a failed upload and written in the unsent-edits file, kept
    // for the next synchronisation (the move then ends with
    // MoveFinishedAtNextSynchronisationException, as does one whose source's
    // deletion could not be sent). A copy dropped with its shared vault or
    // with an upload the server refused (MoveRefusedElementKeptException), or
    // neither uploaded nor written (MoveNotSavedElementKeptException), keeps
    // the source. The state is rebuilt after these three as after a success.
    // A shared vault placed in a folder that is deleted or copied is never
    // emptied nor copied: its placement goes back to the top
    // ("moveSharedVaultIntoFolder" to "0_0" in the main queue).

    // Whether the device is online now (the run's connectivity when unset).
    std::function<bool()> onlineCheck;

    // The new folder's id inside its vault. Synchronised; the state rebuilt
    // (also after a failure).
    QCoro::Task<QString> createFolder(QString name, QString parentID);
    // The root of a shared vault renames the shared vault (no event).
    QCoro::Task<> editFolderName(QString folderId, QString name);
    QCoro::Task<> moveInternetAccount(QString id, QString targetFolderId, bool withSync, bool withStateRebuild = true);
    QCoro::Task<> moveSecureCode(QString id, QString targetFolderId, bool withSync, bool withStateRebuild = true);
    QCoro::Task<> moveConnectorAccount(QString id, QString targetFolderId, bool withSync, bool withStateRebuild = true);
    // Across vaults: a new folder in the target, the content copied below it in
    // order (accounts, connector accounts, codes, sub-folders), one target
    // synchronisation, then the source folder deleted. A folder moved into
    // itself or below itself is refused (ProFolderMovedBelowItselfException).
    QCoro::Task<> moveFolder(QString folderId, QString targetFolderId, bool withSync, bool rebuild);
    // Places the shared vault of sharedElementId in a main-vault folder
    // (MoveSharedVaultInsideSharedVaultException for a folder of a shared vault).
    QCoro::Task<> moveSharedVaultIntoFolder(QString sharedElementId, QString folderId, bool withSync = true);
    // Several elements moved into the folder targetId at once (a multiple
    // selection), each without synchronisation: the copies of the moves
    // between vaults made between the two calls are gathered, then sent as a
    // move with synchronisation sends its copy. The caller deletes the sources
    // when the copies land (movedCopiesLand).
    void gatherMovedCopies(QString targetId);
    QCoro::Task<MovedCopies> sendGatheredCopies(QString targetId);
    QCoro::Task<> deleteInternetAccount(QString id, bool withSync, bool withStateRebuild = true);
    QCoro::Task<> deleteSecureCode(QString id, bool withSync, bool withStateRebuild = true);
    // askPartner false: canceled and deleted. Otherwise the partner's answer;
    // deleted when done, else kept (moved to the main root when asked).
    QCoro::Task<DeletionStatus> deleteConnectorAccount(ConnectorAccountStatePtr account, bool moveToRootIfKept,
                                                       bool withSync, bool askPartner, bool withStateRebuild = true);
    QCoro::Task<> forceDeleteConnectorAccount(ConnectorAccountStatePtr account);
    // The content first (accounts, connector accounts, codes, sub-folders), then the folder.
    // A connector account whose partner (asked when askPartner) does not
    // delete it is kept: moved to the root of the vault holding it (the main
    // root, or its shared vault's root), and reported under
    // "ProVaultOrchestrator.deleteFolder" as a
    // ConnectorAccountKeptByPartnerException naming the partner's answer.
    QCoro::Task<> deleteFolder(QString folderId, bool withSync, bool askPartner, bool rebuild);
    // A new shared vault named folderName holding a copy of the folder's
    // content, placed in parentID (when that is a main-vault folder),
    // synchronised; then the source folder deleted. A failed upload of the
    // copies does not stop it when they stay pending and written: the folder
    // is deleted and the next synchronisation sends them. Copies dropped or
    // not written keep the folder (MoveRefusedElementKeptException,
    // MoveNotSavedElementKeptException).
    QCoro::Task<> makeFolderShared(QString folderId, QString folderName, QString parentID);

    // ---- leaving a shared vault (methods/ProLeaveSharedVaultMethods.cpp) ----

    // Removes the user from a shared vault (the own recipient found by e-mail
    // when recipientId is none), drops it from the map and the offline cache
    // and rebuilds the state.
    QCoro::Task<> leaveSharedVault(int64_t sharedVaultId, std::optional<int64_t> recipientId = std::nullopt);

    // ---- master password change and reset (methods/MasterPasswordChangeMethods.cpp) ----

    // How often a change that meets newer data on the server reloads and tries again.
    static constexpr int kMaxOutdatedRetries = 3;

    // Changes the master password of the unlocked vault: the queue flushed by
    // a normal synchronisation first (ForbiddenOperationWhenOffline while it
    // cannot be), the password backups and the Shamir shares noted as owed
    // (on disk; a failed write is raised before anything is sent), the
    // content encrypted under the new password and uploaded, the client
    // switched to it at once, the offline cache updated (a failure there is
    // reported, not raised), then the keychain, the owed password backups (a
    // failure is reported, not raised: they stay owed for the next unlock or
    // synchronisation) and the Shamir shares (which stay owed likewise until
    // stored). Newer data on the server: the notes put back as they were,
    // the content reloaded and the change tried again, at most
    // kMaxOutdatedRetries times. Other failures are raised; the client keeps
    // the old password unless the upload went through. Takes syncLock for the
    // upload.
    QCoro::Task<> updateMasterPassword(QString newPassword);

    // Sets a new master password after a reset, the client holding the old
    // one: the device authenticated anew, the vault opened, its content
    // encrypted under the new password and uploaded (the client switched only
    // then; the backups and the shares noted as owed before), the offline
    // cache, the keychain and the Shamir shares updated (owed until stored),
    // then the owed password backups sent.
    // Completes with the failures that did not stop it (those of the opening,
    // the offline cache and the backups, which then stay owed); the others are
    // raised.
    QCoro::Task<std::vector<std::exception_ptr>> updateMasterPasswordFromLockedVault(QString newPassword);

    // The copy of the master password sealed to this device's backup key,
    // fetched with the proof of a reset right (the device-challenge round in
    // the client), opened with the stored key pair and handed to the client.
    // The client's reset errors pass unchanged; MissingProDeviceKeyPairException
    // without a stored key pair.
    QCoro::Task<> retrieveMasterPasswordFromBackup(MasterPasswordResetType resetType);

    // Ends a reset of a locked vault that did not finish (the new password
    // not given, or a failure): a vault the reset opened is locked again, and
    // the client keeps neither the recovered password nor a session it got
    // with it. Never raises (a failure is reported under "_resetMasterPassword").
    QCoro::Task<> abandonMasterPasswordReset();

    // "request-password-reset": a code e-mailed, or waiting for an administrator.
    QCoro::Task<PasswordResetRequestStatus> requestPasswordReset();

    // ---- unsent edits on disk (methods/ProPendingEditsMethods.cpp) ----------

    // What is pending now: the queue and every shared vault's pending edits.
    ProPendingEditsContent pendingEditsSnapshot() const;
    // Writes "v6-vault<index>.PRO_PENDING.txt" from pendingEditsSnapshot()
    // (removed when nothing is pending). Call it after every append to the
    // queue or to a shared vault's pending edits; the synchronisations call it
    // before and after each upload. Written under the key of the content's
    // sharing key pair (ProPendingEdits::keyOf), which a change of master
    // password elsewhere does not take away. Nothing is written while no
    // master password or content is held (a locked vault keeps its file for
    // the next unlock). Failures of the encryption or the file pass on.
    QCoro::Task<> persistPendingEdits();
    // The same with the given content (an upload's edits under the ids it
    // carries after a replay).
    QCoro::Task<> persistPendingEdits(ProPendingEditsContent content);
    // The vault's writer of that file (made at the first call).
    std::shared_ptr<ProPendingEdits> pendingEditsFile();

    // A file of unsent edits of an earlier version, written under a master
    // password changed since, waits for that password (the unlock warns with
    // ProPendingEditsUnderPreviousPasswordException). Opened with
    // previousPassword, its edits are fitted to the content and queued after
    // those waiting already, written in this vault's file, the waiting file
    // removed, then the vault synchronised (a failure of that synchronisation
    // is reported: the edits stay queued and written). False, with nothing
    // changed, when previousPassword does not open it; true when put back or
    // when no file waits. VaultLockedException while locked.
    QCoro::Task<bool> restorePendingEditsUnderPreviousPassword(QString previousPassword);
    // The user gave up on that file: set aside as a damaged file is, never
    // deleted. The name it is kept under; none when no file waited.
    std::optional<QString> setAsidePendingEditsUnderPreviousPassword();
    // The key of the vault's data text, kept while unlocked (made at the first
    // call, forgotten at lock).
    std::shared_ptr<ProVaultDataKey> dataKey();

    // ---- item events (methods/ProVaultEventsMethods.cpp) ---------------------
    //
    // Every operation but addInternetAccountUrl refuses a locked vault with
    // VaultLockedException before building anything. An event is routed by its
    // deciding id (the element's for an edit or deletion, the parent's for a
    // creation): "sv12/7" or "12/7" goes, as "7", to shared vault 12's
    // pendingEvents (UnknownProSharedVaultError for a shared vault the vault
    // does not hold or a number that does not read), any other id to
    // eventQueue. New ids come from the target content's own counter. An edit
    // or deletion of an element the state does not hold raises
    // UnknownElementException. Credit cards and IBANs live in the main vault
    // only; connector accounts are created at its root. Every event is queued
    // before the first wait (queue order is call order) and the unsent edits
    // are written down at once. A failing synchronisation leaves the event
    // where it was put and passes its error on.
    //
    // Creations, deleteCreditCard and deleteIban synchronise the vault they
    // changed, then rebuild the state (also after a failed synchronisation).
    // The login, password and addresses edits synchronise and rebuild when
    // withSync (no rebuild after a failure); every other edit only queues.

    // False (nothing queued, no id spent, one log line) when an exactly equal
    // account exists in the vault or one of its shared vaults and forceCreation
    // is false.
    QCoro::Task<bool> createInternetAccount(QString login, QString name, std::optional<QString> note, QString parentID,
                                            QString password, std::optional<TotpUrlDescriptor> totp, QStringList urls,
                                            bool forceCreation = false);
    QCoro::Task<> editInternetAccountName(QString accountId, QString name);
    QCoro::Task<> editInternetAccountNote(QString accountId, std::optional<QString> note);
    QCoro::Task<> editInternetAccountTotp(QString accountId, std::optional<TotpUrlDescriptor> totp);
    QCoro::Task<> editInternetAccountLogin(QString accountId, QString login, bool withSync = false);
    QCoro::Task<> editInternetAccountPassword(QString accountId, QString password, bool withSync = false);
    QCoro::Task<> editInternetAccountUrls(QString accountId, QStringList urls, bool withSync = false);
    // Nothing for an empty url or a locked vault; otherwise the account's
    // addresses with url appended (also when present), synchronised.
    QCoro::Task<> addInternetAccountUrl(QString accountId, QString url);

    QCoro::Task<> createSecureCode(QString code, QString name, std::optional<QString> note, QString parentID);
    QCoro::Task<> editSecureCodeName(QString codeId, QString name);
    QCoro::Task<> editSecureCodeCode(QString codeId, QString code);
    QCoro::Task<> editSecureCodeNote(QString codeId, std::optional<QString> note);

    // Always at the root "0_0" of the main vault, without a note.
    QCoro::Task<> createConnectorAccount(std::vector<OpaqueJson> accountData, QString login, QString name,
                                         QString password, QString url);
    QCoro::Task<> editConnectorAccountName(QString accountId, QString name);
    QCoro::Task<> editConnectorAccountNote(QString accountId, std::optional<QString> note);
    QCoro::Task<> editConnectorAccountData(QString accountId, std::vector<OpaqueJson> accountData);

    QCoro::Task<> createCreditCard(QString cardNumber, QString cardTitle, std::optional<QString> cvv,
                                   DateTimeValue expiryDate, QString nameOnCard, QString postalCode);
    QCoro::Task<> editCreditCardTitle(QString cardId, QString cardTitle);
    QCoro::Task<> editCreditCardNumber(QString cardId, QString cardNumber);
    QCoro::Task<> editCreditCardNameOnCard(QString cardId, QString nameOnCard);
    QCoro::Task<> editCreditCardExpiryDate(QString cardId, DateTimeValue expiryDate);
    QCoro::Task<> editCreditCardCVV(QString cardId, std::optional<QString> cvv);
    QCoro::Task<> editCreditCardPostalCode(QString cardId, QString postalCode);
    QCoro::Task<> deleteCreditCard(QString cardId);

    QCoro::Task<> createIban(QString bic, QString holderName, QString ibanNumber, QString ibanTitle);
    QCoro::Task<> editIbanTitle(QString ibanId, QString ibanTitle);
    QCoro::Task<> editIbanNumber(QString ibanId, QString ibanNumber);
    QCoro::Task<> editIbanHolderName(QString ibanId, QString holderName);
    QCoro::Task<> editIbanBic(QString ibanId, QString bic);
    QCoro::Task<> deleteIban(QString ibanId);

    // Appends the event (ids inside the shared vault) to that shared vault's
    // pendingEvents before any wait, then, when withSync, synchronises that
    // shared vault in a section of its own. UnknownProSharedVaultError (nothing
    // queued) when the vault holds no such shared vault.
    QCoro::Task<> _applyAndSyncEventForSharedVault(int64_t sharedVaultId, TessarynEvent event, bool withSync);

    // The clock that dates the item events (local time; tests pin it).
    std::function<DateTimeValue()> itemEventClock = [] { return DateTimeValue::now(); };

    // Where an event about an element goes: the main vault (no shared vault
    // id) or one shared vault, with the id inside it.
    struct ProEventTarget {
        std::optional<int64_t> sharedVaultId;
        QString idInVault;
    };
    // The target of an id ("5", "sv12/7", "12/7"); UnknownProSharedVaultError
    // for a shared vault the vault does not hold.
    ProEventTarget _proEventTarget(const QString& id) const;
    // A new id from the target content's own counter.
    QString _nextProElementID(const ProEventTarget& target);
    // Appends the events, in order, to the target's queue before any wait,
    // then writes the unsent edits down (a failure of that write is reported,
    // not raised: the edits are queued and go with the next upload).
    QCoro::Task<> _appendProEvents(ProEventTarget target, std::vector<TessarynEvent> events);
    // Synchronises the target: the main vault, or that shared vault in a
    // section of its own (SharedVaultAccessRevokedException when that shared
    // vault was dropped because the user lost access to it, with its pending
    // edits).
    QCoro::Task<> _syncProEventTarget(ProEventTarget target);

    // ---- import and export (methods/ProImportExportMethods.cpp) ---------------

    // Runs the registered ImportDataRoutine over the file: creation events of
    // the main vault with ids from its counter, duplicates of the vault's and
    // its shared vaults' accounts and codes skipped. The events are queued
    // together once the routine succeeded (a failing routine queues nothing),
    // then the state is rebuilt (it shows them only after a synchronisation).
    // The file is read in a worker; duplicates are looked for in the state of
    // the moment the rows are queued. They are written on this device (the
    // pending edits) before the routine's count is given: when that write
    // fails they are taken back out of the queue (unless a synchronisation
    // sent them meanwhile) and its failure thrown.
    // VaultLockedException while locked (also when locked while the file was
    // read). progress: told how the import goes.
    QCoro::Task<int64_t> importDataFromFile(QByteArray bytes, ImportType importType,
                                            ImportProgressSink progress = {});
    // The main vault's synchronisation, then the rebuild (none when it fails).
    // False when the server could not be reached and the attempt was given up
    // (the imported elements stay queued, the indicator at failure).
    QCoro::Task<bool> syncAfterImport();
    // Rows of the main vault's accounts, then its codes, then of each shared
    // vault the user owns (map order) its accounts and codes. Connector
    // accounts, cards and IBANs are left out. VaultLockedException while locked.
    std::vector<ExportStructure> generateExport() const;

private:
    // The ids an item event carries once routed (inside the shared vault for a
    // shared target). parentID only for creations.
    struct ProItemEventIds {
        QString elId;
        QString parentID;
    };
    using ProItemEventBuilder = std::function<TessarynEvent(const ProItemEventIds& ids, const DateTimeValue& date)>;
    // The common sequence of the operation named `operation` (its row of the
    // operations table): lock test, route by decidingId, build, queue,
    // synchronise and rebuild by the row.
    QCoro::Task<> _submitProItemEvent(std::string_view operation, QString decidingId, ProItemEventBuilder build,
                                      bool withSync = false);
    // The unlocked state with its content; VaultLockedException otherwise.
    std::shared_ptr<const ProVaultStateUnlocked> _requireUnlockedProItems() const;

private:
    // ---- opening the vault (methods/ProUnlockMethods.cpp) --------------------

    // The unsent edits kept on disk, read back after the content is loaded:
    // fitted to it, applied, queued and written again. The edits of a shared
    // vault the user may no longer edit (reader or blind now) are not put
    // back: they are dropped and the user told once. A file that does not
    // read is set aside and reported (under context); the failure is returned
    // (as the list's one entry). A file of an earlier version that the
    // password of the unlock does not open is kept for its previous password
    // (ProPendingEdits::keepForPreviousPassword); while one waits, the list
    // holds a ProPendingEditsUnderPreviousPasswordException.
    QCoro::Task<std::vector<std::exception_ptr>> restorePendingEditsAtUnlock(QString context, ProPendingEditsContent inMemory);
    // Restored edits fitted to the content, queued and written; the failure of
    // the write (reported under context) as the list's one entry, else an empty list.
    QCoro::Task<std::vector<std::exception_ptr>> putBackPendingEdits(QString context, ProPendingEditsContent restored);
    // A synchronisation's failure as the user is told it: while the vault is
    // open, WrongMasterPasswordException becomes
    // ProMasterPasswordChangedElsewhereException, and the first one since the
    // unlock is also given to ProSynchroHooks::onMasterPasswordChangedElsewhere.
    std::exception_ptr passwordChangedElsewhereOr(std::exception_ptr failure);
    // Whether the user was told since the unlock.
    bool m_toldPasswordChangedElsewhere = false;
    // The shared vaults of a server answer or of the offline cache, opened.
    SharedVaultMap openSharedVaults(const std::vector<ProSharedVaultRemoteData>& entries,
                                    const Base64KeyPair& sharingKeyPair, const QString& context,
                                    std::vector<std::exception_ptr>& warnings, std::vector<int64_t>* undecryptable);
    // leaveSharedVault's steps; the state rebuilt when asked.
    QCoro::Task<> leaveSharedVaultSteps(int64_t sharedVaultId, std::optional<int64_t> recipientId,
                                        bool withStateRebuild);

    // ---- folders and moves ----
    enum class ProMoveKind { internetAccount, secureCode, connectorAccount };
    using ProStatePtr = std::shared_ptr<const ProVaultStateUnlocked>;
    bool _isOnlineNow() const;
    // The unlocked state after the connectivity and lock tests.
    ProStatePtr _requireOnlineUnlocked() const;
    // A folder the state shows (a shared vault's root included; the main root
    // "0_0" only when allowed); UnknownElementException otherwise.
    void _requireProFolder(const ProVaultStateUnlocked& state, const QString& folderId, bool rootAllowed) const;
    // The creation event of a copy of the element (as the state shows it).
    TessarynEvent _proCopyEvent(const ProVaultStateUnlocked& state, ProMoveKind kind, const QString& id,
                                const QString& newId, const QString& parentInTarget) const;
    // How many uploads of the target the server refused for access so far
    // (their edits dropped); 0 for the main vault or a shared vault gone.
    uint64_t _proRefusedUploadsOf(const ProEventTarget& target) const;
    // The copies just appended to the target, sent: the target synchronised;
    // refused when the shared vault was dropped or refused an upload since
    // refusedBefore (its pending edits dropped with it); sent when none is
    // left in the target's queue; kept for the next synchronisation when they
    // wait there and the unsent-edits file takes them; notSaved otherwise,
    // then taken back inside syncLock unless an upload that got no answer
    // carried them (it may have stored them).
    QCoro::Task<MovedCopies> _sendProCopies(ProEventTarget target, std::vector<TessarynEvent> copies,
                                            uint64_t refusedBefore);
    // The copies a move without synchronisation appended, noted while gathering.
    void _noteProCopies(const ProEventTarget& target, std::vector<TessarynEvent> copies);
    // Copies gathered between gatherMovedCopies and sendGatheredCopies, with
    // the refused uploads of their target before them.
    struct ProGatheredCopies {
        std::optional<int64_t> sharedVaultId;
        uint64_t refusedBefore = 0;
        std::vector<TessarynEvent> copies;
    };
    std::optional<ProGatheredCopies> m_gatheredCopies;
    QCoro::Task<> _moveProElementSteps(ProStatePtr state, ProMoveKind kind, QString id, QString targetFolderId,
                                       bool withSync);
    QCoro::Task<> _moveProElement(ProMoveKind kind, QString id, QString targetFolderId, bool withSync,
                                  bool withStateRebuild);
    QCoro::Task<> _deleteProElement(ProMoveKind kind, QString id, bool withSync, bool withStateRebuild);
    // Appends the events, synchronises the target when withSync, and rebuilds
    // when asked (also after a failure, which is then raised).
    QCoro::Task<> _queueProEventsThenSync(ProEventTarget target, std::vector<TessarynEvent> events, bool withSync,
                                          bool rebuild);
    // Copies of the folder's content queued below target (its idInVault is the
    // new folder's id); a shared vault placed there is listed in placed, and
    // every event queued is added to copied when given.
    QCoro::Task<> _copyProFolderContent(ProStatePtr state, QString folderId, ProEventTarget target,
                                        std::shared_ptr<QSet<QString>> visited, std::shared_ptr<std::set<int64_t>> placed,
                                        std::shared_ptr<std::vector<TessarynEvent>> copied = nullptr);
    QCoro::Task<> _deleteProFolderSteps(ProStatePtr state, QString folderId, bool askPartner,
                                        std::shared_ptr<QSet<QString>> visited);
    QCoro::Task<> _setupSharedVaultWithUnique(ProMoveKind kind, QString elementId, QString parentID);
    QCoro::Task<> _unshareSharedElement(ProMoveKind kind, QString elementId, QString parentID);
    // Synchronises the target and raises ProCopyNotUploadedException (or
    // SharedVaultAccessRevokedException) unless its queue is then empty and
    // none of its uploads was refused meanwhile.
    QCoro::Task<> _uploadProTargetFully(ProEventTarget target);
    // "moveSharedVaultIntoFolder" to the top for each shared vault, in the main queue.
    QCoro::Task<> _placeProSharedVaultsAtTop(std::set<int64_t> sharedVaultIds);

    // Edits of shared vaults dropped because the user may no longer make
    // them, not yet told: one entry per shared vault ("Bank, Wiki (Team)").
    QStringList m_refusedSharedEdits;
    // How many full synchronisations running gather them into one message.
    int m_refusedSharedEditsGathering = 0;
    // Notes the refused edits of a shared vault (with their log line).
    void noteRefusedSharedEdits(const QString& sharedVaultName, std::size_t count, const QStringList& elementNames,
                                const QString& context);
    // Tells the user what was noted, in one message, unless a full
    // synchronisation gathers them.
    void tellRefusedSharedEdits();

    // The steps of a lock, run inside syncLock.
    QCoro::Task<> runLockSteps();
    // How the steps inside syncLock ended.
    enum class ProSynchroOutcome { inStep, skippedWithoutPassword, serverUnreachable };
    QCoro::Task<ProSynchroOutcome> runProSynchroSteps(const SyncScope& scope, ProSynchroOptions options);
    // The steps inside a section of syncLock (nested in outer when given),
    // then the post steps, after the section, unless skipped.
    QCoro::Task<bool> runProSynchro(const SyncScope* outer, ProSynchroOptions options);
    // The "outdated" answer's handling, inside syncLock.
    // carried: how many queued edits the refused upload carried (applied to the content).
    // True when an earlier upload or replay turned out to have landed (the
    // server's content, with the edits queued after it, then the vault's) and
    // those edits (or this device's new password-backup key, or a key the
    // server's content lacked) still wait for their upload.
    QCoro::Task<bool> runProOutdatedPath(const SyncScope& scope, std::optional<Base64KeyPair> localSigningKeyPair,
                                     std::size_t carried);
    // The steps after the lock (public keys, Shamir refetches, detached backup).
    // inStep: the server was brought in step under the password held (a split
    // of the Shamir shares owed then runs forced).
    QCoro::Task<> runProPostSynchro(ProSynchroOptions options, bool inStep);
    // The post steps once the lock is released, unless the options skip them
    // or the server could not be reached (the public-key check would fail
    // too: the attempt is given up quietly as a whole). True when in step.
    QCoro::Task<bool> endProSynchro(ProSynchroOutcome outcome, ProSynchroOptions options);
    // The statistics of a content (the one uploaded).
    VaultStats statsOf(const RawProVaultContent& content) const;
    // The state of each shared vault, in map order.
    std::vector<ProSharedVaultState> sharedVaultStates() const;
    // The shared vault of an element of a shared vault, or null.
    std::shared_ptr<ProSharedVaultOrchestrator> sharedVaultOfElement(const QString& elementId) const;

    // ---- Shamir backup and recovery status ----
    QCoro::Task<> runShamirBackup(bool forceSharesUpdate, bool forceConfigRecheck);
    // Stores the footprint in the content and uploads it, inside syncLock.
    QCoro::Task<> storeShamirTrustedFootprint(QString footprint);
    // Writes the note of owed Shamir shares (owed or not), then keeps it
    // here. A failed write is raised (and nothing kept).
    QCoro::Task<> writeShamirSharesOwed(bool owed);
    // The note read from disk (owed when it cannot be read: splitting again is
    // harmless, shares of an old password are not).
    QCoro::Task<> readShamirSharesOwed();
    // The note forgotten (reason logged) after a run that settled it; a note
    // that cannot be removed is reported (it only splits once more).
    QCoro::Task<> settleShamirSharesOwed(QString reason);
    bool m_shamirSharesOwed = false;
    // Changes of master password from the notes before their upload to
    // their end (uploaded, refused or failed): under way now, and ended.
    int m_passwordChangesUnderWay = 0;
    uint64_t m_passwordChangesEnded = 0;
    // One tick of the recovery status refresh (never raises).
    QCoro::Task<> runShamirRecoveryStatusTick();
    // Sequence numbers of the status fetches: started, and the last one applied.
    uint64_t m_shamirRecoveryFetchesStarted = 0;
    uint64_t m_shamirRecoveryFetchApplied = 0;

    // ---- master password change ----
    enum class PasswordUploadOutcome { uploaded, outdated };
    // Inside syncLock: the queue flushed, the content encrypted under the new
    // password and uploaded, the client switched, the offline cache updated
    // (its failure added to warnings).
    QCoro::Task<PasswordUploadOutcome> uploadUnderNewPassword(QString newPassword,
                                                              std::vector<std::exception_ptr>& warnings);
    // Writes the note of owed password backups (owed or not), then keeps it
    // here. A failed write is raised (and nothing kept).
    QCoro::Task<> writePasswordBackupsOwed(bool owed);
    // The note read from disk (owed when it cannot be read: sending the copies
    // again is harmless, missing them is not).
    QCoro::Task<> readPasswordBackupsOwed();
    // Inside a synchronisation that just brought the server in step under the
    // password held: the owed backups sent, a failure reported under context.
    QCoro::Task<> sendOwedPasswordBackupsOrReport(QString context);
    bool m_passwordBackupsOwed = false;

    ProVaultPublicDescription m_description;
    std::optional<RawProVaultContent> m_rawProVaultContent;
    std::shared_ptr<TessarynProApi> m_proApi;
    std::optional<bool> m_allowedOffline;
    // The last replayed upload that got no answer: the content it sent, how
    // many queued edits it carried and the ids it gave their creations. When
    // the server turns out to hold that content, or the elements it created
    // as it sent them, the upload landed.
    struct ProUnansweredReplay {
        std::shared_ptr<const RawProVaultContent> uploaded;
        std::size_t carried = 0;
        IdRemapping renaming;
    };
    std::optional<ProUnansweredReplay> m_unansweredReplay;
    // A plain upload (over the stamp held) that got no answer although it may
    // have reached the server: the content it sent and how many queued edits
    // it carried. The uploads kept all went over the same stamp, so the server
    // stored one of them at most; the next "outdated" answer looks for it in
    // the server's content (that content, or the elements it created as it
    // sent them, whatever others stored since). Dropped once the server answered, and whenever the
    // queue is rebuilt (lock, opening).
    struct ProUnansweredUpload {
        std::shared_ptr<const RawProVaultContent> uploaded;
        std::size_t carried = 0;
    };
    std::vector<ProUnansweredUpload> m_unansweredUploads;
    // At most that many are kept (the first ones: once one is stored, the
    // server refuses the later ones as outdated).
    static constexpr std::size_t kMaxUnansweredUploads = 8;
    // Keeps the plain upload that just failed without an answer: the content
    // as it was sent (its counter back at sentElementIndex) and carried.
    void keepUnansweredUpload(std::size_t carried, int64_t sentElementIndex);
    // Forgets every upload kept above (plain or replayed).
    void forgetUnansweredUploads();
    // This device's new password-backup key while no upload has brought it to
    // the server: the key is put in the content itself, not queued as an
    // event, so a replay over the server's content on "outdated" puts it there
    // again. Dropped once an upload carried it, and at lock.
    std::optional<DevicePasswordBackupPublicKey> m_unsentDeviceBackupKey;
    Subscription m_occurrenceListener;
    Subscription m_stateDidUpdateListener;
    Subscription m_recoveryStatusListener;

    // ---- unsent edits on disk ----
    // persistPendingEdits(content) inside a synchronisation: a failure of the
    // file is reported, never stops the upload.
    QCoro::Task<> persistPendingEditsOrReport(ProPendingEditsContent content);
    std::shared_ptr<ProPendingEdits> m_pendingEdits;
    std::shared_ptr<ProVaultDataKey> m_dataKey;
};

using ProVaultEnginePtr = std::shared_ptr<ProVaultEngine>;
