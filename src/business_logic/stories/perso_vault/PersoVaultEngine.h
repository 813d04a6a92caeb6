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
#include "business_logic/business_state/vault_list/PasswordOccurrenceCounter.h"
#include "business_logic/business_state/vault_list/PersoVaultOrchestrator.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/connector/RequestableField.h"
#include "business_logic/external_models/item_records/PasswordHistoryEntry.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/external_models/trusted_contact_data/TrustedContactData.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/OncePerRun.h"
#include "business_logic/services/export/ExportStructure.h"
#include "business_logic/services/foundation/SecretBuffer.h"
#include "business_logic/services/import/ImportProgress.h"
#include "business_logic/services/import/ImportType.h"
#include "business_logic/stories/offline/MovedCopies.h"
#include "business_logic/stories/perso_vault/PersoItemEvents.h"
#include "business_logic/stories/perso_vault/TrustedContactCache.h"
#include "business_logic/stories/perso_vault/TrustedContactErrors.h"
#include "business_logic/stories/perso_vault/UnsavedChanges.h"
#include "business_logic/stories/shared_vault/perso_shared_vault/PersoSharedVaultOrchestrator.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class PersoVaultFileWriter;
struct PersoReplayBasis;
struct PersoEarlyPublication;
struct PersoStoredLogDigest;
struct PersoVaultServerAccess;
class SyncScope;
class TessarynApi;

// The vault file opened with the right password: its content, or the error
// that kept the decrypted text from being read as a content.
struct PersoVaultDecryptedFile {
    std::optional<RawPersoVaultContent> content;
    std::exception_ptr contentError;
    // The key the file opened under (see PersoVaultFileUnlockResult::fileKey).
    std::optional<PasswordDerivedKey> fileKey;
};

