#pragma once

// One personal shared vault inside an unlocked personal vault: its content
// (log, queue, element counter), the recipients, owners and own recipient
// index derived from its log, the element ids it hands out and the access
// levels it answers. Its file is "v6-vault<index>.sharedVault<elId>.txt", one
// formatK002 text of the content under the shared vault's key.
//
// Held by std::shared_ptr (the personal vault's map of shared vaults);
// coroutines keep their object alive. UI thread only.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/perso_shared_vault_dto/SharedVaultDTO.h"
#include "business_logic/external_models/raw_perso_shared_vault_content/RawPersoSharedVaultContent.h"
#include "business_logic/services/foundation/OncePerRun.h"
#include "business_logic/services/foundation/SecretBuffer.h"
#include "business_logic/stories/perso_vault/UnsavedChanges.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

// nextSharedElementID before this user's own recipient addition is known: an
// id would carry no recipient index.
TESSARYN_PLAIN_EXCEPTION(UnknownOwnRecipientIndexException, ProgrammingError);

class SyncScope;

class PersoSharedVaultOrchestrator : public std::enable_shared_from_this<PersoSharedVaultOrchestrator> {
public:
    // A known shared vault, not loaded. Checks before anything else that elId
    // can name a file (InvalidSharedVaultIdException outside [0-9_]+) and that
    // secretKey decodes (safeBase64Decode: Base64FormatError) to 32 bytes
    // (CryptoInputError otherwise). The key is never quoted.
    PersoSharedVaultOrchestrator(int64_t vaultIndex, QString elId, QString serverId, QString secretKey, QString syncID,
                                 QString syncAuthCode, int64_t currentDeviceIndex);

    // A shared vault this user has just created on the server: a virgin
    // content whose queue holds "sharedVaultSetUniqueElement" (when name is
    // none), "sharedVaultEditName" (name, or "-") and "sharedVaultAddRecipient"
    // {1, syncID, myName}; loaded, the creator its only recipient and owner.
    // Nothing is written or sent.
    static std::shared_ptr<PersoSharedVaultOrchestrator> create(int64_t vaultIndex, QString syncID,
                                                                QString syncAuthCode, QString elId, QString serverId,
                                                                QString secretKey, std::optional<QString> name,
                                                                QString myName, int64_t currentDeviceIndex);

    // Loads the content from the file: none gives a virgin content; a file that
    // does not decrypt or does not parse is reported once (under
    // "PersoSharedVaultOrchestrator.initFromFile", never with its content) and
    // also gives a virgin content, so that the next synchronisation fetches
    // every event again. The element counter is raised to the shared vault's
    // own identifiers. Loaded in every case; a failing file read passes on.
    QCoro::Task<> initFromFile();

    // Sets a content read elsewhere (synchronisation, tests) and derives the
    // recipients from it; loaded afterwards.
    void setContent(RawPersoSharedVaultContent content);

    // The stored events in ascending index, then the queued ones.
    std::vector<TessarynEvent> allSharedVaultEvents() const;
    // Appends to the queue; nothing is written or sent.
    void addEvent(TessarynEvent event);
    // "<myRecipientIndex>_<currentDeviceIndex>_<counter>" with the counter
    // incremented first. UnknownOwnRecipientIndexException while the own
    // index is unknown (nothing is spent then).
    QString nextSharedElementID();

    // ReaderAccess while the own index is unknown.
    AccessLevel myAccessLevel() const;
    AccessLevel recipientAccessLevel(int64_t idx) const;

    // Writes the content, encrypted under the key, to the file.
    QCoro::Task<> _persistSharedVault();
    // Whether the queue or the element counter differ from what the last
    // write that went through put in the file (true before any).
    bool queueChangedSinceLastWrite() const;
    // The same, or the number of stored events (the log only grows) or the
    // removals asked: anything the file holds.
    bool contentChangedSinceLastWrite() const;
    // The mark (UnsavedChanges::now()) of the content the last write that
    // went through held: the changes queued before it are in the file.
    UnsavedChanges::Mark lastWriteMark() const { return m_lastWriteMark; }

    // The clean-up of a shared vault this user no longer belongs to: when its
    // file still exists, the personal server is told with
    // "acknowledge-shared-vault-revocation" (the personal vault's credentials,
    // the shared vault's serverId), then the file is deleted. Never fails: an
    // error is reported under "cleanUpRemovedSharedVault".
    static QCoro::Task<> cleanUpRemovedSharedVault(int64_t vaultIndex, QString elId, QString syncID,
                                                   QString syncAuthCode, int64_t currentDeviceIndex,
                                                   QString serverId);
    // The same with this shared vault's own values.
    QCoro::Task<> cleanUpForRemoval();

    // Walks the log and the queue: recipients and owners rebuilt from them
    // alone, the own index from the additions (see the notes in the .cpp).
    // A recipient has the level it was invited with (the creator owns) until
    // an owner changes it; a removal takes the index's ownership with it.
    void _refreshVaultRecipientList();

    // ---- synchronisation (PersoSharedVaultSync.cpp) ----

