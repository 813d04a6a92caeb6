// PersoVaultStateUnlocked::initWithEvents: the replay of a personal vault's log
// and of its shared vaults' logs.
//
// The state is built in place on a private replay object and published once.
// Each list keeps its elements in order, with removed elements left as gaps
// until the end, and an index from each id to the positions of the live
// elements that carry it (several elements may share an id: a second creation
// of an IBAN, say, appends a second IBAN, and later edits and deletions reach
// both). The result is the one of applying each event to a fresh copy of the
// state, in linear time.

#include "business_logic/business_state/PersoVaultState.h"
#include "business_logic/business_state/RefusedEventReports.h"
#include "business_logic/external_models/element_id/ElementId.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

// The refusal texts. A shared vault holds only codes, internet accounts,
// connector accounts and folders, with its name and recipients.
const QString kPersoReplayRegularVaultRefusal = QStringLiteral("Cannot add a shared vault event to a regular vault");
const QString kPersoReplayDropRefusal = QStringLiteral("Cannot drop a shared vault in a shared vault");
const QString kPersoReplayCreateRefusal = QStringLiteral("Cannot create a shared vault in a shared vault");
const QString kPersoReplayContactRefusal = QStringLiteral("No trusted contacts on a shared vault");
const QString kPersoReplayAddDeviceRefusal = QStringLiteral("Cannot add device on a shared vault");
const QString kPersoReplayRemoveDeviceRefusal = QStringLiteral("Cannot remove device on a shared vault");
const QString kPersoReplayCreditCardRefusal = QStringLiteral("Credit card cannot be shared");
const QString kPersoReplayIbanRefusal = QStringLiteral("Iban cannot be shared");
// Backups, master password, backup key and moves of shared vaults: refused without a text.
const QString kPersoReplayUnsupported;

// "https://" alone is the placeholder of an empty address: every such entry goes.
QStringList persoReplayUrls(const QStringList& urls) {
    QStringList kept;
    kept.reserve(urls.size());
    for (const QString& url : urls)
        if (url != QLatin1String("https://")) kept.append(url);
    return kept;
}

// A list under replay, changed in place.
template <class Element, class Key = QString>
class PersoReplayList {
public:
    // Create: appended after every other element, whatever its key.
    void append(const Key& key, Element element) {
        m_positions[key].append(m_slots.size());
        m_slots.push_back({std::move(element), true});
        ++m_live;
    }

    // Delete: every element with the key.
    void removeAll(const Key& key) {
        const auto it = m_positions.find(key);
        if (it == m_positions.end()) return;
        for (const std::size_t p : it.value()) m_slots[p] = Slot{};
        m_live -= static_cast<std::size_t>(it.value().size());
        m_positions.erase(it);
    }

    // Edit: every element with the key, in place.
    template <class Change>
    void editAll(const Key& key, Change&& change) {
        const auto it = m_positions.constFind(key);
        if (it == m_positions.constEnd()) return;
        for (const std::size_t p : it.value()) change(m_slots[p].element);
    }

    // The live elements in order, each turned into its published form.
    template <class Out, class Make>
    std::vector<Out> take(Make&& make) {
        std::vector<Out> out;
        out.reserve(m_live);
        for (Slot& slot : m_slots)
            if (slot.alive) out.push_back(make(std::move(slot.element)));
        return out;
    }

private:
    struct Slot {
        Element element{};
        bool alive = false;
    };
    std::vector<Slot> m_slots;
    QHash<Key, QVarLengthArray<std::size_t, 1>> m_positions;
    std::size_t m_live = 0;
};

class PersoVaultReplay {
public:
    explicit PersoVaultReplay(RefusedEventReports& reports) : m_reports(reports) {}

    // One event of the vault's own log, at its position in that log.
    void applyEvent(const TessarynEvent& event, std::size_t position) { apply(event, position); }