// A shared-vault id that names no shared vault of the vault.
TESSARYN_PLAIN_EXCEPTION(UnknownSharedVaultException, ProgrammingError);
// An unsharing still remembered after the synchronisation that was to finish
// it, without a failure of its own.
TESSARYN_PLAIN_EXCEPTION(UnfinishedUnsharingError, ProgrammingError);
// A sharing still remembered after the synchronisation that was to finish it,
// without a failure of its own.
TESSARYN_PLAIN_EXCEPTION(UnfinishedSharingError, ProgrammingError);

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
    PasswordOccurrenceCounter passwordOccurences;
    // (autolock, the automatic lock's timer, delay and callback, is the interface's.)

    // ---- state, file and lock --------------------------------------------

    // Replays the vault's events and those of each shared vault (in map
    // order), publishes the new unlocked state (the listeners run) and returns it.
    //
    // When the logs are those the published state was built from with events
    // added at the end of queues only (the usual edit), the new state is made
    // from the published one with those events (withAppendedEvents) instead
    // of a replay of every log; any other change, and any event that only the
    // replay handles, replays the logs whole. Builds that check themselves
    // (without NDEBUG) replay anyway and compare.
    PersoVaultStateUnlockedPtr initWithEvents();
    // The state the logs give, replayed whole (the reference initWithEvents
    // follows), published as initWithEvents publishes.
    PersoVaultStateUnlockedPtr initWithAllEventsReplayed();
    // Publishes the state of the logs when it follows from the published one
    // (see initWithEvents), replaying nothing; gives what it replaced, or
    // nothing when it published nothing.
    std::unique_ptr<PersoEarlyPublication> publishFollowedState();
    // Puts back the state an early publication replaced, and the basis it was
    // built from, while that publication is still the published state.
    void withdrawEarlyPublication(std::unique_ptr<PersoEarlyPublication> publication);
    // How many states initWithEvents made from the published one since this
    // engine was made (tests and benchmarks tell the two ways apart with it).
    std::size_t followedStateCount() const { return m_followedStates; }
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
    // The failure of the last write of the content (a full disk, a read-only
    // file system), while no later one landed: the file then lacks part of
    // what the vault holds, and the next device synchronisation writes it
    // again. None after a write that landed, and after a lock.
    std::exception_ptr vaultFileWriteFailure() const { return m_fileWriteFailure; }

    // Returns at once; the locking runs inside syncLock (at once when it is
    // free, else when the running section ends), keeping this object alive.
    QCoro::Task<> lock() override;
    // The same locking, awaited: completes once the lock steps ran inside
    // syncLock (after a running synchronisation) and every write of the vault
    // file given before them has landed or failed, so that nothing writes the
    // file afterwards. Never call it while holding syncLock.
    QCoro::Task<> lockAndWait();

    // ---- method groups -------------------------------------------------

    // Password occurrences (methods/AccountPasswordMethods.cpp).
    void recomputePasswordOccurenceMap();
    int64_t getPasswordOccurencesCount(const QString& password) const override;

    // ---- changes of the user's not yet saved (methods/PersoChangeSavingMethods.cpp)

    // Writes on this device every change of the user's queued since the mark
    // (UnsavedChanges::now(), taken before queuing) that no write holds yet,
    // before anything may send it. When a log's write fails (a full disk, a
    // read-only file system) its unsaved changes are taken back out of its
    // queue, once no synchronisation runs (one that wrote them meanwhile keeps
    // them), the state is rebuilt and the write's failure thrown: the screens
    // show what the file holds, a change told as failed is never sent later,
    // and making it again gives it once. The same failure when another save
    // took back one of those changes meanwhile, or the vault was locked.
    QCoro::Task<> saveChangesSince(UnsavedChanges::Mark since);

    // Element ids and the queue (methods/PersoEventMethods.cpp).
    // "<currentDeviceIndex>_<lastElementIndex + 1>", the counter spent at once.
    QString _nextElementID();
    // Appends to the vault's own queue; nothing else.
    void addEvent(TessarynEvent event);
    // The stored events of the vault's own log that `kind` holds, in index
    // order (a walk of the whole log); VaultLockedException when locked.
    std::vector<TessarynEvent> _storedEventsWhere(bool (*kind)(const TessarynEvent&)) const;

    // Shared vaults (methods/SharedVaultMethods.cpp).
    QCoro::Task<> _refreshSharedVaultList();
    // The same from the stored creations and drops of shared vaults (in index
    // order) gathered elsewhere, and the queue.
    QCoro::Task<> _refreshSharedVaultList(std::span<const TessarynEvent> storedSharedVaultEvents);
    // A creation or a drop of a shared vault.
    static bool isSharedVaultListEvent(const TessarynEvent& event);
    AccessLevel accessLevel(const QString& elementId) const;
    std::optional<int64_t> sharedVaultMyRecipientIndex(const QString& elementId) const;
    AccessLevel getRecipientAccessLevel(const QString& elementId, int64_t recipientIndex) const;

    // Trusted contacts (methods/TrustedContactMethods.cpp).
    void _refreshTrustedContactList();
    // The same from the stored events of the contact list's kinds (in index
    // order) gathered elsewhere, and the queue.
    void _refreshTrustedContactList(std::span<const TessarynEvent> storedContactEvents);
    // An event the contact list applies (the others change nothing in it).
    static bool isTrustedContactListEvent(const TessarynEvent& event);
    // The contact the vault's events (stored, then queued) hold for that
    // invitation: the same relationship or the same key; none otherwise.
    // VaultLockedException when locked.
    std::optional<TrustedContactCache> _trustedContactOfInvitation(const TrustedContactData& data) const;

    // Device synchronisation (methods/PersoSynchroMethods.cpp). Each entry
    // point takes syncLock; the forms taking a SyncScope run nested in the
    // caller's section. A device synchronisation reports its failure under
    // "PersoSynchroMethods.launchDeviceSynchro", writes the vault file and
    // passes the failure on. A synchronisation that runs to its end rebuilds
    // the state from what it merged, unless rebuildState is false: the caller
    // then rebuilds it itself (the full synchronisation, once at its end).
    QCoro::Task<> launchDeviceSynchro();
    QCoro::Task<> launchDeviceSynchro(const SyncScope& outer, bool rebuildState = true);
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

    // ---- large synchronisations (methods/PersoSyncSliceMethods.cpp) ---------

    // The UI-thread work of a synchronisation over a large log, kept off the
    // log's length: the logs are taken as snapshots that share their blocks
    // (EventList), the work that walks them runs in workers. Inside the
    // caller's syncLock section.
    // _persist inside the section: the snapshot (log, queue, counter and the
    // rest, taken at once) is serialised, encrypted and written in a worker.
    QCoro::Task<> _persistInSlices(const SyncScope& scope);
    // _rebuildFullState with the logs' snapshots replayed in a worker; the
    // state is published once, on this thread. When another state was
    // published or the queue changed meanwhile, the state is rebuilt at once
    // from the content as it now stands instead. Nothing while locked.
    QCoro::Task<> _rebuildFullStateInSlices(const SyncScope& scope);
    // The one rebuild after a synchronisation run inside scope: replayed in a
    // worker, or on this thread after its failure (which may have left merged
    // events and the queue behind). Rethrows the synchronisation's failure, or
    // the rebuild's.
    QCoro::Task<> _rebuildAfterSynchro(const SyncScope& scope, std::exception_ptr failure);
    // The clean-up part of cleanUpRemovedSharedVaults, without the rebuild.
    QCoro::Task<> _cleanUpRemovedSharedVaultFiles();
    // The same from the stored creations and drops of shared vaults gathered elsewhere.
    QCoro::Task<> _cleanUpRemovedSharedVaultFiles(std::span<const TessarynEvent> storedSharedVaultEvents);
    // What the steps after a device synchronisation's exchange need of the
    // whole stored log, gathered in a worker from a snapshot of it.
    QCoro::Task<PersoStoredLogDigest> _digestStoredLog();
    // The write of _persist for a content taken by the caller (its queue and
    // counter are then the written ones).
    QCoro::Task<> _writeContentSnapshot(RawPersoVaultContent content);

    // ---- shared-vault and full synchronisation (methods/PersoSharedVaultSynchroMethods.cpp)

    // What one pull of a trusted contact's messages gives: whether it changed
    // the vault (events queued), and the failure it met, if any (a
    // TessarynException), which did not stop the full synchronisation.
    struct TrustedContactPull {
        bool changed = false;
        std::exception_ptr error;
    };
    // The full synchronisation, inside syncLock: the device, the trusted
    // contacts' messages (then the device again when a pull changed the vault),
    // every shared vault (then the device again when one was dropped), the
    // state rebuilt once at the end (also on failure). Returns the failures of single contacts
    // and shared vaults that did not stop it, each a TessarynException; a
    // failure of a device synchronisation ends it and passes on.
    QCoro::Task<std::vector<std::exception_ptr>> launchFullSynchro();
    QCoro::Task<std::vector<std::exception_ptr>> launchFullSynchro(const SyncScope& outer);
    // synchronizeSharedVault of that shared vault (which takes syncLock
    // itself), then the state rebuilt; an unknown id does nothing.
    QCoro::Task<> launchSharedVaultSynchro(QString sharedVaultId);
    // The same for a shared vault that must hold what was queued in it:
    // SharedVaultAccessRevokedException when the id names no shared vault or
    // the synchronisation found that this user no longer belongs to it.
    QCoro::Task<> launchSharedVaultSynchroRequiringAccess(QString sharedVaultId);
    // Appends the event to that shared vault's queue (the vault's own queue is
    // untouched), then synchronises the shared vault when withSync.
    // UnknownSharedVaultException when the id names no shared vault.
    QCoro::Task<> _applySharedEvent(QString sharedVaultId, TessarynEvent event, bool withSync);
    // Pulls the messages a trusted contact left for this vault and queues the
    // events they stand for; runs inside the full synchronisation's section.
    QCoro::Task<TrustedContactPull> _pullTrustedContactEvents(QString contactId);

    // ---- shared vaults: creation, members, leaving (methods/SharedVaultMemberMethods.cpp)
    //
    // An element id names the shared vault before its first "/"; an unknown
    // shared vault raises UnknownSharedVaultException before anything is
    // queued or sent. Changes to members and owners need this user to be an
    // owner (NotSharedVaultOwnerException), leaving does not.

    // Registers the vault on the server if needed, spends an element id (the
    // new shared vault's id), asks the server for a shared vault, draws its
    // key, queues "createSharedVault", registers the new orchestrator and
    // synchronises it; then, when withSyncAndStateRebuild, the device
    // synchronisation and the rebuild (also after a failed synchronisation).
    // A failed server call passes on before anything is queued.
    QCoro::Task<QString> createSharedVault(std::optional<QString> name, QString myName,
                                           bool withSyncAndStateRebuild = true);
    // The orchestrator of a new shared vault of this vault (its synchronisation,
    // this device), under a newly drawn key, given in secretKey. Nothing queued.
    PersoSharedVaultOrchestratorPtr _newSharedVaultOrchestrator(const QString& sharedVaultId, const QString& serverId,
                                                                std::optional<QString> name, QString myName,
                                                                QString& secretKey);
    // False (nothing changed) for a contact that has not confirmed; otherwise
    // invites it, rebuilds and answers true. UnknownInvitedContactException for an unknown id.
    QCoro::Task<bool> inviteConfirmedTrustedContactToShareVault(QString elementId, QString contactId);
    // "giveSharedVaultOwnership" / "removeSharedVaultOwnership" {"idx"} queued
    // in the shared vault and synchronised, then the device synchronisation
    // and the rebuild (also after a failed synchronisation).
    QCoro::Task<> addRecipientOwnershipOnSharedVault(QString elementId, int64_t recipientIndex);
    QCoro::Task<> removeRecipientOwnershipOnSharedVault(QString elementId, int64_t recipientIndex);
    // Removes that recipient; with this user's own index (or none while this
    // user's index is still unknown) the vault also leaves the shared vault:
    // "dropSharedVault" queued and the device synchronised. Then the rebuild.
    QCoro::Task<> removeRecipientFromSharedVault(QString elementId, std::optional<int64_t> recipientIndex);
    // Owners only: every recipient removed on the server, "dropSharedVault"
    // queued, the shared vault unregistered and its file cleaned up, then the
    // device synchronisation and the rebuild (also after a failed synchronisation).
    QCoro::Task<> deleteSharedVaultForAllRecipients(QString elementId);

