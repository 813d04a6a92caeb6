// RawProVaultContent::applyEvent: the effect of each event kind on a Pro vault.

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <algorithm>
#include <exception>

namespace {

const QString kLogPrefix = QStringLiteral("RawProVaultContent.applyEvent: ");

QString remapped(const IdRemapping& r, const QString& id) { return r.value(id, id); }

template <class Record>
bool containsId(const std::vector<Record>& list, const QString& id) {
    return std::any_of(list.begin(), list.end(), [&](const Record& r) { return r.id == id; });
}

// Appends the record unless its identifier is taken; true when appended.
template <class Record>
bool create(std::vector<Record>& list, Record record) {
    if (containsId(list, record.id)) return false;
    list.push_back(std::move(record));
    return true;
}

// Every record with the identifier is replaced by a changed copy.
template <class Record, class Change>
void edit(std::vector<Record>& list, const QString& id, Change&& change) {
    for (Record& r : list) {
        if (r.id != id) continue;
        Record copy = r;
        change(copy);
        r = std::move(copy);
    }
}

template <class Record>
void remove(std::vector<Record>& list, const QString& id) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Record& r) { return r.id == id; }), list.end());
}

}  // namespace

void RawProVaultContent::refuse(const QString& message) { throw EventRefusedException(message); }

bool RawProVaultContent::applyEventOrSkip(const TessarynEvent& event, const IdRemapping& remapping) {
    try {
        applyEvent(event, remapping);
        return true;
    } catch (const EventRefusedException&) {
        reportCurrentException(QStringLiteral("RawProVaultContent.applyEvent"),
                               {{QStringLiteral("eventType"), QString::fromUtf8(event.tag().data(),
                                                                                static_cast<qsizetype>(event.tag().size()))}});
        return false;
    }
}

void RawProVaultContent::createIban(const IdRemapping& r, const QString& elId, const QString& ibanTitle,
                                    const QString& ibanNumber, const QString& bic, const QString& holderName) {
    create(ibanList, IbanDTO{remapped(r, elId), ibanTitle, ibanNumber, bic, holderName});
}

void RawProVaultContent::editIban(const IdRemapping& r, const QString& elId,
                                  const std::function<void(IbanDTO&)>& change) {
    edit(ibanList, remapped(r, elId), change);
}

void RawProVaultContent::deleteIban(const IdRemapping& r, const QString& elId) { remove(ibanList, remapped(r, elId)); }

void RawProVaultContent::createCreditCard(const IdRemapping& r, const QString& elId, const QString& cardTitle,
                                          const QString& cardNumber, const QString& nameOnCard,
                                          const DateTimeValue& expiryDate, const QString& postalCode,
                                          const std::optional<QString>& cvv) {
    create(creditCardList,
           CreditCardDTO{remapped(r, elId), cardTitle, cardNumber, nameOnCard, expiryDate, postalCode, cvv});
}

void RawProVaultContent::editCreditCard(const IdRemapping& r, const QString& elId,
                                        const std::function<void(CreditCardDTO&)>& change) {
    edit(creditCardList, remapped(r, elId), change);
}

void RawProVaultContent::deleteCreditCard(const IdRemapping& r, const QString& elId) {
    remove(creditCardList, remapped(r, elId));
}

void RawProVaultContent::moveSharedVaultIntoFolder(const QString& sharedVaultId, const QString& folderId) {
    if (!sharedVaultParentMap) sharedVaultParentMap = QMap<QString, QString>{};
    sharedVaultParentMap->insert(sharedVaultId, folderId);
}

void RawProVaultContent::applyEvent(const TessarynEvent& event, const IdRemapping& r) {
    const auto id = [&r](const QString& x) { return remapped(r, x); };

    // Kinds declared with the payment, device, shared-vault and trusted-contact
    // events call, field for field:
    //   createIban / editIban* / deleteIban            createIban, editIban, deleteIban
    //   createCreditCard / editCreditCard* / deleteCreditCard
    //                                                  createCreditCard, editCreditCard, deleteCreditCard
    //   moveSharedVaultIntoFolder                      moveSharedVaultIntoFolder(sharedVaultId, elId)
    //   sharedVaultSetUniqueElement                    nothing, no log
    //   createSharedVault, sharedVaultEditName, sharedVaultAddRecipient,
    //   sharedVaultRemoveRecipient, dropSharedVault    refuse(proVaultRefusal::kSharedVaultEvent)
    //   giveSharedVaultOwnership, removeSharedVaultOwnership
    //                                                  refuse(proVaultRefusal::kPersoSharedVaultEvent)
    //   generatePasswordBackupKey                      refuse(kGeneratePasswordBackupKey)
    //   addDevice / updateMasterPassword / removeDevice
    //                                                  refuse(kAddDevice / kUpdateMasterPassword / kRemoveDevice)
    //   the twelve trusted-contact and backup kinds    refuse(proVaultRefusal::kTrustedContact)
    event.when(
        // ---- secure codes ----
        [&](const SecureCodeCreationEvent& e) {
            const QString elId = id(e.elId);
            if (!create(secureCodeList, SecureCodeDTO{elId, id(e.parentID), e.name, e.code, e.note})) {
                addLog(kLogPrefix + QStringLiteral("createSecureCode ") + e.name +
                       QStringLiteral(" skipped because element with id ") + elId + QStringLiteral(" already exists"));
            }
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
                        InternetAccountDTO{elId, id(e.parentID), e.name, e.urls, e.login, e.pwd, e.note, e.totp})) {
                addLog(kLogPrefix + QStringLiteral("createInternetAccount skipped because element with id ") + elId +
                       QStringLiteral(" already exists"));
                return;
            }
            passwordHistory.push_back(PasswordHistoryEntry{elId, e.pwd, e.date});
            addLog(kLogPrefix + QStringLiteral("createInternetAccount applied with id ") + elId);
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
            const PasswordHistoryEntry entry{elId, e.pwd, e.date};
            if (std::find(passwordHistory.begin(), passwordHistory.end(), entry) == passwordHistory.end())
                passwordHistory.push_back(entry);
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

        // ---- connector accounts ----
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
            edit(folderList, id(e.elId), [&](FolderDTO& f) { f.parentID = id(e.parentID); });
        },

        [&](const UnknownEvent&) { addLog(kLogPrefix + QStringLiteral("unknownEvent encountered")); });
}
