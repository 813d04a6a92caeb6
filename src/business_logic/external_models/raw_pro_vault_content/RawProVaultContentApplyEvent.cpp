// RawProVaultContent::applyEvent: the effect of each event kind on a Pro vault.

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/raw_pro_vault_content/ProItemLists.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <exception>

namespace {

// Goes into the rules handed to the item handlers and also starts the unknown-event log line, so
// both kinds of message can be traced back to applyEvent.
const QString kLogPrefix = QStringLiteral("RawProVaultContent.applyEvent: ");

// Does a single lookup and falls back to the identifier itself when it has no entry, so an empty
// remapping changes nothing. Chains are not followed: with 5 -> 9 and 9 -> 12, "5" becomes "9",
// not "12".
QString remapped(const IdRemapping& r, const QString& id) { return r.value(id, id); }

// The texts are matched by position, so their order has to follow the members of
// PersonalEventRefusalTexts; two swapped texts would still compile and refuse an event with the
// wrong message.
const PersonalEventRefusalTexts kRefusalTexts{
    proVaultRefusal::kGeneratePasswordBackupKey, proVaultRefusal::kAddDevice,
    proVaultRefusal::kUpdateMasterPassword,      proVaultRefusal::kRemoveDevice,
    proVaultRefusal::kTrustedContact,            proVaultRefusal::kSharedVaultEvent,
    proVaultRefusal::kPersoSharedVaultEvent};

}  // namespace

void RawProVaultContent::refuse(const QString& message) { throw EventRefusedException(message); }

bool RawProVaultContent::applyEventOrSkip(const TessarynEvent& event, const IdRemapping& remapping) {
    // Only EventRefusedException is turned into false; an exception of an unrelated type still
    // reaches the caller.
    try {
        applyEvent(event, remapping);
        return true;
    } catch (const EventRefusedException&) {
        // The exception is not passed along, so this call has to stay inside the handler, where it
        // is still the current one. The tag is converted with its explicit length and needs no
        // terminating zero.
        reportCurrentException(QStringLiteral("RawProVaultContent.applyEvent"),
                               {{QStringLiteral("eventType"), QString::fromUtf8(event.tag().data(),
                                                                                static_cast<qsizetype>(event.tag().size()))}});
        return false;
    }
}

void RawProVaultContent::createIban(const IdRemapping& r, const QString& elId, const QString& ibanTitle,
                                    const QString& ibanNumber, const QString& bic, const QString& holderName) {
    // The fields are filled by position and are nearly all strings, so a swapped pair would go
    // unnoticed by the compiler.
    createRecord(ibanList, IbanDTO{remapped(r, elId), ibanTitle, ibanNumber, bic, holderName});
}

void RawProVaultContent::editIban(const IdRemapping& r, const QString& elId,
                                  const std::function<void(IbanDTO&)>& change) {
    // The remapping happens here, so callers pass the event's own identifier. One already remapped
    // would be looked up twice: with 5 -> 9 and 9 -> 12, an edit meant for "9" would go to "12".
    editRecords(ibanList, remapped(r, elId), change);
}

void RawProVaultContent::deleteIban(const IdRemapping& r, const QString& elId) {
    removeRecords(ibanList, remapped(r, elId));
}

void RawProVaultContent::createCreditCard(const IdRemapping& r, const QString& elId, const QString& cardTitle,
                                          const QString& cardNumber, const QString& nameOnCard,
                                          const DateTimeValue& expiryDate, const QString& postalCode,
                                          const std::optional<QString>& cvv) {
    // An absent cvv is handed over as absent, not as an empty text.
    createRecord(creditCardList,
                 CreditCardDTO{remapped(r, elId), cardTitle, cardNumber, nameOnCard, expiryDate, postalCode, cvv});
}

void RawProVaultContent::editCreditCard(const IdRemapping& r, const QString& elId,
                                        const std::function<void(CreditCardDTO&)>& change) {
    editRecords(creditCardList, remapped(r, elId), change);
}

void RawProVaultContent::deleteCreditCard(const IdRemapping& r, const QString& elId) {
    removeRecords(creditCardList, remapped(r, elId));
}

