#pragma once

// The engine of one personal vault: the concrete orchestrator behind
// PersoVaultOrchestrator. One per personal vault of the vault list, for the
// whole run, always held by std::shared_ptr (create(), virgin()).
//
// While unlocked it owns the decrypted content (log, queue, metadata), the
// master password and the file's second line (guarded memory), one
// orchestrator per personal shared vault, the trusted-contact list and the
// password occurrence map; lock() drops and wipes all of them.
//
// Its value is the vault's state: locked, or the unlocked state rebuilt from
// the log by initWithEvents(). Two listeners run on every published state,
// in this order: recomputePasswordOccurenceMap, then vaultStateDidUpdate.
//
// The method groups of the engine are defined in methods/ (one file per
// group). UI thread only.

#include "business_logic/business_state/InsertionOrderedMap.h"
#include "business_logic/business_state/RefusedEventReports.h"
#include "business_logic/business_state/vault_list/PersoVaultOrchestrator.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/services/autolocked_vault/AutolockedVault.h"
#include "business_logic/services/foundation/OncePerRun.h"
#include "business_logic/services/foundation/SecretBuffer.h"
#include "business_logic/stories/perso_vault/TrustedContactCache.h"
#include "business_logic/stories/shared_vault/perso_shared_vault/PersoSharedVaultOrchestrator.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class PersoVaultFileWriter;
struct PersoVaultServerAccess;
class SyncScope;
class TessarynApi;

// The vault file opened with the right password: its content, or the error
// that kept the decrypted text from being read as a content.
struct PersoVaultDecryptedFile {
    std::optional<RawPersoVaultContent> content;
    std::exception_ptr contentError;
};

// A shared-vault id that names no shared vault of the vault.
TESSARYN_PLAIN_EXCEPTION(UnknownSharedVaultException, ProgrammingError);

class PersoVaultEngine final : public PersoVaultOrchestrator, public std::enable_shared_from_this<PersoVaultEngine> {
public:
    // A locked orchestrator; build it with create() (lock() and the writes need
    // the std::shared_ptr).
    explicit PersoVaultEngine(PersoVaultPublicDescription description);
    ~PersoVaultEngine() override;
    static std::shared_ptr<PersoVaultEngine> create(PersoVaultPublicDescription description);
    // A locked orchestrator with a virgin content, empty secrets, no shared
    // vault, contact or occurrence: the caller fills it and rebuilds it.
    static std::shared_ptr<PersoVaultEngine> virgin(PersoVaultPublicDescription description);

    // The master password of every personal vault whose user chose none (a
    // deployment setting, "5826" by default).
    static QString defaultMasterPassword();

    // ---- the vault's fields ---------------------------------------------

    PersoVaultPublicDescription description() const override { return m_description; }
    // The decrypted content; none while locked.
    std::optional<RawPersoVaultContent> rawContent;
    // This device's master password (LateInitializationError before it was first given).
    QString masterPassword() const;
    const SecretBuffer& masterPasswordBytes() const;
    void setMasterPassword(const QString& password);
    // Never set on this platform; cleared at lock.
    bool needsBiometrySetup = false;
    // The shared vaults of the unlocked vault, by the id of their creation event.
    InsertionOrderedMap<PersoSharedVaultOrchestratorPtr> sharedVaults;
    // LateInitializationError before the list was first built.
    const std::vector<TrustedContactCache>& trustedContacts() const;
    void setTrustedContacts(std::vector<TrustedContactCache> contacts);
    // The file's second line (LateInitializationError before it was first given).
    QString encryptedMasterPasswordBackup() const;
    void setEncryptedMasterPasswordBackup(const QString& text);
    // Internet accounts per password, for the unlocked state.
    QHash<QString, int64_t> passwordOccurences;
    // The automatic lock's timer, delay and callback (armed by the auto-lock stories).
    AutolockedVault autolock;

    // ---- state, file and lock --------------------------------------------

    // Replays the vault's events and those of each shared vault (in map
    // order), publishes the new unlocked state (the listeners run) and returns it.
    PersoVaultStateUnlockedPtr initWithEvents();
    // initWithEvents(), then the browser extensions are told to reload.
    void _rebuildFullState();
    // The stored events in ascending index, then the queue; empty while locked.
    std::vector<TessarynEvent> _allVaultEvents() const;
    // allSharedVaultEvents of that shared vault; UnknownSharedVaultException when not registered.
    std::vector<TessarynEvent> _allSharedVaultEvents(const QString& sharedVaultId) const;

    // Writes the vault file (content under the master password, then the
    // backup line) through the vault's one writer, then the has-password
    // flag. Nothing while locked. Failures pass on.
    QCoro::Task<> _persist();
    // The vault's one writer (every write of the vault file goes through it).
    const std::shared_ptr<PersoVaultFileWriter>& fileWriter() const { return m_fileWriter; }

