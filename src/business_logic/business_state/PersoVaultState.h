#pragma once

// The state of a personal vault as every reader sees it: locked (nothing) or
// unlocked (the content rebuilt from the vault's event log and from the logs
// of the shared vaults it holds). An unlocked state is built whole by
// initWithEvents and never changed afterwards: it is published as
// std::shared_ptr<const PersoVaultStateUnlocked>, and each rebuild publishes a
// new one, so readers may keep what they got.

#include "business_logic/business_state/EventLogView.h"
#include "business_logic/business_state/InsertionOrderedMap.h"
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/external_models/item_records/CreditCardDTO.h"
#include "business_logic/external_models/item_records/IbanDTO.h"
#include "business_logic/external_models/perso_device_dto/DeviceDTO.h"
#include "business_logic/external_models/perso_shared_vault_dto/SharedVaultDTO.h"
#include "business_logic/external_models/trusted_contact_dto/TrustedContactDTO.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

class RefusedEventReports;

class PersoVaultState {
public:
    virtual ~PersoVaultState() = default;
    virtual bool isUnlocked() const = 0;

protected:
    PersoVaultState() = default;
};

class PersoVaultStateLocked final : public PersoVaultState {
public:
    bool isUnlocked() const override { return false; }
};

// Each shared vault's ordered log, keyed by the shared vault's id, in the
// order the shared vaults are replayed.
using SharedVaultEventLogs = InsertionOrderedMap<EventLogView>;

class PersoVaultStateUnlocked final : public PersoVaultState {
public:
    // Credit cards, in creation order.
    std::vector<CreditCardDTO> creditCards;
    std::vector<IbanDTO> ibans;
    // The devices paired with the vault.
    std::vector<DeviceDTO> devices;
    // The vault's own folders, then, shared vault after shared vault, its
    // folders and the root folder of a regular shared vault.
    std::vector<FolderStatePtr> folders;
    // Each: the vault's own elements, then those of its shared vaults.
    std::vector<SecureCodeStatePtr> secureCodes;
    std::vector<InternetAccountStatePtr> internetAccounts;
    std::vector<ConnectorAccountStatePtr> connectorAccounts;
    // Trusted contacts with their backup flags.
    std::vector<TrustedContactDTO> trustedContacts;
    // The shared vaults the vault holds, by id, with their name and recipients.
    InsertionOrderedMap<SharedVaultDTO> sharedVaults;
    // The folder each shared vault was moved into; one without an entry sits at
    // the top ("0_0").
    InsertionOrderedMap<QString> sharedVaultParentMap;

    // Where the elements of each replayed log lie in the lists, in replay
    // order: the vault's own log, then each shared vault whose log was
    // replayed. A log's elements are those its creations appended; they
    // follow those of the logs before it.
    struct LogSegment {
        // Empty for the vault's own log.
        QString sharedVaultId;
        // How many of each list's elements the log's creations made (for a
        // shared vault, its root folder included).
        std::size_t folders = 0;
        std::size_t secureCodes = 0;
        std::size_t internetAccounts = 0;
        std::size_t connectorAccounts = 0;
        // The shared vault's log set "sharedVaultSetUniqueElement" (then it has
        // no root folder); otherwise its root folder ends its folders.
        bool oneElement = false;
    };
    std::vector<LogSegment> logSegments;

    // The first nine fields; sharedVaultParentMap starts empty.
    PersoVaultStateUnlocked(std::vector<CreditCardDTO> creditCards, std::vector<IbanDTO> ibans,
                            std::vector<DeviceDTO> devices, std::vector<FolderStatePtr> folders,
                            std::vector<SecureCodeStatePtr> secureCodes,
                            std::vector<InternetAccountStatePtr> internetAccounts,
                            std::vector<ConnectorAccountStatePtr> connectorAccounts,
                            std::vector<TrustedContactDTO> trustedContacts,
                            InsertionOrderedMap<SharedVaultDTO> sharedVaults);

    bool isUnlocked() const override { return true; }

    // Replays the vault's own log, then, in map order, the log of each shared
    // vault whose log is not empty (a shared vault's elements get ids and
    // parents prefixed with "<shared vault id>/", and a regular shared vault a
    // root folder "<shared vault id>/0_0").
    //
    // An event of a kind that cannot stand in its log (a shared-vault-only
    // event in the vault's own log; a payment, device, contact, backup, master
    // password or shared vault creation, drop or move event in a shared
    // vault's log) is skipped and reported through `reports`, once per run;
    // the rest of the state is built. Edits, moves and deletions of unknown
    // ids, duplicate creations and unknown events never fail. Never raises on
    // the log's content.
    static std::shared_ptr<const PersoVaultStateUnlocked> initWithEvents(const EventLogView& events,
                                                                         const SharedVaultEventLogs& sharedVaultEvents,
                                                                         RefusedEventReports& reports);

    // The state initWithEvents would build from the logs this state was built
    // from with `events` added at the end of one of them (sharedVaultId: that
    // shared vault's log, none: the vault's own), made from this state: the
    // elements the events do not reach are the same objects. None when an
    // event is of a kind, or meets a case, that only the whole replay handles
    // (shared vaults' names, members, drops and places, devices, contacts,
    // backups, refused events, ids that could reach another log's elements,
    // a log not replayed); the caller then replays the logs whole.
    std::shared_ptr<const PersoVaultStateUnlocked> withAppendedEvents(const std::optional<QString>& sharedVaultId,
                                                                      std::span<const TessarynEvent> events) const;

    // The id of an element of a shared vault as the holding vault sees it:
    // the shared vault's id, "/", the element's id inside the shared vault.
    static QString prefixedId(const QString& sharedVaultId, const QString& id);
    // An account's addresses as the state holds them: "https://" alone is the
    // placeholder of an empty address, and every such entry goes.
    static QStringList keptUrls(const QStringList& urls);

    // The direct children of a folder, in list order (exact parent match).
    std::vector<FolderStatePtr> listFoldersWithParentID(const QString& parentID) const;
    std::vector<SecureCodeStatePtr> listCodesWithParentID(const QString& parentID) const;
    std::vector<ConnectorAccountStatePtr> listConnectorAccountsWithParentID(const QString& parentID) const;
    std::vector<InternetAccountStatePtr> listInternetAccountsWithParentID(const QString& parentID) const;

    // True when the folder holds, at any depth, a folder whose id contains "/"
    // (a shared vault's root folder or a folder inside one).
    // alreadyCheckedFolders, when given, holds folders not to explore again
    // and receives those explored. Cycles in the parent links end the walk; a
    // deep chain of folders cannot exhaust the stack.
    bool hasSharedVaultChild(const QString& folderId, QSet<QString>* alreadyCheckedFolders = nullptr) const;
};

// Both states hold the same values, element by element and field by field
// (elements need not be the same objects), and the same log segments.
bool samePersoVaultStateValues(const PersoVaultStateUnlocked& a, const PersoVaultStateUnlocked& b);

using PersoVaultStatePtr = std::shared_ptr<const PersoVaultState>;
using PersoVaultStateUnlockedPtr = std::shared_ptr<const PersoVaultStateUnlocked>;

// `built` with each folder, secure code, internet account and connector
// account whose values equal those of the element of the same id in
// `previous` replaced by that very object, so that the lists and screens that
// follow elements by identity see only what changed (a state replayed whole
// after a synchronisation). Thread-safe: both states are only read.
PersoVaultStateUnlockedPtr withElementsOf(const PersoVaultStateUnlockedPtr& built,
                                          const PersoVaultStateUnlocked& previous);