private:
    // The device synchronisation, then the rebuild (also after a failure, which passes on).
    QCoro::Task<> syncDeviceThenRebuild();
    QCoro::Task<> changeSharedVaultOwnership(QString elementId, TessarynEvent event);

public:
    // ---- item events, password history, import and export ----------------
    // (methods/PersoItemEventMethods.cpp, methods/PersoImportExportMethods.cpp)
    //
    // Every operation refuses a locked vault with VaultLockedException before
    // building anything (addInternetAccountUrl does nothing instead). An event
    // is routed by its deciding id (the element's for an edit or deletion, the
    // parent's for a creation): a shared one goes, with ids inside the shared
    // vault, to that shared vault (UnknownSharedVaultException when the vault
    // holds none of that id), any other to the vault's own queue. An edit or
    // deletion of an element the state does not hold raises
    // UnknownElementException. Nothing is queued by a refused operation; an id
    // spent before a failure is not given back. A failing synchronisation
    // leaves the event queued and passes its error on unchanged.
    //
    // Immediate: synchronise, then rebuild (also after a failed sync).
    // Queue only: queue and return.
    // On request: synchronise when withSync; the deletions rebuild when
    // withStateRebuild (also after a failed sync); the login, password and
    // addresses edits rebuild after a successful sync only.

    // False (nothing queued, no id spent) when an exactly equal account exists
    // and forceCreation is false.
    QCoro::Task<bool> createInternetAccount(QString login, QString name, std::optional<QString> note, QString parentID,
                                            QString password, std::optional<TotpUrlDescriptor> totp, QStringList urls,
                                            bool forceCreation = false);
    QCoro::Task<> editInternetAccountName(QString accountId, QString name);
    QCoro::Task<> editInternetAccountNote(QString accountId, std::optional<QString> note);
    QCoro::Task<> editInternetAccountTotp(QString accountId, std::optional<TotpUrlDescriptor> totp);
    QCoro::Task<> editInternetAccountLogin(QString accountId, QString login, bool withSync = false);
    QCoro::Task<> editInternetAccountPassword(QString accountId, QString password, bool withSync = false);
    // Entries equal to "https://" are dropped (order kept).
    QCoro::Task<> editInternetAccountUrls(QString accountId, QStringList urls, bool withSync = false);
    // Nothing for an empty url or a locked vault; otherwise the account's
    // addresses with url appended (also when present), synchronised.
    QCoro::Task<> addInternetAccountUrl(QString accountId, QString url);
    QCoro::Task<> deleteInternetAccount(QString accountId, bool withSync, bool withStateRebuild = true);

    QCoro::Task<> createSecureCode(QString code, QString name, std::optional<QString> note, QString parentID);
    QCoro::Task<> editSecureCodeName(QString codeId, QString name);
    QCoro::Task<> editSecureCodeCode(QString codeId, QString code);
    QCoro::Task<> editSecureCodeNote(QString codeId, std::optional<QString> note);
    QCoro::Task<> deleteSecureCode(QString codeId, bool withSync, bool withStateRebuild = true);

    // Always at the personal root "0_0", without a note.
    QCoro::Task<> createConnectorAccount(std::vector<OpaqueJson> accountData, QString login, QString name,
                                         QString password, QString url);
    QCoro::Task<> editConnectorAccountName(QString accountId, QString name);
    QCoro::Task<> editConnectorAccountNote(QString accountId, std::optional<QString> note);
    QCoro::Task<> editConnectorAccountData(QString accountId, std::vector<OpaqueJson> accountData);
    // Without deleteAtPartner: canceled, deleted here. With it: the partner is
    // asked (never fails); done deletes here, any other status keeps the
    // account, moved to the personal root when moveToRoot. The status.
    QCoro::Task<DeletionStatus> deleteConnectorAccount(ConnectorAccountStatePtr account, bool moveToRoot,
                                                       bool withSync, bool deleteAtPartner,
                                                       bool withStateRebuild = true);
    // Deleted without asking the partner; Immediate.
    QCoro::Task<> forceDeleteConnectorAccount(ConnectorAccountStatePtr account);

    // The card number keeps its decimal digits only (the edits keep it as given).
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

    // The account's passwords, oldest first: its creation and its password
    // edits with a non-empty password, from its own log (the shared vault's
    // for a shared account). UnknownSharedVaultException for a shared vault
    // the vault does not hold.
    std::vector<PasswordHistoryEntry> getPasswordEditionHistory(const QString& accountId) const;

    // Runs the registered ImportDataRoutine over the file (read in a worker,
    // then queuing against the state of that moment, ids from
    // _nextElementID), rebuilds, returns its count. A failing routine queues
    // nothing and rebuilds nothing; a vault locked while the file was read
    // fails with VaultLockedException. The events are written on this device
    // before the count is given (saveChangesSince: taken back and the write's
    // failure thrown when they cannot be). progress: told how the import goes.
    QCoro::Task<int64_t> importDataFromFile(QByteArray bytes, ImportType importType,
                                            ImportProgressSink progress = {});
    // The device synchronisation, then the rebuild (none when it fails).
    QCoro::Task<> syncAfterImport();
    // Queues the events at the end of the vault's own queue, in their order,
    // and rebuilds as _rebuildFullState does. A large batch that follows from
    // the published state is applied to it in a worker, which also makes the
    // lists this thread would otherwise copy; the queue and the state are set
    // here at once when nothing else was published or queued meanwhile, and
    // the events appended and the state rebuilt here otherwise. Raises
    // VaultLockedException when the vault is (or gets) locked, queuing nothing.
    QCoro::Task<> _queueEventsAndRebuild(std::vector<TessarynEvent> events);
    // Rows of internet accounts, then secure codes, then connector accounts,
    // in state order; a shared element only when the user owns its shared vault.
    std::vector<ExportStructure> generateExport() const;

    // The clock that dates the item events (local time; tests pin it).
    std::function<DateTimeValue()> itemEventClock = [] { return DateTimeValue::now(); };

private:
    // The ids an item event carries once routed: inside the shared vault for
    // a shared target, full ids otherwise. parentID only for creations.
    struct ItemEventIds {
        QString elId;
        QString parentID;
    };
    using ItemEventBuilder = std::function<TessarynEvent(const ItemEventIds& ids, const DateTimeValue& date)>;
    // The common sequence of the operation named `operation` (its row of the
    // operations table): lock test, route by decidingId, build, queue,
    // synchronise and rebuild by the row's class.
    QCoro::Task<> _submitItemEvent(std::string_view operation, QString decidingId, ItemEventBuilder build,
                                   bool withSync = false, bool withStateRebuild = true);
    // The unlocked state; VaultLockedException otherwise.
    PersoVaultStateUnlockedPtr _requireUnlockedItems() const;
    // A connector account kept after its partner refused to delete it, moved
    // to the personal root: a move of an own account; a copy at the root
    // (the source deleted only when withSync, after the copy's synchronisation)
    // for an account of a shared vault (moveConnectorAccount without rebuild,
    // in methods/PersoMoveMethods.cpp).
    QCoro::Task<> _moveConnectorAccountToPersonalRoot(ConnectorAccountStatePtr account, bool withSync);