void RawProVaultContent::moveSharedVaultIntoFolder(const QString& sharedVaultId, const QString& folderId) {
    // The map stays absent until the first move, so a content without any move remains distinct
    // from one with an empty map.
    if (!sharedVaultParentMap) sharedVaultParentMap = QMap<QString, QString>{};
    // Insert replaces an earlier entry, so a shared vault has at most one folder: moved to "3" and
    // then to "7", it is left with "7". The folder is not looked up in folderList.
    sharedVaultParentMap->insert(sharedVaultId, folderId);
}

void RawProVaultContent::applyEvent(const TessarynEvent& event, const IdRemapping& r) {
    const ItemEventRules rules{&remapped, r, PasswordEditionHistory::SkipEqualEntry, kLogPrefix};
    // The IBAN and credit card lists are not among these, which is why those events have their own
    // handlers below.
    const ProItemEventHandlers items(
        ProItemLists{folderList, secureCodeList, internetAccountList, connectorAccountList, passwordHistory}, rules);
    const PersonalEventRefusals refusals(kRefusalTexts);

    // The event's type picks the handler. A SharedVaultUniqueElementSet changes nothing and an
    // unknown event is only logged; neither raises a refusal here, so applyEventOrSkip returns
    // true for both.
    event.when(
        items,

        // ---- payment items ----
        [&](const IbanCreationEvent& e) { createIban(r, e.elId, e.ibanTitle, e.ibanNumber, e.bic, e.holderName); },
        [&](const IbanDeletionEvent& e) { deleteIban(r, e.elId); },
        [&](const IbanTitleEditionEvent& e) { editIban(r, e.elId, [&](IbanDTO& i) { i.ibanTitle = e.ibanTitle; }); },
        [&](const IbanNumberEditionEvent& e) { editIban(r, e.elId, [&](IbanDTO& i) { i.ibanNumber = e.ibanNumber; }); },
        [&](const IbanBicEditionEvent& e) { editIban(r, e.elId, [&](IbanDTO& i) { i.bic = e.bic; }); },
        [&](const IbanHolderNameEditionEvent& e) {
            // The inner lambda holds the event by reference, so it must run before this handler
            // returns and must not be kept for later.
            editIban(r, e.elId, [&](IbanDTO& i) { i.holderName = e.holderName; });
        },
        [&](const CreditCardCreationEvent& e) {
            createCreditCard(r, e.elId, e.cardTitle, e.cardNumber, e.nameOnCard, e.expiryDate, e.postalCode, e.cvv);
        },
        [&](const CreditCardDeletionEvent& e) { deleteCreditCard(r, e.elId); },
        [&](const CreditCardTitleEditionEvent& e) {
            // Each edition event overwrites just its own field, so replaying a title change keeps
            // a card number changed by another event.
            editCreditCard(r, e.elId, [&](CreditCardDTO& c) { c.cardTitle = e.cardTitle; });
        },
        [&](const CreditCardNumberEditionEvent& e) {
            editCreditCard(r, e.elId, [&](CreditCardDTO& c) { c.cardNumber = e.cardNumber; });
        },
        [&](const CreditCardNameOnCardEditionEvent& e) {
            editCreditCard(r, e.elId, [&](CreditCardDTO& c) { c.nameOnCard = e.nameOnCard; });
        },
        [&](const CreditCardExpiryDateEditionEvent& e) {
            editCreditCard(r, e.elId, [&](CreditCardDTO& c) { c.expiryDate = e.expiryDate; });
        },
        [&](const CreditCardCvvEditionEvent& e) { editCreditCard(r, e.elId, [&](CreditCardDTO& c) { c.cvv = e.cvv; }); },
        [&](const CreditCardPostalCodeEditionEvent& e) {
            editCreditCard(r, e.elId, [&](CreditCardDTO& c) { c.postalCode = e.postalCode; });
        },

        // ---- the personal world: refused ----
        refusals,

        // ---- shared vaults ----
        [&](const SharedVaultUniqueElementSet&) {},
        [&](const SharedVaultMoveToFolder& e) { moveSharedVaultIntoFolder(e.sharedVaultId, e.elId); },

        [&](const UnknownEvent&) { addLog(kLogPrefix + QStringLiteral("unknownEvent encountered")); });
}