    // Returns at once; the locking runs inside syncLock (at once when it is
    // free, else when the running section ends), keeping this object alive.
    QCoro::Task<> lock() override;

    // ---- method groups -------------------------------------------------

    // Password occurrences (methods/AccountPasswordMethods.cpp).
    void recomputePasswordOccurenceMap();
    int64_t getPasswordOccurencesCount(const QString& password) const override;

    // Element ids and the queue (methods/PersoEventMethods.cpp).
    // "<currentDeviceIndex>_<lastElementIndex + 1>", the counter spent at once.
    QString _nextElementID();
    // Appends to the vault's own queue; nothing else.
    void addEvent(TessarynEvent event);

    // Shared vaults (methods/SharedVaultMethods.cpp).
    QCoro::Task<> _refreshSharedVaultList();
    AccessLevel accessLevel(const QString& elementId) const;
    std::optional<int64_t> sharedVaultMyRecipientIndex(const QString& elementId) const;
    AccessLevel getRecipientAccessLevel(const QString& elementId, int64_t recipientIndex) const;

    // Trusted contacts (methods/TrustedContactMethods.cpp).
    void _refreshTrustedContactList();

    // Device synchronisation (methods/PersoSynchroMethods.cpp). Each entry
    // point takes syncLock; the forms taking a SyncScope run nested in the
    // caller's section. A device synchronisation reports its failure under
    // "PersoSynchroMethods.launchDeviceSynchro", writes the vault file and
    // passes the failure on.
    QCoro::Task<> launchDeviceSynchro();
    QCoro::Task<> launchDeviceSynchro(const SyncScope& outer);
    // launchDeviceSynchro, then the state rebuilt (also when it failed).
    QCoro::Task<> launchDeviceSynchroThenRefreshState();
    // Registers the vault on the personal server when it has no sync id yet
    // (an empty id counts as none), then writes the file.
    QCoro::Task<> _ensureVaultServerRegistration(const SyncScope& scope);
    // The queue rules for one server event (PersoSyncQueueRules).
    void _dropLocalDuplicatedEvents(const TessarynEvent& serverEvent);
    void _resolveEditionConflicts(std::string_view kind, const QString& elementId, const DateTimeValue& date);
    template <TessarynEventKind T>
    void _resolveEditionConflicts(const QString& elementId, const DateTimeValue& date) {
        _resolveEditionConflicts(T::tag, elementId, date);
    }
    // The one-time forced update of the contacts' backups (in
    // methods/DataBackupMethods.cpp): runs until it succeeds once, then
    // "HAS_FORCED_BACKUP_UPDATES" is set; a failure is reported under
    // "PersoSynchroMethods._forceUpdateBackupsIfNeeded" and swallowed.
    QCoro::Task<> _forceUpdateBackupsIfNeeded();
    // For each stored drop of a shared vault, the clean-up of its file with the
    // values of its stored creation; then the state rebuilt.
    QCoro::Task<> cleanUpRemovedSharedVaults();

    // Devices (methods/PersoVaultDevices.cpp).
    // Queues "removeDevice", synchronises (a failure ends it, the event stays
    // queued), then asks the server to revoke the device.
    QCoro::Task<> revokeDevice(int64_t deviceIndex);

    // ---- unlock, master password, biometry, contacts' backups -------------

    // Unlock (methods/AuthMethods.cpp). Both read and decrypt the vault file
    // in a worker, then load the content, the shared vaults and the contacts
    // and publish the unlocked state; neither synchronises. No file:
    // EmptyVaultDataException; a file that is not two lines: StateError; wrong
    // password: WrongMasterPasswordException (the password in memory
    // unchanged); content that does not load: reported under
    // "perso_vault.authWithPassword" / "perso_vault.authWithoutPassword", then
    // CorruptedVaultDataException with the vault still locked.
    QCoro::Task<> authWithPassword(QString password);
    // With the built-in password; WrongMasterPasswordException without
    // touching the file when "HAS_PASSWORD" is true.
    QCoro::Task<> authWithoutPassword();
    // The vault file decrypted and parsed in a worker (the clear text never
    // comes back). Sets the backup line from the file whatever follows; sets
    // the master password only on success.
    QCoro::Task<PersoVaultDecryptedFile> _authenticateWithPassword(QString password);
    QCoro::Task<PersoVaultDecryptedFile> _authenticateWithoutPassword();
    // Exact comparison with this device's master password (constant time).
    bool checkPassword(const QString& password) const;
    // Whether the master password differs from the built-in one.
    bool hasPassword() const override;
    // Makes newPassword this device's master password: queued
    // "updateMasterPassword", contacts' data backups (a failure is reported
    // under "PersoVaultOrchestrator.registerPassword" and the whole change is
    // undone: PasswordChangeAbortedForBackupError), the file through the
    // vault's writer, then "HAS_PASSWORD", memory, biometry, device sync.
    // Takes syncLock for the whole change and its synchronisation (never call
    // it from inside a section of that lock); a failed file write puts the old
    // password back and takes the event out of the queue.
    QCoro::Task<> registerPassword(QString newPassword);
    // Back to the built-in password, in the same way, the file first, then
    // the data backups (a failure of the data backups or of the sync passes
    // on, the change is kept).
    QCoro::Task<> removePassword();
    // The "passwordBackupKey" of the last "generatePasswordBackupKey" (the
    // queue newest first, then the highest stored index); StateError "Password
    // backup key should have been set." when there is none.
    QString _getLastPasswordBackupKey() const;