public:
    // ---- creation, pairing and one-time transfers (methods/PairingMethods.cpp) ----

    // Stores the payload on the personal server as a one-time transfer of that
    // type, encrypted again under two 8-character parts drawn here (the server
    // is sent the first part only), and gives back the code
    // "<transfer id>-<part 1>-<part 2>" with its expiry.
    QCoro::Task<PhysicalDataTransferDTO> _generatePhysicalDataTransferDTO(QString encryptedPayload,
                                                                         PhysicalDataTransferType type);
    // Set when the vault's log holds another device's "addDevice" under this
    // device's index (two devices paired from the same stale payload): their
    // element identifiers may collide. Checked after each device
    // synchronisation that succeeded; reported once per run.
    ObservableValue<bool> deviceIndexCollision{false, QStringLiteral("PersoVaultEngine.deviceIndexCollision")};
    // From the stored device additions (in index order).
    void _checkDeviceIndexCollision(std::span<const TessarynEvent> storedDeviceAdditions);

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
    // password back and takes the event out of the queue. Once the file is
    // written the change is made: a failure of the synchronisation after it
    // is reported by that synchronisation and not passed on.
    QCoro::Task<> registerPassword(QString newPassword);
    // Back to the built-in password, in the same way, the file first, then
    // the contacts' data backups: renewals that fail are reported and left to
    // the next device synchronisations (ShouldForceBackupUpdates cleared
    // before the change), and neither they nor the synchronisation after
    // them fail the change, which is made.
    QCoro::Task<> removePassword();
    // After a forgotten password was replaced (its file and queued
    // "updateMasterPassword" written, the vault unlocked with it): the
    // biometric unlock's password updated, then the device synchronisation,
    // whose failure (reported by it) is not passed on.
    QCoro::Task<> syncAfterRecoveredPassword();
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
    // Whether the log (stored, then queued events) gives this device another
    // master password than the one it is unlocked with: a device that joined
    // by pairing or by a restore under the vault's own password.
    bool _ownMasterPasswordUnrecorded() const;
    // Queues this device's "updateMasterPassword" when the log does not give
    // it the password it is unlocked with, so that every device's data
    // backups hold it (and never the built-in password in its place).
    void _queueOwnMasterPasswordIfUnrecorded();
    // The same at a device synchronisation, for a device that joined before
    // joining recorded the password, in a vault whose data backup a contact
    // holds: the backups given since then took it for a device without a
    // master password, and are made again by this synchronisation (the
    // one-time forced update, cleared before the record is queued). Nothing
    // when it is recorded or no contact holds the data backup.
    QCoro::Task<> _recordOwnMasterPasswordIfUnrecorded();
    // Entrusts the contact with {"syncKey","authCode"} encrypted once per
    // distinct device password (device-list order), the array under the
    // relationship key ("entrust-contact-with-data-backups").
    QCoro::Task<> _createDataBackupWithContact(QString contactRelationshipId, QString relationshipKey);
    // Sends the contact the password backup key ("masterPasswordBackup"
    // message); queues nothing.
    QCoro::Task<> forceRefreshPasswordBackupOnContactsSide(QString passwordBackupKey, QString contactRelationshipId,
                                                           QString relationshipKey);
    QStringList getDevicesHavingOtherMasterPassword() const override;

    // ---- devices and pairing (methods/PersoVaultDevices.cpp, methods/PairingMethods.cpp)

    QCoro::Task<std::vector<DeviceStatus>> getDeviceSyncStatuses() override;
    bool isCurrentDevice(int64_t deviceIndex) const override;
    QCoro::Task<PhysicalDataTransferDTO> generateDevicePairingCode() override;

    // ---- folders, moves, sharing and unsharing (methods/PersoFolderMethods.cpp,
    // methods/PersoMoveMethods.cpp, methods/PersoFolderSharingMethods.cpp)
    //
    // Every operation refuses a locked vault (VaultLockedException), an
    // element the state does not hold (UnknownElementException) and a shared
    // vault the vault does not hold (UnknownSharedVaultException) before it
    // queues anything. Walks over a folder tree read the state as it was when
    // the top call began, keep a visited set (a cycle of parent links ends
    // them) and never go into a shared vault placed in the folder: its content
    // is neither copied nor deleted, the deletion of the folder moves that
    // shared vault to the top instead.

    // The new folder's id as its event carries it (the bare id inside a shared
    // vault). Synchronises its queue, then rebuilds (also after a failure).
    QCoro::Task<QString> createFolder(QString name, QString parentID);
    // "sharedVaultEditName" for a shared vault's root (owners only:
    // NotSharedVaultOwnerException), "editFolder" otherwise; synchronised,
    // then rebuilt (also after a failure).
    QCoro::Task<> editFolderName(QString folderId, QString name);
    // Accounts, connector accounts (the partner asked only with
    // deleteAtPartner; one that is not deleted there is kept, moved to the
    // root of its own log, "0_0" or its shared vault's root, and reported
    // under "PersoEventMethods.deleteFolder" as a
    // ConnectorAccountKeptByPartnerException naming the partner's answer),
    // codes and sub-folders depth first, then the folder, all queued; one
    // synchronisation at the end when withSync. A failure inside the walk
    // stops it without a rebuild; a failed last synchronisation rebuilds when
    // withStateRebuild.
    QCoro::Task<> deleteFolder(QString folderId, bool withSync, bool deleteAtPartner, bool withStateRebuild);
    // Turns a personal folder into a shared vault named folderName (this user
    // listed as myName): the vault created, the content copied into its root
    // and written in the shared vault's file, then the shared vault's
    // creation, its place under parentID and the sharing remembered
    // (pendingSharings) written in one write of the vault's file; the shared
    // vault synchronised, then the originals deleted and the sharing
    // forgotten in one write, and one device synchronisation (whose failure
    // passes on). A failed synchronisation of the copies is not passed on:
    // they stay queued (and written) for the shared vault's next one. The
    // originals stay only when the shared vault was dropped by that
    // synchronisation (SharedVaultAccessRevokedException) or a write failed
    // (the error passes on; before the vault's file held the sharing, nothing
    // is asked: the shared vault goes back out). Once remembered, a sharing
    // cut in two (the program ended, a failed write) is finished by the next
    // device synchronisation once the copies are on the server, and asking it
    // again copies nothing: it synchronises and fails as long as the sharing
    // is not done. FolderAlreadySharedError for a shared folder,
    // CannotShareAFolderAlreadyContainingASharedFolder for a folder holding one.
    QCoro::Task<> makeFolderShared(QString folderId, QString folderName, QString myName, QString parentID);

    // Item moves. Inside one log: one move event. Across logs: a copy with a
    // new id in the target; with withSync the target's log is written, then
    // synchronised (_sendMovedCopies), and the source deleted with
    // synchronisation when the copy lands (MovedCopies.h). A copy whose
    // upload failed but that stays queued and written is kept for the next
    // synchronisation: the source is deleted all the same and the move ends
    // with MoveFinishedAtNextSynchronisationException (so does a copy sent
    // whose source's deletion could not be sent). A copy dropped with its
    // shared vault (MoveRefusedElementKeptException) or not written
    // (MoveNotSavedElementKeptException, the copy taken back) keeps the
    // source. Without withSync only the copy is queued: the caller deletes the
    // sources after synchronising the target. A connector account's partner
    // is never asked. Rebuilt when withStateRebuild, also after a failure.
    QCoro::Task<> moveInternetAccount(QString accountId, QString targetId, bool withSync,
                                      bool withStateRebuild = true);
    QCoro::Task<> moveSecureCode(QString codeId, QString targetId, bool withSync, bool withStateRebuild = true);
    QCoro::Task<> moveConnectorAccount(QString accountId, QString targetId, bool withSync,
                                       bool withStateRebuild = true);
    // Inside one log: one "moveFolder". Across logs: the folder recreated in
    // the target with copies of its tree; with withSync the copies are sent
    // and the source deleted (deleteFolder) as for an item. A target that is
    // the folder or lies below it: FolderMovedIntoItselfException.
    QCoro::Task<> moveFolder(QString folderId, QString targetId, bool withSync, bool withStateRebuild);
    // Places the shared vault of sharedElementId under a personal folder
    // ("0_0": the top). MoveSharedVaultInsideSharedVaultException for a shared
    // folder. With withSync: the device synchronisation, then the rebuild
    // (also after a failure); without: only queued.
    QCoro::Task<> moveSharedVaultIntoFolder(QString sharedElementId, QString folderId, bool withSync = true);
    // Several elements moved into the folder targetId at once (a multiple
    // selection), each without synchronisation: the copies of the moves
    // across logs made between the two calls are gathered, then sent as an
    // item move with synchronisation sends its copy. The caller deletes the
    // sources when the copies land (movedCopiesLand).
    void gatherMovedCopies(QString targetId);
    QCoro::Task<MovedCopies> sendGatheredCopies(QString targetId);

    // One item shared alone: an unnamed shared vault placed in folderId (the
    // item's folder), the item copied into it and its sharing carried as a
    // folder's is (makeFolderShared). A copy kept for the shared vault's next
    // synchronisation, and a failed device synchronisation after the item's
    // deletion, do not fail it; a copy not written fails it with
    // MoveNotSavedElementKeptException, a shared vault dropped by its first
    // synchronisation with MoveRefusedElementKeptException.
    QCoro::Task<> setupSharedVaultWithUniqueInternetAccount(QString itemId, QString folderId, QString myName);
    QCoro::Task<> setupSharedVaultWithUniqueSecureCode(QString itemId, QString folderId, QString myName);
    QCoro::Task<> setupSharedVaultWithUniqueConnectorAccount(QString itemId, QString folderId, QString myName);
    // A shared vault's root given back to the vault: a same-named folder under
    // targetFolderId (a personal folder: UnshareIntoSharedVaultException
    // otherwise) receives copies of its tree, queued and written in one write
    // with the unsharing remembered (pendingUnsharings); the full
    // synchronisation sends them, then deletes the shared vault for every
    // recipient and sends its drop. Owners only. Once asked, an unsharing is
    // finished by whichever device synchronisation first runs after its copies
    // were sent (after a failure, or a restart), and asking it again copies
    // nothing: it synchronises and fails as long as the unsharing is not done
    // (a synchronisation put off: its transport error; the deletion refused:
    // that refusal). A write that fails asks nothing (copies taken back).
    QCoro::Task<> unshareFolder(QString folderId, QString targetFolderId);
    // An unsharing of that shared vault is remembered with its copies: its
    // finishing drops the shared vault once what changed in it since reached
    // the vault, so a synchronisation that finds this user out of it leaves
    // the drop to that finishing.
    bool unsharingDropsSharedVault(const QString& sharedVaultId) const;
    // The item copied to targetFolderId, then, in the same way, the device
    // synchronisation sends the copy and deletes the shared vault for every
    // recipient. Owners only.
    QCoro::Task<> unshareSharedInternetAccount(QString itemId, QString targetFolderId);
    QCoro::Task<> unshareSharedSecureCode(QString itemId, QString targetFolderId);
    QCoro::Task<> unshareSharedConnectorAccount(QString itemId, QString targetFolderId);