    // One shared vault's whole log.
    void applyShareVaultEvents(const QString& sharedVaultId, const EventLogView& events) {
        SharedScope scope{sharedVaultId};
        m_shared = &scope;
        events.forEach([this](const TessarynEvent& event, std::size_t position) { apply(event, position); });
        m_shared = nullptr;

        // A regular shared vault shows as its root folder, under the folder it
        // was moved into.
        if (!scope.oneElement) {
            const QString rootId = PersoVaultStateUnlocked::prefixedId(sharedVaultId, elementid::kRoot);
            m_folders.append(rootId, FolderState::Fields{.id = rootId,
                                                         .name = scope.current.name,
                                                         .parentID = placeOfSharedVault(sharedVaultId),
                                                         .isSharedVault = true});
        }
        // Only a shared vault the vault's own log holds has an entry.
        if (SharedVaultDTO* entry = m_sharedVaults.find(sharedVaultId)) *entry = std::move(scope.current);
    }

    std::shared_ptr<const PersoVaultStateUnlocked> publish() {
        auto state = std::make_shared<PersoVaultStateUnlocked>(
            m_creditCards.take<CreditCardDTO>([](CreditCardDTO&& c) { return std::move(c); }),
            m_ibans.take<IbanDTO>([](IbanDTO&& i) { return std::move(i); }),
            m_devices.take<DeviceDTO>([](DeviceDTO&& d) { return std::move(d); }),
            m_folders.take<FolderStatePtr>(
                [](FolderState::Fields&& f) { return std::make_shared<const FolderState>(std::move(f)); }),
            m_secureCodes.take<SecureCodeStatePtr>(
                [](SecureCodeState::Fields&& f) { return std::make_shared<const SecureCodeState>(std::move(f)); }),
            m_internetAccounts.take<InternetAccountStatePtr>([](InternetAccountState::Fields&& f) {
                return std::make_shared<const InternetAccountState>(std::move(f));
            }),
            m_connectorAccounts.take<ConnectorAccountStatePtr>([](ConnectorAccountState::Fields&& f) {
                return std::make_shared<const ConnectorAccountState>(std::move(f));
            }),
            m_trustedContacts.take<TrustedContactDTO>([](TrustedContactDTO&& t) { return std::move(t); }),
            std::move(m_sharedVaults));
        state->sharedVaultParentMap = std::move(m_sharedVaultParentMap);
        return state;
    }

private:
    // The shared vault being replayed.
    struct SharedScope {
        QString id;
        // Set by "sharedVaultSetUniqueElement", for the rest of the log.
        bool oneElement = false;
        // The name and recipients the log gives.
        SharedVaultDTO current{QStringLiteral("..."), {}};
    };

    // The folder a shared vault sits in.
    QString placeOfSharedVault(const QString& sharedVaultId) const {
        return m_sharedVaultParentMap.value(sharedVaultId, elementid::kRoot);
    }

    // An id of the log as the state holds it.
    QString stateId(const QString& id) const {
        return m_shared ? PersoVaultStateUnlocked::prefixedId(m_shared->id, id) : id;
    }

    // The parent of an item created now: in a one-element shared vault, the
    // folder the shared vault sits in.
    QString createdItemParent(const QString& parentID) const {
        if (m_shared && m_shared->oneElement) return placeOfSharedVault(m_shared->id);
        return stateId(parentID);
    }
    bool createdItemIsOneElement() const { return m_shared && m_shared->oneElement; }

    void refuse(const QString& message, const TessarynEvent& event, std::size_t position) {
        m_reports.report(message, m_shared ? std::optional<QString>(m_shared->id) : std::nullopt, position,
                         event.tag());
    }

    void apply(const TessarynEvent& event, std::size_t position);

    RefusedEventReports& m_reports;
    SharedScope* m_shared = nullptr;

