// RawProSharedVaultContent::applyEvent: the effect of each event kind on a Pro
// shared vault. Nothing here writes to the log.

#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/external_models/raw_pro_vault_content/ProItemLists.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

namespace {

// Matched to the fields by position. The texts share one type, so two of them swapped would still
// compile and refuse an event with the wrong message.
const PersonalEventRefusalTexts kRefusalTexts{
    proSharedVaultRefusal::kGeneratePasswordBackupKey, proSharedVaultRefusal::kAddDevice,
    proSharedVaultRefusal::kUpdateMasterPassword,      proSharedVaultRefusal::kRemoveDevice,
    proSharedVaultRefusal::kTrustedContact,            proSharedVaultRefusal::kSharedVaultEvent,
    proSharedVaultRefusal::kPersoSharedVaultEvent};

} // namespace

// Hands the event to the handler for its kind: item events go to the handlers working on the
// lists, the others are refused or ignored. lastElementID is not handed over, so applying a
// creation event does not advance the counter; callers draw new identifiers through nextElementID.
void RawProSharedVaultContent::applyEvent(const TessarynEvent& event, const IdRemapping& r)
{
    // Events may name an element with the shared vault's prefix while the lists hold bare
    // identifiers, so the handlers receive the conversion function together with the remapping it
    // needs. With an empty remapping, "v/12" is looked up as "12".
    const ItemEventRules rules{&remappedUnprefixedId, r, PasswordEditionHistory::AlwaysAdd, std::nullopt};
    // The lists are those of this object, so the handlers' changes land directly in the content.
    const ProItemEventHandlers items(
        ProItemLists{folderList, secureCodeList, internetAccountList, connectorAccountList, passwordHistory}, rules);
    const PersonalEventRefusals refusals(kRefusalTexts);

    // A refusal leaves through an exception, before any list is touched. The empty handlers let an
    // event pass without effect: an UnknownEvent, which could not be interpreted, must not block
    // the ones after it.
    event.when(
        items,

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
        refusals,
        [](const SharedVaultUniqueElementSet&) {}, // ignored, without log
        [](const SharedVaultMoveToFolder&) { refuse(proSharedVaultRefusal::kMoveSharedVaultIntoFolder); },

        [&](const UnknownEvent&) {});
}