private:
    // The kinds of item a move or copy handles.
    enum class MovedItemKind { internetAccount, secureCode, connectorAccount };
    // The item of that kind in the state; UnknownElementException when it holds none.
    static std::shared_ptr<const CredentialElementState> _requireMovedItem(const PersoVaultStateUnlocked& state,
                                                                           MovedItemKind kind, const QString& itemId);
    // The folder of the state; UnknownElementException when it holds none.
    static FolderStatePtr _requireFolder(const PersoVaultStateUnlocked& state, const QString& folderId);
    // A folder that can receive elements: "0_0", a folder of the state, or the
    // root of a shared vault the vault holds.
    void _requireTargetFolder(const PersoVaultStateUnlocked& state, const QString& targetId) const;
    // The queued deletion of the folder's content, depth first, and of the
    // folder itself; nothing synchronised.
    QCoro::Task<> _queueFolderTreeDeletion(PersoVaultStateUnlockedPtr state, QString folderId, bool deleteAtPartner,
                                           std::shared_ptr<QSet<QString>> visited);
    // A copy of the element in the target's log (new id, targetId as parent);
    // nothing synchronised. The new id as the state will show it.
    QString _queueItemCopy(MovedItemKind kind, const CredentialElementState& item, const QString& targetId);
    QString _queueFolderCreation(const FolderState& folder, const QString& targetId);
    // The creation of a copy handed to the shared vault, unsynchronised, under
    // parentId (an id inside it); the copy's bare id. No lock test.
    QString _createFolderInSharedFolder(const QString& sharedVaultId, const FolderState& folder,
                                        const QString& parentId);
    QString _createAccountInSharedFolder(const QString& sharedVaultId, const InternetAccountState& account,
                                         const QString& parentId);
    QString _createConnectorAccountInSharedFolder(const QString& sharedVaultId, const ConnectorAccountState& account,
                                                  const QString& parentId);
    QString _createSecureCodeInSharedFolder(const QString& sharedVaultId, const SecureCodeState& code,
                                            const QString& parentId);
    // Copies of the folder's content and sub-folders under targetId, depth
    // first; placed shared vaults left out. Each element copied and its copy's
    // id (inside the shared vault, for a shared target) are added to copies
    // when given, in the order copied.
    void _queueFolderTreeCopy(const PersoVaultStateUnlocked& state, const QString& folderId, const QString& targetId,
                              QSet<QString>& visited, std::vector<SharedElementCopy>* copies = nullptr);
    // The event (ids as its log knows them) queued in the log holding
    // decidingId: that shared vault's queue or the vault's own; then that
    // log's synchronisation when withSync.
    QCoro::Task<> _queueInLogOf(QString decidingId, TessarynEvent event, bool withSync);
    // Events just queued in a log (sharedVaultId empty: the vault's own) as
    // one change of the user's, written on this device before anything may
    // send them (saveChangesSince): when that write fails they are taken back
    // out of the queue and the failure thrown. For the vault's own log,
    // alsoTakeBack (when given) then undoes the rest of what was to be
    // written with them.
    QCoro::Task<> _writeQueuedOrTakeBack(QString sharedVaultId, std::vector<TessarynEvent> queued,
                                         std::function<void()> alsoTakeBack = {});
    // Notes events of a change of the user's just queued in a log
    // (sharedVaultId empty: the vault's own) until a write of it lands.
    void _noteChange(const QString& sharedVaultId, std::vector<TessarynEvent> events);
    // Drops from the record of unsaved changes those of the log that its last
    // write holds (all of them for a shared vault no longer held).
    void _forgetSavedChanges(const QString& log);
    // The synchronisation of the log holding targetId; for a shared vault,
    // SharedVaultAccessRevokedException when it was found revoked.
    QCoro::Task<> _syncLogOf(QString targetId);
    // synchronizeSharedVault of that shared vault, then the state rebuilt (also
    // after a failure): in a worker inside the same syncLock section
    // (_rebuildFullStateInSlices), on this thread after a failure; whether
    // this user was found no longer belonging to it.
    QCoro::Task<bool> _synchronizeSharedVaultThenRebuild(PersoSharedVaultOrchestratorPtr vault);
    QCoro::Task<> _moveItem(MovedItemKind kind, QString itemId, QString targetId, bool withSync,
                            bool withStateRebuild);
    // The queue of the log holding id: its shared vault's, or the vault's own.
    std::vector<TessarynEvent>& _queueOfLog(const QString& id);
    // The copies just queued in the log holding targetId, sent: that log is
    // written first (copies that cannot be written are taken back out of the
    // queue inside syncLock: notSaved, the failure reported), then
    // synchronised: sent; the shared vault dropped meanwhile: refused; any
    // other failure (reported by the synchronisation): kept for the next one.
    QCoro::Task<MovedCopies> _sendMovedCopies(QString targetId, std::vector<TessarynEvent> copies);
    // The copies a move queued in the log holding targetId, from position
    // queuedBefore on: noted while gathering without withSync; otherwise sent
    // (_sendMovedCopies) and the move finished (finishMoveAcrossVaults).
    QCoro::Task<> _sendCopiesQueuedSince(QString targetId, std::size_t queuedBefore, bool withSync,
                                         std::function<QCoro::Task<>()> deleteSources);
    // The copies a move without synchronisation queued, noted while gathering.
    void _noteMovedCopies(const QString& targetId, std::vector<TessarynEvent> copies);
    // Copies gathered between gatherMovedCopies and sendGatheredCopies.
    struct GatheredCopies {
        QString targetLog;
        std::vector<TessarynEvent> copies;
    };
    std::optional<GatheredCopies> m_gatheredCopies;
    QCoro::Task<> _setupSharedVaultWithUniqueItem(MovedItemKind kind, QString itemId, QString folderId,
                                                  QString myName);
    QCoro::Task<> _unshareSharedItem(MovedItemKind kind, QString itemId, QString targetFolderId);
    // Unsharings (methods/PersoFolderSharingMethods.cpp).
    bool _unsharingPending(const QString& sharedVaultId) const;
    void _forgetUnsharing(const QString& sharedVaultId);
    // The copies queued since queuedBefore and the unsharing of that shared
    // vault, remembered with each element's copy, written in one write (both
    // taken back when it fails); then the state rebuilt.
    QCoro::Task<> _askUnsharing(QString sharedVaultId, std::size_t queuedBefore,
                                std::vector<SharedElementCopy> copies);
    // Before an unshared vault goes: what changed in its elements since their
    // copies were made, from the state as it stands, reaches the vault (its
    // queue), walking the tree of the element asked (copies.front()) as it
    // now stands. An element the user changed is carried onto its copy by
    // edits (copycarry::contentEdits) and a move onto the copy of its new
    // folder when the copy stayed where it was made; an element whose copy
    // is gone, one that came into the tree since, and an item whose copy
    // cannot take its changes (both changed) get a new copy (beside the old
    // one for the last), so that nothing of the shared vault is lost with it.
    // Whether anything was queued.
    bool _carryOntoUnsharedCopies(const PersoVaultStateUnlocked& state, const std::vector<SharedElementCopy>& copies);
    // Nothing when the unsharing is done; otherwise the failure that kept the
    // last synchronisation from finishing it (UnfinishedUnsharingError without one).
    void _requireUnsharingFinished(const QString& sharedVaultId);
    // The unsharings asked before a device synchronisation that sent their
    // copies, finished inside its section (_finishUnsharing); the failure of
    // one is reported under "SharedVaultMethods.finishUnsharing" and kept
    // for its story, the unsharing remembered for the next synchronisation.
    // Whether drops were queued (to be sent).
    QCoro::Task<bool> _finishPendingUnsharings(const SyncScope& scope, std::vector<PendingUnsharing> asked);
    // Every member removed on the server (this user found already out, or the
    // shared vault gone, counts as done; a shared vault in which this device
    // knows no membership of its own is first synchronised, which finds out
    // whether this user is out), what changed in the shared vault since the
    // copies were made carried onto them (_carryOntoUnsharedCopies),
    // "dropSharedVault" queued, the shared vault unregistered and the
    // unsharing forgotten, written in one write, then the shared vault's file
    // cleaned up; whether a drop was queued. An unsharing remembered without
    // its copies (by an earlier version) whose shared vault still queues
    // changes of this device is given up before anything is asked of the
    // server: forgotten, the shared vault and the copies both kept. A shared
    // vault no longer registered: only forgotten. This user
    // no longer an owner: forgotten, the shared vault kept, and
    // NotSharedVaultOwnerException passed on. Any other failure passes on
    // with the unsharing still remembered.
    QCoro::Task<bool> _finishUnsharing(const SyncScope& scope, QString sharedVaultId);
    // The failure that last kept each remembered unsharing from finishing.
    std::map<QString, std::exception_ptr> m_unsharingFailures;

    // Sharings (methods/PersoFolderSharingMethods.cpp).
    enum class SharedElementKind { item, folder };
    // A sharing is asked once: inside one syncLock section, a new shared
    // vault is made on the server, queueCopies queues the copies in it (and
    // gives each element copied with its copy), its file is written, then the
    // vault's file gets in one write its "createSharedVault", its
    // "moveSharedVaultIntoFolder" (placeUnder, when given) and the sharing
    // remembered. The shared vault is synchronised, then the sharing is ended
    // (_endSharing, with every copy: sent, or kept written for the next
    // synchronisation) and the device synchronisation sends it all. See
    // makeFolderShared and setupSharedVaultWithUnique... for what fails how.
    QCoro::Task<> _shareInNewSharedVault(
        SharedElementKind what, std::function<std::vector<SharedElementCopy>(const QString& sharedRoot)> queueCopies,
        std::optional<QString> name, QString myName, std::optional<QString> placeUnder);
    // The remembered sharing one of whose elements is elementId; null when none.
    const PendingSharing* _sharingHolding(const QString& elementId) const;
    bool _sharingPending(const QString& sharedVaultId) const;
    void _forgetSharing(const QString& sharedVaultId);
    // A sharing asked again while remembered: the device synchronisation
    // (which finishes it), then _requireSharingFinished.
    QCoro::Task<> _awaitRememberedSharing(QString sharedVaultId);
    // Nothing when the sharing is done; otherwise the failure that kept the
    // last synchronisation from finishing it (UnfinishedSharingError without one).
    void _requireSharingFinished(const QString& sharedVaultId);
    // The deletions of the remembered sharing's elements still in the state
    // whose copies are kept (all of them without `landed`, else those whose
    // copy ids it holds): items, then folders deepest first, a folder only
    // when everything the state shows in it goes too (what came into it since
    // the copies were made stays, with its folder). Each queued in the log
    // holding its element (a connector account's partner never asked); the
    // shared vaults whose queues received some are added to sharedLogs. The
    // events queued in the vault's own queue.
    // Before that, what changed in an element since its copy was made is
    // carried onto the copy (_carryOntoSharedCopies), and an element whose
    // changes cannot be carried stays.
    std::vector<TessarynEvent> _queueSharedElementsDeletion(const PersoVaultStateUnlocked& state,
                                                            const PendingSharing& sharing,
                                                            const std::optional<QSet<QString>>& landed,
                                                            QSet<QString>& sharedLogs);
    // For each element of the sharing whose copy is kept (see `landed`) and
    // still in the state: the edits (copycarry::contentEdits) that give the
    // copy what the element changed since the copy was made, queued in the
    // shared vault (then added to sharedLogs), and a move of the copy when the
    // element moved to another copied folder (of its shared vault, for the
    // element asked, when the element moved and the shared vault did not;
    // that move is queued in the vault and added to own; a shared folder's
    // root takes nothing of its folder's name: the shared vault's name is the
    // one the sharing was asked with). The elements that
    // stay in the vault (logged by id): those whose copy is gone, whose
    // changes the copy cannot take (both changed), or that moved out of what
    // was copied.
    QSet<QString> _carryOntoSharedCopies(const PersoVaultStateUnlocked& state, const PendingSharing& sharing,
                                         const std::optional<QSet<QString>>& landed, QSet<QString>& sharedLogs,
                                         std::vector<TessarynEvent>& own);
    // Where the vault's log first placed that shared vault ("0_0" when it
    // never did).
    QString _firstPlacementOf(const QString& sharedVaultId) const;
    // The end of a remembered sharing: its elements deleted
    // (_queueSharedElementsDeletion, from the state as it is published), the
    // files of the shared vaults that received deletions written, then the
    // deletions in the vault's queue and the sharing forgotten in one write
    // of the vault's file. A write that fails passes on, the sharing still
    // remembered and what was not written taken back. Whether the vault's
    // queue received deletions (to be sent).
    QCoro::Task<bool> _endSharing(const SyncScope& scope, QString sharedVaultId, std::optional<QSet<QString>> landed,
                                  QSet<QString>& sharedLogs);
    // The sharings asked before a device synchronisation, finished inside its
    // section (_finishSharing); the failure of one is reported under
    // "SharedVaultMethods.finishSharing" and kept for its story, the sharing
    // remembered for the next synchronisation. Whether deletions were queued
    // in the vault (to be sent).
    QCoro::Task<bool> _finishPendingSharings(const SyncScope& scope, std::vector<PendingSharing> asked);
    // The shared vault synchronised (its copies reach the server), then the
    // sharing ended with the copies its stored log holds. A shared vault no
    // longer registered, or dropped by that synchronisation: only forgotten
    // (the elements stay). A failed synchronisation (which reports itself) is
    // kept for the sharing's story, the sharing still remembered.
    QCoro::Task<bool> _finishSharing(const SyncScope& scope, QString sharedVaultId);
    // The failure that last kept each remembered sharing from finishing.
    std::map<QString, std::exception_ptr> m_sharingFailures;
    // The remembered sharings or unsharings of these shared vaults still
    // pending, each finished in turn; the failure of one is reported under
    // context and kept in failures while it stays pending. Whether any
    // finishing queued events in the vault.
    QCoro::Task<bool> _finishRemembered(const SyncScope& scope, std::vector<QString> sharedVaultIds, QString context,
                                        bool (PersoVaultEngine::*pending)(const QString&) const,
                                        QCoro::Task<bool> (PersoVaultEngine::*finish)(const SyncScope&, QString),
                                        std::map<QString, std::exception_ptr>& failures);