    PersoReplayList<CreditCardDTO> m_creditCards;
    PersoReplayList<IbanDTO> m_ibans;
    PersoReplayList<DeviceDTO, int64_t> m_devices;
    PersoReplayList<FolderState::Fields> m_folders;
    PersoReplayList<SecureCodeState::Fields> m_secureCodes;
    PersoReplayList<InternetAccountState::Fields> m_internetAccounts;
    PersoReplayList<ConnectorAccountState::Fields> m_connectorAccounts;
    PersoReplayList<TrustedContactDTO> m_trustedContacts;
    InsertionOrderedMap<SharedVaultDTO> m_sharedVaults;
    InsertionOrderedMap<QString> m_sharedVaultParentMap;
};

void PersoVaultReplay::apply(const TessarynEvent& event, std::size_t position) {
    const bool shared = m_shared != nullptr;
    const auto refuse = [&](const QString& message) { this->refuse(message, event, position); };
    // Kinds that stand only in the vault's own log.
    const auto ownLogOnly = [&](const QString& refusal, auto&& change) {
        if (shared) refuse(refusal);
        else change();
    };
    // Kinds that stand only in a shared vault's log.
    const auto sharedLogOnly = [&](auto&& change) {
        if (shared) change(*m_shared);
        else refuse(kPersoReplayRegularVaultRefusal);
    };
    const auto editContact = [&](const QString& id, const QString& refusal, auto&& change) {
        ownLogOnly(refusal, [&] { m_trustedContacts.editAll(id, change); });
    };
    // The backup events: refused without a text in a shared vault's log.
    const auto setBackupFlag = [&](const QString& id, bool TrustedContactDTO::*flag, bool value) {
        editContact(id, kPersoReplayUnsupported, [&](TrustedContactDTO& c) { c.*flag = value; });
    };

    event.when(
        // ---- secure codes (a creation replaces the codes with its id) ----
        [&](const SecureCodeCreationEvent& e) {
            const QString id = stateId(e.elId);
            m_secureCodes.removeAll(id);
            m_secureCodes.append(id, SecureCodeState::Fields{.id = id,
                                                             .name = e.name,
                                                             .parentID = createdItemParent(e.parentID),
                                                             .code = e.code,
                                                             .note = e.note,
                                                             .isOneElementSharedVault = createdItemIsOneElement()});
        },
        [&](const SecureCodeDeletionEvent& e) { m_secureCodes.removeAll(stateId(e.elId)); },
        [&](const SecureCodeNameEditionEvent& e) {
            m_secureCodes.editAll(stateId(e.elId), [&](SecureCodeState::Fields& c) { c.name = e.name; });
        },
        [&](const SecureCodeCodeEditionEvent& e) {
            m_secureCodes.editAll(stateId(e.elId), [&](SecureCodeState::Fields& c) { c.code = e.code; });
        },
        [&](const SecureCodeNoteEditionEvent& e) {
            m_secureCodes.editAll(stateId(e.elId), [&](SecureCodeState::Fields& c) { c.note = e.note; });
        },
        [&](const SecureCodeMoveEvent& e) {
            m_secureCodes.editAll(stateId(e.elId),
                                  [&](SecureCodeState::Fields& c) { c.parentID = stateId(e.parentID); });
        },

        // ---- internet accounts (a creation replaces the accounts with its id) ----
        [&](const InternetAccountCreationEvent& e) {
            const QString id = stateId(e.elId);
            m_internetAccounts.removeAll(id);
            m_internetAccounts.append(id,
                                      InternetAccountState::Fields{.id = id,
                                                                   .name = e.name,
                                                                   .parentID = createdItemParent(e.parentID),
                                                                   .urls = persoReplayUrls(e.urls),
                                                                   .login = e.login,
                                                                   .password = e.pwd,
                                                                   .note = e.note,
                                                                   .totp = e.totp,
                                                                   .strength = std::nullopt,
                                                                   .isOneElementSharedVault = createdItemIsOneElement()});
        },
        [&](const InternetAccountDeletionEvent& e) { m_internetAccounts.removeAll(stateId(e.elId)); },
        [&](const InternetAccountNameEditionEvent& e) {
            m_internetAccounts.editAll(stateId(e.elId), [&](InternetAccountState::Fields& a) { a.name = e.name; });
        },
        [&](const InternetAccountLoginEditionEvent& e) {
            m_internetAccounts.editAll(stateId(e.elId), [&](InternetAccountState::Fields& a) { a.login = e.login; });
        },
        [&](const InternetAccountPasswordEditionEvent& e) {
            m_internetAccounts.editAll(stateId(e.elId), [&](InternetAccountState::Fields& a) { a.password = e.pwd; });
        },
        [&](const InternetAccountUrlsEditionEvent& e) {
            const QStringList urls = persoReplayUrls(e.urls);
            m_internetAccounts.editAll(stateId(e.elId), [&](InternetAccountState::Fields& a) { a.urls = urls; });
        },
        [&](const InternetAccountNoteEditionEvent& e) {
            m_internetAccounts.editAll(stateId(e.elId), [&](InternetAccountState::Fields& a) { a.note = e.note; });
        },
        [&](const InternetAccountTotpEditionEvent& e) {
            m_internetAccounts.editAll(stateId(e.elId), [&](InternetAccountState::Fields& a) { a.totp = e.totp; });
        },
        [&](const InternetAccountMoveEvent& e) {
            m_internetAccounts.editAll(stateId(e.elId),
                                       [&](InternetAccountState::Fields& a) { a.parentID = stateId(e.parentID); });
        },

        // ---- connector accounts (a creation appends) ----
        [&](const ConnectorAccountCreationEvent& e) {
            const QString id = stateId(e.elId);
            m_connectorAccounts.append(
                id, ConnectorAccountState::Fields{.id = id,
                                                  .name = e.name,
                                                  .parentID = createdItemParent(e.parentID),
                                                  .url = e.url,
                                                  .userId = e.login,
                                                  .password = e.pwd,
                                                  .note = e.note,
                                                  .accountData = e.accountData,
                                                  .isOneElementSharedVault = createdItemIsOneElement()});
        },
        [&](const ConnectorAccountDeletionEvent& e) { m_connectorAccounts.removeAll(stateId(e.elId)); },
        [&](const ConnectorAccountNameEditionEvent& e) {
            m_connectorAccounts.editAll(stateId(e.elId), [&](ConnectorAccountState::Fields& a) { a.name = e.name; });
        },
        [&](const ConnectorAccountNoteEditionEvent& e) {
            // Without a note, the note stays as it was.
            if (!e.note) return;
            m_connectorAccounts.editAll(stateId(e.elId), [&](ConnectorAccountState::Fields& a) { a.note = e.note; });
        },
        [&](const ConnectorAccountDataEditionEvent& e) {
            m_connectorAccounts.editAll(stateId(e.elId),
                                        [&](ConnectorAccountState::Fields& a) { a.accountData = e.accountData; });
        },
        [&](const ConnectorAccountMoveEvent& e) {
            m_connectorAccounts.editAll(stateId(e.elId),
                                        [&](ConnectorAccountState::Fields& a) { a.parentID = stateId(e.parentID); });
        },

        // ---- folders (a deletion removes the folder alone, not its content) ----
        [&](const FolderCreationEvent& e) {
            const QString id = stateId(e.elId);
            m_folders.append(id, FolderState::Fields{.id = id, .name = e.name, .parentID = stateId(e.parentID)});
        },
        [&](const FolderDeletionEvent& e) { m_folders.removeAll(stateId(e.elId)); },
        [&](const FolderEditionEvent& e) {
            m_folders.editAll(stateId(e.elId), [&](FolderState::Fields& f) { f.name = e.name; });
        },
        [&](const FolderMoveEvent& e) {
            m_folders.editAll(stateId(e.elId), [&](FolderState::Fields& f) { f.parentID = stateId(e.parentID); });
        },

        // ---- IBANs: the vault's own log only ----
        [&](const IbanCreationEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal, [&] {
                m_ibans.append(e.elId, IbanDTO{e.elId, e.ibanTitle, e.ibanNumber, e.bic, e.holderName});
            });
        },
        [&](const IbanDeletionEvent& e) { ownLogOnly(kPersoReplayIbanRefusal, [&] { m_ibans.removeAll(e.elId); }); },
        [&](const IbanTitleEditionEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal,
                       [&] { m_ibans.editAll(e.elId, [&](IbanDTO& i) { i.ibanTitle = e.ibanTitle; }); });
        },
        [&](const IbanNumberEditionEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal,
                       [&] { m_ibans.editAll(e.elId, [&](IbanDTO& i) { i.ibanNumber = e.ibanNumber; }); });
        },
        [&](const IbanBicEditionEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal, [&] { m_ibans.editAll(e.elId, [&](IbanDTO& i) { i.bic = e.bic; }); });
        },
        [&](const IbanHolderNameEditionEvent& e) {
            ownLogOnly(kPersoReplayIbanRefusal,
                       [&] { m_ibans.editAll(e.elId, [&](IbanDTO& i) { i.holderName = e.holderName; }); });
        },

        // ---- credit cards: the vault's own log only ----
        [&](const CreditCardCreationEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal, [&] {
                m_creditCards.append(e.elId, CreditCardDTO{e.elId, e.cardTitle, e.cardNumber, e.nameOnCard,
                                                           e.expiryDate, e.postalCode, e.cvv});
            });
        },
        [&](const CreditCardDeletionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal, [&] { m_creditCards.removeAll(e.elId); });
        },
        [&](const CreditCardTitleEditionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.editAll(e.elId, [&](CreditCardDTO& c) { c.cardTitle = e.cardTitle; }); });
        },
        [&](const CreditCardNumberEditionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.editAll(e.elId, [&](CreditCardDTO& c) { c.cardNumber = e.cardNumber; }); });
        },
        [&](const CreditCardNameOnCardEditionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.editAll(e.elId, [&](CreditCardDTO& c) { c.nameOnCard = e.nameOnCard; }); });
        },
        [&](const CreditCardExpiryDateEditionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.editAll(e.elId, [&](CreditCardDTO& c) { c.expiryDate = e.expiryDate; }); });
        },
        [&](const CreditCardCvvEditionEvent& e) {
            // Without a value, the CVV is cleared.
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.editAll(e.elId, [&](CreditCardDTO& c) { c.cvv = e.cvv; }); });
        },
        [&](const CreditCardPostalCodeEditionEvent& e) {
            ownLogOnly(kPersoReplayCreditCardRefusal,
                       [&] { m_creditCards.editAll(e.elId, [&](CreditCardDTO& c) { c.postalCode = e.postalCode; }); });
        },

        // ---- devices and master password: the vault's own log only ----
        [&](const PasswordBackupKeyGenerationEvent&) { ownLogOnly(kPersoReplayUnsupported, [] {}); },
        [&](const DeviceAdditionEvent& e) {
            ownLogOnly(kPersoReplayAddDeviceRefusal,
                       [&] { m_devices.append(e.deviceIndex, DeviceDTO::fromEvent(e)); });
        },
        [&](const MasterPasswordUpdate&) { ownLogOnly(kPersoReplayUnsupported, [] {}); },
        [&](const DeviceRemovalEvent& e) {
            ownLogOnly(kPersoReplayRemoveDeviceRefusal, [&] { m_devices.removeAll(e.index); });
        },

        // ---- trusted contacts and backups: the vault's own log only ----
        [&](const TrustedContactAdditionEvent& e) {
            // The relationship's secret key is not kept.
            ownLogOnly(kPersoReplayContactRefusal, [&] {
                m_trustedContacts.append(e.contactRelationshipID,
                                         TrustedContactDTO{.id = e.contactRelationshipID, .name = e.name});
            });
        },
        [&](const TrustedContactNameEditionEvent& e) {
            editContact(e.contactRelationshipID, kPersoReplayContactRefusal,
                        [&](TrustedContactDTO& c) { c.name = e.name; });
        },
        [&](const TrustedContactConfirmationEvent& e) {
            editContact(e.contactRelationshipID, kPersoReplayContactRefusal, [&](TrustedContactDTO& c) {
                c.serverVaultID = e.serverId;
                c.invitationPending = false;
            });
        },
        [&](const TrustedContactDropEvent& e) {
            ownLogOnly(kPersoReplayContactRefusal, [&] { m_trustedContacts.removeAll(e.contactRelationshipID); });
        },
        [&](const MyDataBackup& e) {
            setBackupFlag(e.contactRelationshipID, &TrustedContactDTO::hasMyDataBackup, true);
        },
        [&](const MyDataBackupCancellation& e) {
            setBackupFlag(e.contactRelationshipID, &TrustedContactDTO::hasMyDataBackup, false);
        },
        [&](const ContactDataBackup& e) {
            setBackupFlag(e.contactRelationshipID, &TrustedContactDTO::iHaveHisDataBackup, true);
        },
        [&](const ContactDataBackupCancellation& e) {
            setBackupFlag(e.contactRelationshipID, &TrustedContactDTO::iHaveHisDataBackup, false);
        },
        [&](const MyPasswordBackup& e) {
            setBackupFlag(e.contactRelationshipID, &TrustedContactDTO::hasMyMasterPasswordBackup, true);
        },
        [&](const MyPasswordBackupCancellation& e) {
            setBackupFlag(e.contactRelationshipID, &TrustedContactDTO::hasMyMasterPasswordBackup, false);
        },
        [&](const ContactPasswordBackup& e) {
            // The contact's password backup key is not kept.
            setBackupFlag(e.contactRelationshipID, &TrustedContactDTO::iHaveHisMasterPasswordBackup, true);
        },
        [&](const ContactPasswordBackupCancellation& e) {
            setBackupFlag(e.contactRelationshipID, &TrustedContactDTO::iHaveHisMasterPasswordBackup, false);
        },

        // ---- shared vaults ----
        [&](const SharedVaultCreationEvent& e) {
            // A new entry, or a known one reset; the server id and key are not kept.
            ownLogOnly(kPersoReplayCreateRefusal, [&] { m_sharedVaults.set(e.elId, SharedVaultDTO{}); });
        },
        [&](const SharedVaultUniqueElementSet&) {
            if (shared) m_shared->oneElement = true;
        },
        [&](const SharedVaultNameEditionEvent& e) {
            sharedLogOnly([&](SharedScope& s) { s.current.name = e.name; });
        },
        [&](const SharedVaultRecipientAdditionEvent& e) {
            sharedLogOnly(
                [&](SharedScope& s) { s.current.recipients.push_back(PersoSharedVaultRecipient::fromEvent(e)); });
        },
        [&](const SharedVaultRecipientRemovalEvent& e) {
            sharedLogOnly([&](SharedScope& s) {
                std::erase_if(s.current.recipients, [&](const PersoSharedVaultRecipient& r) { return r.idx == e.idx; });
            });
        },
        [&](const SharedVaultDropEvent& e) {
            // The parent map keeps its entry.
            ownLogOnly(kPersoReplayDropRefusal, [&] { m_sharedVaults.remove(e.elId); });
        },
        [&](const GiveSharedVaultOwnershipEvent&) {},
        [&](const RemoveSharedVaultOwnershipEvent&) {},
        [&](const SharedVaultMoveToFolder& e) {
            // Whether or not the shared vault is known.
            ownLogOnly(kPersoReplayUnsupported, [&] { m_sharedVaultParentMap.set(e.sharedVaultId, e.elId); });
        },

        [&](const UnknownEvent&) {});
}

}  // namespace

std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultStateUnlocked::initWithEvents(
    const EventLogView& events, const SharedVaultEventLogs& sharedVaultEvents, RefusedEventReports& reports) {
    PersoVaultReplay replay(reports);
    events.forEach([&replay](const TessarynEvent& event, std::size_t position) { replay.applyEvent(event, position); });
    for (const auto& [sharedVaultId, log] : sharedVaultEvents)
        if (!log.empty()) replay.applyShareVaultEvents(sharedVaultId, log);
    return replay.publish();
}
