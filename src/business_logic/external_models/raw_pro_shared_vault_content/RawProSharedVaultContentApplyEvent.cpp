// RawProSharedVaultContent::applyEvent: the effect of each event kind on a Pro
// shared vault. Nothing here writes to the log.

#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <algorithm>

namespace {

template <class Record>
bool containsId(const std::vector<Record>& list, const QString& id)
{
    return std::any_of(list.begin(), list.end(), [&](const Record& r) { return r.id == id; });
}

// Appends the record unless its identifier is taken; true when appended.
template <class Record>
bool create(std::vector<Record>& list, Record record)
{
    if (containsId(list, record.id)) return false;
    list.push_back(std::move(record));
    return true;
}

// Every record with the identifier takes the change.
template <class Record, class Change>
void edit(std::vector<Record>& list, const QString& id, Change&& change)
{
    for (Record& r : list) {
        if (r.id == id) change(r);
    }
}

template <class Record>
void remove(std::vector<Record>& list, const QString& id)
{
    std::erase_if(list, [&](const Record& r) { return r.id == id; });
}

} // namespace

void RawProSharedVaultContent::applyEvent(const TessarynEvent& event, const IdRemapping& r)
{
    const auto id = [&r](const QString& x) { return remappedUnprefixedId(r, x); };

    event.when(
        // ---- secure codes ----
        [&](const SecureCodeCreationEvent& e) {
            create(secureCodeList, SecureCodeDTO{id(e.elId), id(e.parentID), e.name, e.code, e.note});
        },
        [&](const SecureCodeDeletionEvent& e) { remove(secureCodeList, id(e.elId)); },
        [&](const SecureCodeNameEditionEvent& e) {
            edit(secureCodeList, id(e.elId), [&](SecureCodeDTO& c) { c.name = e.name; });
        },
        [&](const SecureCodeCodeEditionEvent& e) {
            edit(secureCodeList, id(e.elId), [&](SecureCodeDTO& c) { c.code = e.code; });
        },
        [&](const SecureCodeNoteEditionEvent& e) {
            edit(secureCodeList, id(e.elId), [&](SecureCodeDTO& c) { c.note = e.note; });
        },
        [&](const SecureCodeMoveEvent& e) {
            edit(secureCodeList, id(e.elId), [&](SecureCodeDTO& c) { c.parentID = id(e.parentID); });
        },

        // ---- internet accounts ----
        [&](const InternetAccountCreationEvent& e) {
            const QString elId = id(e.elId);
            if (!create(internetAccountList,
                        InternetAccountDTO{elId, id(e.parentID), e.name, e.urls, e.login, e.pwd, e.note, e.totp}))
                return;
            passwordHistory.push_back(PasswordHistoryEntry{elId, e.pwd, e.date});
        },
        [&](const InternetAccountDeletionEvent& e) {
            const QString elId = id(e.elId);
            remove(internetAccountList, elId);
            std::erase_if(passwordHistory, [&](const PasswordHistoryEntry& h) { return h.elementID == elId; });
        },
        [&](const InternetAccountNameEditionEvent& e) {
            edit(internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.name = e.name; });
        },
        [&](const InternetAccountLoginEditionEvent& e) {
            edit(internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.login = e.login; });
        },
        [&](const InternetAccountPasswordEditionEvent& e) {
            const QString elId = id(e.elId);
            edit(internetAccountList, elId, [&](InternetAccountDTO& a) { a.password = e.pwd; });
            passwordHistory.push_back(PasswordHistoryEntry{elId, e.pwd, e.date}); // always, even when repeated
        },
        [&](const InternetAccountUrlsEditionEvent& e) {
            edit(internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.urls = e.urls; });
        },
        [&](const InternetAccountNoteEditionEvent& e) {
            edit(internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.note = e.note; });
        },
        [&](const InternetAccountTotpEditionEvent& e) {
            edit(internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.totpV2 = e.totp; });
        },
        [&](const InternetAccountMoveEvent& e) {
            edit(internetAccountList, id(e.elId), [&](InternetAccountDTO& a) { a.parentID = id(e.parentID); });
        },

        // ---- connector accounts (no history) ----
        [&](const ConnectorAccountCreationEvent& e) {
            create(connectorAccountList, ConnectorAccountDTO{id(e.elId), id(e.parentID), e.name, e.url, e.login,
                                                             e.pwd, e.note, e.accountData});
        },
        [&](const ConnectorAccountDeletionEvent& e) { remove(connectorAccountList, id(e.elId)); },
        [&](const ConnectorAccountNameEditionEvent& e) {
            edit(connectorAccountList, id(e.elId), [&](ConnectorAccountDTO& a) { a.name = e.name; });
        },
        [&](const ConnectorAccountNoteEditionEvent& e) {
            edit(connectorAccountList, id(e.elId), [&](ConnectorAccountDTO& a) { a.note = e.note; });
        },
        [&](const ConnectorAccountDataEditionEvent& e) {
            edit(connectorAccountList, id(e.elId), [&](ConnectorAccountDTO& a) { a.accountData = e.accountData; });
        },
        [&](const ConnectorAccountMoveEvent& e) {
            edit(connectorAccountList, id(e.elId), [&](ConnectorAccountDTO& a) { a.parentID = id(e.parentID); });
        },

        // ---- folders (deleting a folder removes it alone) ----
        [&](const FolderCreationEvent& e) {
            create(folderList, FolderDTO{id(e.elId), e.name, id(e.parentID), false});
        },
        [&](const FolderDeletionEvent& e) { remove(folderList, id(e.elId)); },
        [&](const FolderEditionEvent& e) {
            edit(folderList, id(e.elId), [&](FolderDTO& f) { f.name = e.name; });
        },
        [&](const FolderMoveEvent& e) {
            const QString elId = id(e.elId);
            const QString parentID = id(e.parentID);
            // A folder moved into itself or below itself would cut its subtree
            // off the tree: such a move changes nothing.
            if (folderIsWithin(parentID, elId)) return;
            edit(folderList, elId, [&](FolderDTO& f) { f.parentID = parentID; });
        },

        // ---- kinds a shared vault does not hold ----
        [](const IbanCreationEvent&) { refuse(proSharedVaultRefusal::kIban); },
        [](const IbanDeletionEvent&) { refuse(proSharedVaultRefusal::kIban); },
        [](const IbanTitleEditionEvent&) { refuse(proSharedVaultRefusal::kIban); },
        [](const IbanNumberEditionEvent&) { refuse(proSharedVaultRefusal::kIban); },
        [](const IbanBicEditionEvent&) { refuse(proSharedVaultRefusal::kIban); },
        [](const IbanHolderNameEditionEvent&) { refuse(proSharedVaultRefusal::kIban); },
        [](const CreditCardCreationEvent&) { refuse(proSharedVaultRefusal::kCreditCard); },
        [](const CreditCardDeletionEvent&) { refuse(proSharedVaultRefusal::kCreditCard); },
        [](const CreditCardTitleEditionEvent&) { refuse(proSharedVaultRefusal::kCreditCard); },
        [](const CreditCardNumberEditionEvent&) { refuse(proSharedVaultRefusal::kCreditCard); },
        [](const CreditCardNameOnCardEditionEvent&) { refuse(proSharedVaultRefusal::kCreditCard); },
        [](const CreditCardExpiryDateEditionEvent&) { refuse(proSharedVaultRefusal::kCreditCard); },
        [](const CreditCardCvvEditionEvent&) { refuse(proSharedVaultRefusal::kCreditCard); },
        [](const CreditCardPostalCodeEditionEvent&) { refuse(proSharedVaultRefusal::kCreditCard); },
        [](const PasswordBackupKeyGenerationEvent&) { refuse(proSharedVaultRefusal::kGeneratePasswordBackupKey); },
        [](const DeviceAdditionEvent&) { refuse(proSharedVaultRefusal::kAddDevice); },
        [](const MasterPasswordUpdate&) { refuse(proSharedVaultRefusal::kUpdateMasterPassword); },
        [](const DeviceRemovalEvent&) { refuse(proSharedVaultRefusal::kRemoveDevice); },
        [](const TrustedContactAdditionEvent&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const TrustedContactNameEditionEvent&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const TrustedContactConfirmationEvent&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const TrustedContactDropEvent&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const MyDataBackup&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const MyDataBackupCancellation&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const ContactDataBackup&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const ContactDataBackupCancellation&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const MyPasswordBackup&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const MyPasswordBackupCancellation&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const ContactPasswordBackup&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const ContactPasswordBackupCancellation&) { refuse(proSharedVaultRefusal::kTrustedContact); },
        [](const SharedVaultCreationEvent&) { refuse(proSharedVaultRefusal::kSharedVaultEvent); },
        [](const SharedVaultUniqueElementSet&) {}, // ignored, without log
        [](const SharedVaultNameEditionEvent&) { refuse(proSharedVaultRefusal::kSharedVaultEvent); },
        [](const SharedVaultRecipientAdditionEvent&) { refuse(proSharedVaultRefusal::kSharedVaultEvent); },
        [](const SharedVaultRecipientRemovalEvent&) { refuse(proSharedVaultRefusal::kSharedVaultEvent); },
        [](const SharedVaultDropEvent&) { refuse(proSharedVaultRefusal::kSharedVaultEvent); },
        [](const GiveSharedVaultOwnershipEvent&) { refuse(proSharedVaultRefusal::kPersoSharedVaultEvent); },
        [](const RemoveSharedVaultOwnershipEvent&) { refuse(proSharedVaultRefusal::kPersoSharedVaultEvent); },
        [](const SharedVaultMoveToFolder&) { refuse(proSharedVaultRefusal::kMoveSharedVaultIntoFolder); },

        [&](const UnknownEvent&) {});
}