public:
    // ---- trusted contacts and the backups entrusted to them ----------------
    // (methods/TrustedContactOperations.cpp, methods/ContactBackupOperations.cpp)
    //
    // Every operation needs the vault unlocked (VaultLockedException) and
    // refuses, before anything is queued or sent, a relationship id that names
    // no contact of the list (UnknownTrustedContactException) and, where the
    // key is used, a relationship key that does not decode to 32 bytes
    // (InvalidTrustedContactDataException). What a relationship changes is
    // queued as vault events; the operations that say so then run the device
    // synchronisation and rebuild the state also when it failed, the failure
    // passing on with the event still queued.

    // A code "<invitation id>-<part 1>-<part 2>" (with the server's expiry)
    // that lets another vault become a trusted contact. With reinvite, a new
    // code for the first contact bearing contactName (none: refused before the
    // server is asked anything); otherwise a new relationship and key
    // ("addTrustedContact", synchronised). The invitation {"secretKey",
    // "name": vaultName, "contactRelationshipID", "serverVaultId": null} is
    // encrypted under part 1 + part 2; the server gets part 1 only.
    QCoro::Task<PhysicalDataTransferDTO> generateTrustedContactInvitation(QString vaultName, QString contactName,
                                                                          bool reinvite);
    // The invitation behind a code, read on the invited vault: its first
    // field goes to the server as the invitation id, its second as the
    // invitation's code; the payload opens with the second and third joined.
    // MissingVaultSyncIdException (locked or unregistered vault),
    // InvalidContactInvitationCodeException (not three fields),
    // SelfInvitationException, ContactInvitationRevokedException,
    // DecryptionException, and the typed errors of a payload that is not an
    // invitation.
    QCoro::Task<TrustedContactData> retrieveContactDataFromPairingCode(QString code);
    // "addTrustedContact" under chosenName, then in one guard the contact's
    // vault id, "confirmTrustedContact" and the device synchronisation (a
    // failure there is reported under
    // "TrustedContactMethods.acceptTrustedContactRelationship" and not passed
    // on: the next pull confirms), then the rebuild; the new contact. An
    // invitation the vault already accepted (its relationship or its key
    // among the contacts) changes nothing and gives the existing contact,
    // under the name it already bears.
    QCoro::Task<TrustedContactCache> acceptTrustedContactRelationship(TrustedContactData data, QString chosenName);
    // "editTrustedContactName", synchronised; nothing is sent to the contact.
    QCoro::Task<> editTrustedContact(QString contactRelationshipId, QString name);
    // The server ends the relationship first (a failure queues nothing), then
    // "dropTrustedContact", synchronised; the contact learns it at its next pull.
    QCoro::Task<> revokeTrustedContact(QString contactRelationshipId);

    // The data backup made for the contact (_createDataBackupWithContact), the
    // message {"T": "dataBackup"}, "myDataBackup" queued; the plain form
    // then synchronises.
    QCoro::Task<> initDataBackupWithTrustedContact(QString contactRelationshipId);
    QCoro::Task<> initDataBackupWithTrustedContactRAW(QString contactRelationshipId);
    // The server forgets the backup, the message {"T": "dropDataBackup"},
    // "cancelMyDataBackup", synchronised. No key changes: the contact may keep
    // what it already fetched.
    QCoro::Task<> cancelDataBackupWithTrustedContact(QString contactRelationshipId);
    // On the contact's side: the owner's backup from the server (none or "":
    // NoDataBackupForThisContact; not opening under the relationship key:
    // CannotDecryptBackupData) with the owner's vault id (from the first
    // "confirmTrustedContact"; UnconfirmedTrustedContactException without
    // one) as a one-time data recovery transfer.
    QCoro::Task<PhysicalDataTransferDTO> sendContactDataBackupToRestore(QString ownerRelationshipId);
    // The vault's password backup key sent to the contact, "myPasswordBackup"
    // queued (StateError, nothing sent, without a key); the plain form then
    // synchronises.
    QCoro::Task<> initMasterPasswordBackupWithTrustedContact(QString contactRelationshipId);
    QCoro::Task<> initMasterPasswordBackupWithTrustedContactRAW(QString contactRelationshipId);
    // The message {"T": "dropMasterPasswordBackup"}, "cancelMyPasswordBackup",
    // synchronised; no key changes.
    QCoro::Task<> cancelMasterPasswordBackupWithTrustedContact(QString contactRelationshipId);
    // On the contact's side: the password backup keys the owner sent (a
    // withdrawal keeps the earlier ones; none:
    // NoMasterPasswordBackupForThisContact) as a one-time password recovery
    // transfer: the JSON array of all of them in event order with
    // sendAllKeys, else the last one.
    QCoro::Task<PhysicalDataTransferDTO> sendContactMasterPasswordBackup(QString ownerRelationshipId,
                                                                         bool sendAllKeys);