    // Brings the shared vault in step with the personal server, the whole body
    // inside syncLock (the scoped form runs nested in the caller's section).
    // It also carries the recipient removals the server has not confirmed
    // yet (carryPendingRecipientRemovals): those whose removal event the
    // server already holds before anything is fetched or sent, the others
    // once the exchange has sent their event, after the status.
    // True when the server answered that this user lost access or that the
    // shared vault no longer exists: it has then been dropped from the owning
    // personal vault (onSharedVaultRevoked), or left to the unsharing that
    // drops it. False after a normal
    // synchronisation. Any other failure is reported under
    // "synchronizeSharedVault", the file is written and the failure passed on.
    QCoro::Task<bool> synchronizeSharedVault();
    QCoro::Task<bool> synchronizeSharedVault(const SyncScope& outer);
    // The conflict rule of the personal vault (PersoSyncQueueRules) on this
    // shared vault's queue: queued edits of that kind and element dated before
    // `date` leave it.
    void _resolveSharedVaultEditionConflicts(std::string_view kind, const QString& elementId,
                                             const DateTimeValue& date);
    // A shared vault this user no longer belongs to: "dropSharedVault" queued in
    // the owning personal vault of vaultIndex (which must exist), then
    // cleanUpRemovedSharedVault with the same values. Nothing for a shared
    // vault whose unsharing that vault remembers with its copies: the
    // unsharing's finishing drops it (PersoVaultEngine::unsharingDropsSharedVault).
    static QCoro::Task<> onSharedVaultRevoked(int64_t vaultIndex, QString elId, QString syncID,
                                              QString syncAuthCode, int64_t currentDeviceIndex, QString serverId);

    // ---- members (PersoSharedVaultRecipients.cpp) ----

    // One more than the highest index any addition of the log (stored or
    // queued) gave, removed recipients included: an index is never handed
    // out twice. EmptySharedVaultRecipientListException while the list is
    // empty (a loaded shared vault always lists its creator).
    int64_t _nextRecipientIndex() const;
    // Adds the contact as the next recipient: the addition queued and the file
    // written, the invitation {"serverSharedVaultID","sharedVaultSecret","T"}
    // sent to the contact under its relationship key, the stored events
    // (ascending, queued ones left out) given to the server with
    // "invite-contact-to-shared-vault", then the shared vault synchronised.
    // When the message or the invitation fails, the addition stays queued and
    // written (the server may have applied the invitation, its answer lost)
    // and the error passes on; the next synchronisation sends it. A contact
    // already among the recipients is not added again: the message and the
    // invitation are sent again, then the synchronisation. A removal of the
    // contact still waiting for the server's confirmation is given up.
    // NotSharedVaultOwnerException for a user who is not an owner.
    QCoro::Task<> inviteTrustedContactToShareVaultWithSync(QString contactRelationshipId, QString contactServerId,
                                                           QString contactName, QString contactSecretKey);
    // Removes a recipient (another one: owners only, NotSharedVaultOwnerException
    // "You must be owner to remove a recipient."; this user's own index is a
    // leave): the removal queued and remembered as not confirmed, both
    // written, then the synchronisation, which sends the removal and then
    // tells the server ("remove-recipient-from-shared-vault"). Until the
    // server confirms it, every later synchronisation tells it again, so a
    // failure or an end of the program at any point still ends with the
    // member out. A synchronisation that could not reach the server fails
    // with its plain transport error. An index removed here but not yet
    // confirmed is carried again, and so is this user's own index when the
    // log already removed it; any other unknown index raises
    // UnknownSharedVaultRecipientException before anything is queued or sent.
    // True when the synchronisation found this user out of the shared vault
    // and dropped it from the owning personal vault (onSharedVaultRevoked).
    QCoro::Task<bool> removeRecipientWithSync(int64_t idx);
    // Owners only ("You must be owner to revoke recipients from a vault."):
    // the server removes every personal vault that was ever added to the
    // shared vault (the current recipients, and those excluded whose removal
    // the server may not have applied), the others first, in the order they
    // were added, then this user. No event is queued.
    QCoro::Task<> removeAllRecipients();
    // Tells the server the removals it has not confirmed yet, in the order
    // asked, each once its "sharedVaultRemoveRecipient" has left the queue
    // (the server's log holds it). Each one the server accepts is forgotten
    // and the file written. The server answers the same whether the member
    // was still in or already out; SharedVaultAccessRevokedException (this
    // user is out, for instance after its own removal was applied with its
    // answer lost) passes on and the synchronisation drops the shared vault.
    // Any other failure passes on with the removal still remembered.
    QCoro::Task<> carryPendingRecipientRemovals();
    // NotSharedVaultOwnerException with that text unless this user owns the shared vault.
    void requireOwner(const QString& message) const;

    // The content; LateInitializationError before it was loaded or created.
    const RawPersoSharedVaultContent& content() const;
    RawPersoSharedVaultContent& content();
    bool hasContent() const { return _rawPersoSharedVaultContent.has_value(); }
    // LateInitializationError before the first refresh.
    const std::vector<PersoSharedVaultRecipient>& recipients() const;

    std::set<int64_t> ownerIndexes;
    bool isLoaded = false;
    std::optional<int64_t> myRecipientIndex;
    const QString secretKey;
    const QString serverId;
    const QString elId;
    const int64_t vaultIndex;
    const QString syncID;
    const QString syncAuthCode;
    const int64_t currentDeviceIndex;

private:
    // The steps of synchronizeSharedVault inside its section.
    QCoro::Task<> runSharedVaultSynchroSteps();

    std::optional<RawPersoSharedVaultContent> _rawPersoSharedVaultContent;
    std::optional<std::vector<PersoSharedVaultRecipient>> _recipients;
    // The decoded key (32 bytes).
    SecretBuffer m_key;
    // Fetched events that did not decrypt to an event object, already reported (by index).
    OncePerRun m_unreadableEvents;
    // The queue and the element counter the last write that went through put in the file.
    std::optional<std::vector<TessarynEvent>> m_writtenQueue;
    int64_t m_writtenElementIndex = -1;
    // And the number of stored events and the removals asked it held.
    std::size_t m_writtenStoredEvents = 0;
    std::vector<PendingRecipientRemoval> m_writtenRemovals;
    UnsavedChanges::Mark m_lastWriteMark = 0;
};

using PersoSharedVaultOrchestratorPtr = std::shared_ptr<PersoSharedVaultOrchestrator>;