    // Biometry (methods/BiometryMethods.cpp): this platform has none.
    QCoro::Task<bool> isBiometrySetup() override;
    QCoro::Task<> setupAuthenticationWithBiometrics() override;
    QCoro::Task<> setupAuthenticationWithoutBiometrics() override;
    QCoro::Task<> _updateMasterPasswordInKeychain();
    QCoro::Task<bool> checkAuthorizationWithBiometry();
    QCoro::Task<> authenticateWithBiometry(bool cancelled);

    // Contacts' backups (methods/DataBackupMethods.cpp).
    // The "masterPwd" of the device's last "updateMasterPassword" (stored,
    // then queued events), else the built-in password.
    QString _retrievePasswordHForDevice(int64_t deviceIndex) const;
    // Entrusts the contact with {"syncKey","authCode"} encrypted once per
    // distinct device password (device-list order), the array under the
    // relationship key ("entrust-contact-with-data-backups").
    QCoro::Task<> _createDataBackupWithContact(QString contactRelationshipId, QString relationshipKey);
    // Sends the contact the password backup key ("masterPasswordBackup"
    // message); queues nothing.
    QCoro::Task<> forceRefreshPasswordBackupOnContactsSide(QString passwordBackupKey, QString contactRelationshipId,
                                                           QString relationshipKey);
    QStringList getDevicesHavingOtherMasterPassword() const override;

    // ---- built by later method groups ------------------------------------

    QCoro::Task<std::vector<DeviceStatus>> getDeviceSyncStatuses() override;
    bool isCurrentDevice(int64_t deviceIndex) const override;
    QCoro::Task<PhysicalDataTransferDTO> generateDevicePairingCode() override;

private:
    // Unlock, master password and backups (methods/AuthMethods.cpp,
    // methods/DataBackupMethods.cpp).
    QCoro::Task<> unlockWith(QString password, QString context);
    QCoro::Task<> adoptMasterPassword(QString password, QString backupLine, TessarynEvent change);
    QCoro::Task<> recreateContactsDataBackups();
    // formatK002 of the text under a base64 32-byte key (the decoded key wiped).
    static QString sealUnderBase64Key(const QString& text, const QString& base64Key);
    // The vault credentials sent with the contacts' calls (MissingVaultSyncIdException without a sync id).
    PersoVaultServerAccess vaultServerAccess() const;
    // The registered personal server client (ProgrammingError when none is).
    static std::shared_ptr<TessarynApi> personalServerApi();
    QCoro::Task<> runDeviceSynchroSteps(const SyncScope& scope);
    // True when the queue or the element counter differ from the last write.
    bool queueChangedSinceLastWrite() const;

    // The steps of a lock, run inside syncLock.
    void runLockSteps();
    // The shared vault registered under the id; UnknownSharedVaultException otherwise.
    const PersoSharedVaultOrchestratorPtr& requireSharedVault(const QString& sharedVaultId) const;
    // The shared vault of an element id, or null.
    PersoSharedVaultOrchestratorPtr sharedVaultOfElement(const QString& elementId) const;
    RawPersoVaultContent& requireRawContent();

    PersoVaultPublicDescription m_description;
    std::optional<SecretBuffer> m_masterPassword;
    std::optional<std::vector<TrustedContactCache>> m_trustedContacts;
    std::optional<SecretBuffer> m_encryptedMasterPasswordBackup;

    std::shared_ptr<PersoVaultFileWriter> m_fileWriter;
    // Refused events already reported by a rebuild of this vault.
    RefusedEventReports m_refusedEvents;
    // Shared-vault creations already reported as unusable.
    OncePerRun m_refusedSharedVaults;
    // Server events whose payload did not decrypt to an object, and drops of
    // shared vaults never created, already reported.
    OncePerRun m_unreadableServerEvents;
    OncePerRun m_orphanSharedVaultDrops;
    // The queue and element counter of the last write of the file.
    std::optional<std::vector<TessarynEvent>> m_writtenQueue;
    int64_t m_writtenElementCounter = -1;
    Subscription m_occurrenceListener;
    Subscription m_stateDidUpdateListener;
};

using PersoVaultEnginePtr = std::shared_ptr<PersoVaultEngine>;