private:
    // The contact of that relationship; VaultLockedException,
    // UnknownTrustedContactException, and InvalidTrustedContactDataException
    // when withUsableKey and its key does not decode to 32 bytes.
    TrustedContactCache requireTrustedContact(const QString& contactRelationshipId, bool withUsableKey = true) const;
    // The message's compact JSON text sent to the contact under its key.
    QCoro::Task<> sendTrustedContactMessage(TrustedContactCache contact, QString messageText);

private:
    // Unlock, master password and backups (methods/AuthMethods.cpp,
    // methods/DataBackupMethods.cpp).
    QCoro::Task<> unlockWith(QString password, QString context);
    QCoro::Task<> adoptMasterPassword(QString password, QString backupLine, TessarynEvent change);
    QCoro::Task<> recreateContactsDataBackups();
    // recreateContactsDataBackups, its failure given back instead of thrown.
    struct ContactsBackupRenewal {
        std::exception_ptr failure;
    };
    QCoro::Task<ContactsBackupRenewal> renewContactsDataBackups();
    // The device synchronisation that ends a change of master password, its
    // failure (reported by it) not passed on: the change is written.
    QCoro::Task<> syncAfterPasswordChange(const SyncScope& scope);
    // The vault credentials sent with the contacts' calls (MissingVaultSyncIdException without a sync id).
    PersoVaultServerAccess vaultServerAccess() const;
    // The registered personal server client (ProgrammingError when none is).
    static std::shared_ptr<TessarynApi> personalServerApi();
    QCoro::Task<> runDeviceSynchroSteps(const SyncScope& scope, bool rebuildState);
    // True when the queue or the element counter differ from the last write.
    bool queueChangedSinceLastWrite() const;
    // True when anything the file holds differs from the last write that
    // landed: the queue and counter, how many events are stored (the log only
    // grows), the metadata or the unsharings asked.
    bool contentChangedSinceLastWrite() const;

    // The steps of a lock, run inside syncLock.
    void runLockSteps();
    // The whole replay of the logs as they stand, unpublished.
    PersoVaultStateUnlockedPtr replayAllLogs();
    // Publishes a state initWithEvents made.
    void publishBuiltState(const PersoVaultStateUnlockedPtr& state);
    // The state of the logs made from the published one, or none (see
    // initWithEvents); notes it as the new basis.
    PersoVaultStateUnlockedPtr followAddedEvents();
    // followAddedEvents, counted and (in self-checking builds) compared with the replay.
    PersoVaultStateUnlockedPtr followAddedEventsChecked();
    // A followed state, counted and (in self-checking builds) compared with
    // the replay, which wins (and is noted as the basis).
    PersoVaultStateUnlockedPtr countedFollowedState(PersoVaultStateUnlockedPtr state);
    // True when every log stands as the basis notes it, nothing added.
    bool logsStandAsNoted(const PersoReplayBasis& basis) const;
    // Notes the logs as they stand as those the state was built from.
    void noteReplayBasis(const PersoVaultStateUnlockedPtr& state);
    // Notes `built` (the logs a state was built from elsewhere, its state
    // set) when the logs still stand as it gives them; forgets the basis otherwise.
    void noteReplayBasisIfCurrent(std::unique_ptr<PersoReplayBasis> built);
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
    // Device-index collisions already reported.
    OncePerRun m_deviceIndexCollisions;
    // The queue and element counter of the last write of the file.
    std::optional<std::vector<TessarynEvent>> m_writtenQueue;
    int64_t m_writtenElementCounter = -1;
    // What the last write of the file held besides its queue.
    struct WrittenOutsideQueue {
        std::size_t storedEvents = 0;
        PersoVaultMetadata metadata;
        std::vector<PendingUnsharing> pendingUnsharings;
        std::vector<PendingSharing> pendingSharings;
    };
    std::optional<WrittenOutsideQueue> m_writtenOutsideQueue;
    // See vaultFileWriteFailure().
    std::exception_ptr m_fileWriteFailure;
    // The changes of the user's that no write holds yet, and the mark of the
    // content the last write of the file that landed held.
    UnsavedChanges m_unsavedChanges;
    UnsavedChanges::Mark m_lastWriteMark = 0;
    // The logs the published state was built from (none after a lock or a
    // publication made elsewhere).
    std::unique_ptr<PersoReplayBasis> m_replayBasis;
    std::size_t m_followedStates = 0;
    // How many times the vault was locked (a content taken before is gone).
    uint64_t m_locks = 0;
    Subscription m_occurrenceListener;
    Subscription m_stateDidUpdateListener;
};

using PersoVaultEnginePtr = std::shared_ptr<PersoVaultEngine>;
