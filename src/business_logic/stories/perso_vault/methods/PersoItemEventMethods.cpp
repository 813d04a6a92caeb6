// Item events: the creations, edits and deletions of internet accounts,
// secure codes, connector accounts, credit cards and IBANs. Every operation
// is one row of the operations table below and runs the one common sequence
// (_submitItemEvent): lock test, routing by the deciding id, build, queue,
// synchronisation and rebuild by the row's class.

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/platform_and_web_services/api/ConnectorApi.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/remove_duplicates_in_list/FindExactSameAccount.h"
#include "business_logic/stories/perso_vault/PersoReplayBasis.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <utility>

// An operation missing from the table, or a row naming another event than the
// one its operation builds: a fault of this file.
TESSARYN_PLAIN_EXCEPTION(ItemOperationTableError, ProgrammingError);

namespace {

// When an on-request operation rebuilds the state.
enum class ItemRebuild {
    // The class decides (immediate: always; queue only: never).
    byClass,
    // After a successful synchronisation only (the login, password and
    // addresses edits).
    afterSync,
    // When withStateRebuild, also after a failed synchronisation (the deletions).
    whenAsked,
};

// Rows are filled by position, and isCreation and dated are neighbouring bools, so swapping them
// still compiles. Every member is a literal type, which lets the table be constexpr and lets a
// coroutine keep a reference to a row across a suspension.
struct PersoItemOperation {
    // The key _submitItemEvent is called with. It usually equals tag but need not:
    // forceDeleteConnectorAccount builds a deleteConnectorAccount event, and editCreditCardCVV one
    // tagged editCreditCardCvv.
    std::string_view operation;
    // The "T" of the event it builds.
    std::string_view tag;
    // Tells itemStateHolds which kind of element to look for. It is not consulted for a creation,
    // whose deciding id names the parent.
    ItemKind kind;
    // Decides whether withSync counts: immediate synchronises whatever the caller passes,
    // queueOnly never does, and onRequest follows the flag.
    ItemSyncClass syncClass;
    // A creation routes by its parent and takes a new id; the others route by
    // the element's id and must find it in the state.
    bool isCreation;
    // Whether the event carries the local time.
    bool dated;
    // Makes a difference only in onRequest rows, which hold afterSync or whenAsked. The immediate
    // and queueOnly rows hold byClass and have their rebuild fixed by the class.
    ItemRebuild rebuild;
};

using enum ItemKind;
using enum ItemSyncClass;
using enum ItemRebuild;

// clang-format off
constexpr std::array kPersoItemOperations{
    PersoItemOperation{"createInternetAccount", "createInternetAccount", internetAccount, immediate, true, true, byClass},
    PersoItemOperation{"editInternetAccountName", "editInternetAccountName", internetAccount, queueOnly, false, true, byClass},
    PersoItemOperation{"editInternetAccountNote", "editInternetAccountNote", internetAccount, queueOnly, false, true, byClass},
    PersoItemOperation{"editInternetAccountTotp", "editInternetAccountTotp", internetAccount, queueOnly, false, true, byClass},
    PersoItemOperation{"editInternetAccountLogin", "editInternetAccountLogin", internetAccount, onRequest, false, true, afterSync},
    PersoItemOperation{"editInternetAccountPassword", "editInternetAccountPassword", internetAccount, onRequest, false, true, afterSync},
    PersoItemOperation{"editInternetAccountUrls", "editInternetAccountUrls", internetAccount, onRequest, false, true, afterSync},
    PersoItemOperation{"deleteInternetAccount", "deleteInternetAccount", internetAccount, onRequest, false, false, whenAsked},
    PersoItemOperation{"createSecureCode", "createSecureCode", secureCode, immediate, true, false, byClass},
    PersoItemOperation{"editSecureCodeName", "editSecureCodeName", secureCode, queueOnly, false, true, byClass},
    PersoItemOperation{"editSecureCodeCode", "editSecureCodeCode", secureCode, queueOnly, false, true, byClass},
    PersoItemOperation{"editSecureCodeNote", "editSecureCodeNote", secureCode, queueOnly, false, true, byClass},
    PersoItemOperation{"deleteSecureCode", "deleteSecureCode", secureCode, onRequest, false, false, whenAsked},
    PersoItemOperation{"createConnectorAccount", "createConnectorAccount", connectorAccount, immediate, true, true, byClass},
    PersoItemOperation{"editConnectorAccountName", "editConnectorAccountName", connectorAccount, queueOnly, false, true, byClass},
    PersoItemOperation{"editConnectorAccountNote", "editConnectorAccountNote", connectorAccount, queueOnly, false, true, byClass},
    PersoItemOperation{"editConnectorAccountData", "editConnectorAccountData", connectorAccount, queueOnly, false, true, byClass},
    PersoItemOperation{"deleteConnectorAccount", "deleteConnectorAccount", connectorAccount, onRequest, false, false, whenAsked},
    PersoItemOperation{"forceDeleteConnectorAccount", "deleteConnectorAccount", connectorAccount, immediate, false, false, byClass},
    PersoItemOperation{"createCreditCard", "createCreditCard", creditCard, immediate, true, false, byClass},
    PersoItemOperation{"editCreditCardTitle", "editCreditCardTitle", creditCard, queueOnly, false, true, byClass},
    PersoItemOperation{"editCreditCardNumber", "editCreditCardNumber", creditCard, queueOnly, false, true, byClass},
    PersoItemOperation{"editCreditCardNameOnCard", "editCreditCardNameOnCard", creditCard, queueOnly, false, true, byClass},
    PersoItemOperation{"editCreditCardExpiryDate", "editCreditCardExpiryDate", creditCard, queueOnly, false, true, byClass},
    PersoItemOperation{"editCreditCardCVV", "editCreditCardCvv", creditCard, queueOnly, false, true, byClass},
    PersoItemOperation{"editCreditCardPostalCode", "editCreditCardPostalCode", creditCard, queueOnly, false, true, byClass},
    PersoItemOperation{"deleteCreditCard", "deleteCreditCard", creditCard, immediate, false, false, byClass},
    PersoItemOperation{"createIban", "createIban", iban, immediate, true, false, byClass},
    PersoItemOperation{"editIbanTitle", "editIbanTitle", iban, queueOnly, false, true, byClass},
    PersoItemOperation{"editIbanNumber", "editIbanNumber", iban, queueOnly, false, true, byClass},
    PersoItemOperation{"editIbanHolderName", "editIbanHolderName", iban, queueOnly, false, true, byClass},
    PersoItemOperation{"editIbanBic", "editIbanBic", iban, queueOnly, false, true, byClass},
    PersoItemOperation{"deleteIban", "deleteIban", iban, immediate, false, false, byClass},
};
// clang-format on

const PersoItemOperation& persoItemOperation(std::string_view name) {
    // The match is exact and case-sensitive: "editCreditCardCVV" finds its row,
    // "editCreditCardCvv" finds none because that is only a tag. With two rows of the same name
    // the first would win, so names must stay unique.
    const auto found = std::find_if(kPersoItemOperations.begin(), kPersoItemOperations.end(),
                                     [name](const PersoItemOperation& row) { return row.operation == name; });
    // Reached when a method passes a name that has no row. A new operation therefore needs its row
    // as well as its method.
    if (found == kPersoItemOperations.end()) throw ItemOperationTableError();
    // The table has static storage, so the reference stays valid for the whole run of the
    // coroutine that holds it.
    return *found;
}

// The decimal digits of a card number, in order.
QString persoItemCardDigits(const QString& cardNumber) {
    // Groups and separators are dropped: "1234 5678-90" gives "1234567890". Input without any
    // digit gives an empty string, not an error.
    QString digits;
    digits.reserve(cardNumber.size());
    for (const QChar c : cardNumber) {
        // Compared with the ASCII range on purpose of the result: digits of other scripts, which
        // QChar::isDigit would accept, are left out.
        if (c >= u'0' && c <= u'9') digits.append(c);
    }
    return digits;
}

// An address field holding nothing but the scheme. It is compared with whole list entries, so a
// longer address that merely begins with it is kept.
const QString kPersoItemEmptyAddress = QStringLiteral("https://");

}  // namespace

// ---- the common sequence -----------------------------------------------------

PersoVaultStateUnlockedPtr PersoVaultEngine::_requireUnlockedItems() const {
    // Both the published unlocked state and rawContent must be there; either one missing counts as
    // locked. The returned pointer shares ownership, so the state stays readable for the caller
    // even if another one is published meanwhile. After a co_await the test has to be made again,
    // since an old pointer says nothing about the lock.
    PersoVaultStateUnlockedPtr state = unlockedState();
    if (!state || !rawContent) throw VaultLockedException();
    return state;
}

// decidingId is the parent for a creation and the element itself otherwise; it selects the
// personal log or that of a shared vault. build is taken by value, so the builder and its captures
// live in the coroutine frame. The two flags matter only for onRequest rows. Failures, including
// those of the first checks, reach the caller through the task.
QCoro::Task<> PersoVaultEngine::_submitItemEvent(std::string_view operation, QString decidingId,
                                                 ItemEventBuilder build, bool withSync, bool withStateRebuild) {
    // Keeps the engine alive while the coroutine is suspended, even if its other owners let go of
    // it.
    const auto self = shared_from_this();
    // Looked up before the lock test, so a name without a row fails in the same way on a locked
    // vault.
    const PersoItemOperation& op = persoItemOperation(operation);

    // 1. Lock test, then every check that can refuse, before anything is queued.
    PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    // Computed once and used for the checks, the ids and the synchronisation, so all three agree
    // on which vault the event belongs to.
    const bool shared = elementid::isShared(decidingId);
    const QString sharedVaultId = shared ? elementid::parentSharedVaultID(decidingId) : QString();
    PersoSharedVaultOrchestratorPtr sharedVault;
    if (shared) sharedVault = requireSharedVault(sharedVaultId);
    // A creation skips this test because its element does not exist yet; its parent id is not
    // looked up here either.
    if (!op.isCreation && !itemStateHolds(*state, op.kind, decidingId)) throw UnknownElementException();
    // Not held past the checks: the state this edit replaces is freed by its last holder.
    state.reset();

    // 2. The ids, then the event.
    ItemEventIds ids;
    // Ids are taken only after the checks above, so a refused creation uses none up. Inside a
    // shared vault the event carries ids local to that vault, hence the conversion of the parent;
    // in the personal vault the parent id goes in as it was given.
    if (op.isCreation) {
        ids.elId = shared ? sharedVault->nextSharedElementID() : _nextElementID();
        ids.parentID = shared ? elementid::elementIDInSharedVault(decidingId) : decidingId;
    } else {
        // Edits and deletions reuse the existing id, in its local form for a shared vault, and
        // leave parentID at its default.
        ids.elId = shared ? elementid::elementIDInSharedVault(decidingId) : decidingId;
    }
    // Undated rows hand the builder a default DateTimeValue. The creation builders of secure
    // codes, credit cards and IBANs leave that parameter unnamed, so a row's dated flag must be
    // changed together with its builder.
    TessarynEvent event = build(ids, op.dated ? itemEventClock() : DateTimeValue{});
    // Tested before queuing, so a builder that does not fit its row leaves the log untouched.
    if (event.tag() != op.tag) throw ItemOperationTableError();

    // 3. Queue and synchronise by class.
    const bool syncNow = op.syncClass == ItemSyncClass::immediate ||
                         (op.syncClass == ItemSyncClass::onRequest && withSync);
    // Says whether a failure ends in a full rebuild. It is false for the login, password and
    // addresses edits even with withSync, and true for an on-request deletion only when the caller
    // asked for a rebuild.
    const bool rebuildAfterFailure = op.syncClass == ItemSyncClass::immediate ||
                                     (op.rebuild == ItemRebuild::whenAsked && withStateRebuild);
    // Says whether success ends in a rebuild. For example, deleteSecureCode with withSync false
    // and withStateRebuild true is queued and rebuilt without synchronising; with the flags the
    // other way round it is synchronised but not rebuilt.
    bool rebuild = false;
    switch (op.syncClass) {
        case ItemSyncClass::immediate: rebuild = true; break;
        case ItemSyncClass::queueOnly: rebuild = false; break;
        case ItemSyncClass::onRequest:
            // For the afterSync edits the rebuild follows withSync and withStateRebuild is
            // ignored. The deletions follow withStateRebuild alone.
            rebuild = op.rebuild == ItemRebuild::afterSync ? withSync : withStateRebuild;
            break;
    }
    // The screens show the queued edit at once when the state follows from
    // the published one; the synchronisation's rebuild comes after.
    std::unique_ptr<PersoEarlyPublication> early;
    // Covers queuing, saving and synchronising alike, so a failure of any of them goes through the
    // same clean-up.
    try {
        // The mark must be taken before the event is queued: saveChangesSince works from it, and a
        // later mark would leave this event out.
        const UnsavedChanges::Mark mark = UnsavedChanges::now();
        // Given the full decidingId, not the local one in ids, because the log is chosen from it.
        auto queuing = _queueInLogOf(decidingId, std::move(event), false);
        co_await std::move(queuing);
        // When this is false the event is queued and this method asks for neither a save nor a
        // synchronisation.
        if (syncNow) {
            // Only for the personal vault, and only when a rebuild will follow. An edit in a
            // shared vault, or a deletion with withStateRebuild false, leaves early null.
            if (!shared && rebuild) early = publishFollowedState();
            // Written on this device before anything may send it; taken back
            // (and the state rebuilt) when it cannot be written.
            auto saving = saveChangesSince(mark);
            co_await std::move(saving);
            if (shared) {
                // Looked up again by id instead of using the pointer from the checks, because
                // other code can run during the co_awaits above.
                auto syncing = requireSharedVault(sharedVaultId)->synchronizeSharedVault();
                co_await std::move(syncing);
            } else {
                auto syncing = launchDeviceSynchro();
                co_await std::move(syncing);
            }
        }
    } catch (...) {
        // C++ allows no co_await inside a handler, so both branches must remain plain calls. The
        // full rebuild replaces the state, which is why the early publication is withdrawn only in
        // the other branch.
        if (rebuildAfterFailure) {
            _rebuildFullState();
        } else {
            // A failed synchronisation is passed on without a rebuild: the state shown before the edit comes back.
            withdrawEarlyPublication(std::move(early));
        }
        // Passes on the original exception, so the caller learns of the failure whichever branch
        // ran.
        throw;
    }
    // What it replaced is no longer needed; freed off the UI thread.
    releaseInWorker(std::shared_ptr<const PersoEarlyPublication>(std::move(early)));

    // 4. Rebuild by class.
    if (rebuild) _rebuildFullState();
}

// ---- internet accounts ---------------------------------------------------------

QCoro::Task<bool> PersoVaultEngine::createInternetAccount(QString login, QString name, std::optional<QString> note,
                                                          QString parentID, QString password,
                                                          std::optional<TotpUrlDescriptor> totp, QStringList urls,
                                                          bool forceCreation) {
    // Needed here as well as in _submitItemEvent, because this coroutine has its own suspension.
    const auto self = shared_from_this();
    {
        // The inner block releases the state before the submission, which would otherwise run with
        // the old state still held.
        const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
        if (!forceCreation) {
            // The candidate has no parent folder, so an identical account in another folder can
            // count as the same one. With forceCreation the search is skipped.
            const CandidateInternetAccountState candidate{name, urls, login, password, note, totp};
            // Returning false means that nothing was queued and no id taken; a failure is thrown
            // instead.
            if (findExactSameAccount(state->internetAccounts, candidate)) co_return false;
        }
    }
    // Capturing by reference works because the parameters live in this coroutine's frame, which
    // outlasts the awaited submission. The methods below that return the task directly must move
    // their values into the builder, since their own parameters are gone once they return.
    auto submitting = _submitItemEvent(
        "createInternetAccount", parentID,
        [&](const ItemEventIds& ids, const DateTimeValue& date) -> TessarynEvent {
            return InternetAccountCreationEvent{ids.elId, name, urls, login, password, note, totp, ids.parentID, date};
        });
    co_await std::move(submitting);
    co_return true;
}

// The row is queueOnly: the call completes without a synchronisation or rebuild of its own, so it
// takes no flags. The note and TOTP edits work the same way.
QCoro::Task<> PersoVaultEngine::editInternetAccountName(QString accountId, QString name) {
    return _submitItemEvent("editInternetAccountName", std::move(accountId),
                            itemEdit<InternetAccountNameEditionEvent>(std::move(name)));
}

QCoro::Task<> PersoVaultEngine::editInternetAccountNote(QString accountId, std::optional<QString> note) {
    return _submitItemEvent("editInternetAccountNote", std::move(accountId),
                            itemEdit<InternetAccountNoteEditionEvent>(std::move(note)));
}

QCoro::Task<> PersoVaultEngine::editInternetAccountTotp(QString accountId, std::optional<TotpUrlDescriptor> totp) {
    return _submitItemEvent("editInternetAccountTotp", std::move(accountId),
                            itemEdit<InternetAccountTotpEditionEvent>(std::move(totp)));
}

// With withSync false the edit is only queued; with true it is also saved, synchronised and
// followed by a rebuild. The password and addresses edits follow the same rule.
QCoro::Task<> PersoVaultEngine::editInternetAccountLogin(QString accountId, QString login, bool withSync) {
    return _submitItemEvent("editInternetAccountLogin", std::move(accountId),
                            itemEdit<InternetAccountLoginEditionEvent>(std::move(login)), withSync);
}

QCoro::Task<> PersoVaultEngine::editInternetAccountPassword(QString accountId, QString password, bool withSync) {
    return _submitItemEvent("editInternetAccountPassword", std::move(accountId),
                            itemEdit<InternetAccountPasswordEditionEvent>(std::move(password)), withSync);
}

QCoro::Task<> PersoVaultEngine::editInternetAccountUrls(QString accountId, QStringList urls, bool withSync) {
    // Drops address fields left unfilled. If no entry remains, the edit is still submitted, with
    // an empty list.
    urls.removeAll(kPersoItemEmptyAddress);
    return _submitItemEvent("editInternetAccountUrls", std::move(accountId),
                            itemEdit<InternetAccountUrlsEditionEvent>(std::move(urls)), withSync);
}

// There is no event for a single address, so the current list is read, extended and submitted
// whole: a list of two addresses becomes an edit carrying three.
QCoro::Task<> PersoVaultEngine::addInternetAccountUrl(QString accountId, QString url) {
    const auto self = shared_from_this();
    // An empty address ends the call quietly, before the vault is looked at.
    if (url.isEmpty()) co_return;
    QStringList urls;
    {
        const PersoVaultStateUnlockedPtr state = unlockedState();
        // Unlike the other operations, a locked vault is not an error here: the call does nothing.
        // An unknown account still throws.
        if (!state || !rawContent) co_return;
        const auto found = std::find_if(state->internetAccounts.begin(), state->internetAccounts.end(),
                                        [&accountId](const InternetAccountStatePtr& a) { return a->id() == accountId; });
        if (found == state->internetAccounts.end()) throw UnknownElementException();
        // Copied out so that the state can be released before the edit is submitted.
        urls = (*found)->urls();
    }
    urls.append(url);
    // Always synchronises, and goes through editInternetAccountUrls so that the new address is
    // filtered like the rest.
    auto editing = editInternetAccountUrls(accountId, std::move(urls), true);
    co_await std::move(editing);
}

// The flags are independent: withSync sends the deletion now, withStateRebuild refreshes the state
// shown. With both false the deletion is only queued.
QCoro::Task<> PersoVaultEngine::deleteInternetAccount(QString accountId, bool withSync, bool withStateRebuild) {
    return _submitItemEvent("deleteInternetAccount", std::move(accountId),
                            itemDeletion<InternetAccountDeletionEvent>(), withSync, withStateRebuild);
}

// ---- secure codes ------------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::createSecureCode(QString code, QString name, std::optional<QString> note,
                                                 QString parentID) {
    // parentID decides the vault: a shared parent puts the code in that shared vault, under an id
    // taken from it.
    return _submitItemEvent("createSecureCode", std::move(parentID),
                            [code = std::move(code), name = std::move(name), note = std::move(note)](
                                const ItemEventIds& ids, const DateTimeValue&) -> TessarynEvent {
                                return SecureCodeCreationEvent{ids.elId, name, code, ids.parentID, note};
                            });
}

QCoro::Task<> PersoVaultEngine::editSecureCodeName(QString codeId, QString name) {
    return _submitItemEvent("editSecureCodeName", std::move(codeId),
                            itemEdit<SecureCodeNameEditionEvent>(std::move(name)));
}

QCoro::Task<> PersoVaultEngine::editSecureCodeCode(QString codeId, QString code) {
    return _submitItemEvent("editSecureCodeCode", std::move(codeId),
                            itemEdit<SecureCodeCodeEditionEvent>(std::move(code)));
}

QCoro::Task<> PersoVaultEngine::editSecureCodeNote(QString codeId, std::optional<QString> note) {
    return _submitItemEvent("editSecureCodeNote", std::move(codeId),
                            itemEdit<SecureCodeNoteEditionEvent>(std::move(note)));
}

QCoro::Task<> PersoVaultEngine::deleteSecureCode(QString codeId, bool withSync, bool withStateRebuild) {
    return _submitItemEvent("deleteSecureCode", std::move(codeId), itemDeletion<SecureCodeDeletionEvent>(),
                            withSync, withStateRebuild);
}

// ---- connector accounts ---------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::createConnectorAccount(std::vector<OpaqueJson> accountData, QString login,
                                                       QString name, QString password, QString url) {
    // The caller chooses no folder: the parent is elementid::kRoot.
    return _submitItemEvent(
        "createConnectorAccount", elementid::kRoot,
        [accountData = std::move(accountData), login = std::move(login), name = std::move(name),
         password = std::move(password),
         url = std::move(url)](const ItemEventIds& ids, const DateTimeValue& date) -> TessarynEvent {
            // Filled by position in another order than this method's parameters; most are strings,
            // so a swapped login and password would still compile.
            return ConnectorAccountCreationEvent{ids.elId, name, url,  login,      password,
                                                 std::nullopt, ids.parentID, date, accountData};
        });
}

QCoro::Task<> PersoVaultEngine::editConnectorAccountName(QString accountId, QString name) {
    return _submitItemEvent("editConnectorAccountName", std::move(accountId),
                            itemEdit<ConnectorAccountNameEditionEvent>(std::move(name)));
}

QCoro::Task<> PersoVaultEngine::editConnectorAccountNote(QString accountId, std::optional<QString> note) {
    return _submitItemEvent("editConnectorAccountNote", std::move(accountId),
                            itemEdit<ConnectorAccountNoteEditionEvent>(std::move(note)));
}

QCoro::Task<> PersoVaultEngine::editConnectorAccountData(QString accountId, std::vector<OpaqueJson> accountData) {
    return _submitItemEvent("editConnectorAccountData", std::move(accountId),
                            itemEdit<ConnectorAccountDataEditionEvent>(std::move(accountData)));
}

// The account is deleted here when the partner is not asked or answers done. With any other answer
// it is kept, and moved to the personal root if moveToRoot is set. withStateRebuild covers each of
// these outcomes.
QCoro::Task<DeletionStatus> PersoVaultEngine::deleteConnectorAccount(ConnectorAccountStatePtr account,
                                                                     bool moveToRoot, bool withSync,
                                                                     bool deleteAtPartner, bool withStateRebuild) {
    const auto self = shared_from_this();
    // Tested first because every later step reads the account.
    if (!account) throw UnknownElementException();
    // Refused before the partner is asked.
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    // Called only for its refusal; the result is not needed. _submitItemEvent tests again, but by
    // then the partner would already have been asked.
    if (elementid::isShared(account->id())) requireSharedVault(elementid::parentSharedVaultID(account->id()));
    if (!itemStateHolds(*state, ItemKind::connectorAccount, account->id())) throw UnknownElementException();

    // Returned unchanged when deleteAtPartner is false, so in that case the status describes the
    // partner's side and not the deletion made here.
    DeletionStatus status = DeletionStatus::canceled;
    if (deleteAtPartner) {
        // If this request throws, nothing has been queued and the account stays as it was.
        auto asking = connector_api::deleteAccountAndData(account->url(), account->userId(), account->password());
        status = co_await std::move(asking);
        // The vault may have locked while the partner answered.
        _requireUnlockedItems();
    }

    // Returns from within this branch because _submitItemEvent already does the rebuild, which the
    // end of the method would otherwise repeat.
    if (!deleteAtPartner || status == DeletionStatus::done) {
        auto submitting = _submitItemEvent("deleteConnectorAccount", account->id(),
                                           itemDeletion<ConnectorAccountDeletionEvent>(), withSync,
                                           withStateRebuild);
        co_await std::move(submitting);
        co_return status;
    }

    if (moveToRoot) {
        // A failed move still rebuilds when asked to, as a failed deletion does, and then passes
        // the exception on.
        try {
            auto moving = _moveConnectorAccountToPersonalRoot(account, withSync);
            co_await std::move(moving);
        } catch (...) {
            if (withStateRebuild) _rebuildFullState();
            throw;
        }
    }
    // Reached after a successful move, and also when the partner's answer left nothing to change.
    if (withStateRebuild) _rebuildFullState();
    co_return status;
}

// Does not ask the partner, and its immediate row synchronises and rebuilds without flags. It is
// not a coroutine, so a null account throws at the call itself and not when the task is awaited.
QCoro::Task<> PersoVaultEngine::forceDeleteConnectorAccount(ConnectorAccountStatePtr account) {
    if (!account) throw UnknownElementException();
    return _submitItemEvent("forceDeleteConnectorAccount", account->id(),
                            itemDeletion<ConnectorAccountDeletionEvent>());
}

// ---- credit cards ---------------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::createCreditCard(QString cardNumber, QString cardTitle, std::optional<QString> cvv,
                                                 DateTimeValue expiryDate, QString nameOnCard, QString postalCode) {
    // The number is reduced to its digits while the capture is initialised, so the event never
    // holds the separators typed by the user.
    return _submitItemEvent(
        "createCreditCard", elementid::kRoot,
        [cardNumber = persoItemCardDigits(cardNumber), cardTitle = std::move(cardTitle), cvv = std::move(cvv),
         expiryDate, nameOnCard = std::move(nameOnCard),
         postalCode = std::move(postalCode)](const ItemEventIds& ids, const DateTimeValue&) -> TessarynEvent {
            return CreditCardCreationEvent{ids.elId, cardTitle, cardNumber, nameOnCard, expiryDate, postalCode, cvv};
        });
}

QCoro::Task<> PersoVaultEngine::editCreditCardTitle(QString cardId, QString cardTitle) {
    return _submitItemEvent("editCreditCardTitle", std::move(cardId),
                            itemEdit<CreditCardTitleEditionEvent>(std::move(cardTitle)));
}

QCoro::Task<> PersoVaultEngine::editCreditCardNumber(QString cardId, QString cardNumber) {
    return _submitItemEvent("editCreditCardNumber", std::move(cardId),
                            itemEdit<CreditCardNumberEditionEvent>(std::move(cardNumber)));
}

QCoro::Task<> PersoVaultEngine::editCreditCardNameOnCard(QString cardId, QString nameOnCard) {
    return _submitItemEvent("editCreditCardNameOnCard", std::move(cardId),
                            itemEdit<CreditCardNameOnCardEditionEvent>(std::move(nameOnCard)));
}

QCoro::Task<> PersoVaultEngine::editCreditCardExpiryDate(QString cardId, DateTimeValue expiryDate) {
    return _submitItemEvent("editCreditCardExpiryDate", std::move(cardId),
                            itemEdit<CreditCardExpiryDateEditionEvent>(expiryDate));
}

// The one edit whose value follows the date.
QCoro::Task<> PersoVaultEngine::editCreditCardCVV(QString cardId, std::optional<QString> cvv) {
    // Written out because itemEdit places the value before the date, whereas this event takes the
    // date first.
    return _submitItemEvent("editCreditCardCVV", std::move(cardId),
                            [cvv = std::move(cvv)](const ItemEventIds& ids, const DateTimeValue& date) -> TessarynEvent {
                                return CreditCardCvvEditionEvent{ids.elId, date, cvv};
                            });
}

QCoro::Task<> PersoVaultEngine::editCreditCardPostalCode(QString cardId, QString postalCode) {
    return _submitItemEvent("editCreditCardPostalCode", std::move(cardId),
                            itemEdit<CreditCardPostalCodeEditionEvent>(std::move(postalCode)));
}

// An immediate row: the deletion is saved and synchronised at once, and the state is rebuilt even
// if that fails.
QCoro::Task<> PersoVaultEngine::deleteCreditCard(QString cardId) {
    return _submitItemEvent("deleteCreditCard", std::move(cardId), itemDeletion<CreditCardDeletionEvent>());
}

// ---- IBANs ------------------------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::createIban(QString bic, QString holderName, QString ibanNumber, QString ibanTitle) {
    return _submitItemEvent(
        "createIban", elementid::kRoot,
        [bic = std::move(bic), holderName = std::move(holderName), ibanNumber = std::move(ibanNumber),
         ibanTitle = std::move(ibanTitle)](const ItemEventIds& ids, const DateTimeValue&) -> TessarynEvent {
            // The event takes title, number, BIC and holder, while the method receives them in
            // nearly the reverse order. All are strings, so the compiler catches no mix-up.
            return IbanCreationEvent{ids.elId, ibanTitle, ibanNumber, bic, holderName};
        });
}

QCoro::Task<> PersoVaultEngine::editIbanTitle(QString ibanId, QString ibanTitle) {
    return _submitItemEvent("editIbanTitle", std::move(ibanId),
                            itemEdit<IbanTitleEditionEvent>(std::move(ibanTitle)));
}

QCoro::Task<> PersoVaultEngine::editIbanNumber(QString ibanId, QString ibanNumber) {
    return _submitItemEvent("editIbanNumber", std::move(ibanId),
                            itemEdit<IbanNumberEditionEvent>(std::move(ibanNumber)));
}

QCoro::Task<> PersoVaultEngine::editIbanHolderName(QString ibanId, QString holderName) {
    return _submitItemEvent("editIbanHolderName", std::move(ibanId),
                            itemEdit<IbanHolderNameEditionEvent>(std::move(holderName)));
}

QCoro::Task<> PersoVaultEngine::editIbanBic(QString ibanId, QString bic) {
    return _submitItemEvent("editIbanBic", std::move(ibanId), itemEdit<IbanBicEditionEvent>(std::move(bic)));
}

// Immediate like the credit card deletion, unlike the IBAN edits above, which are only queued.
QCoro::Task<> PersoVaultEngine::deleteIban(QString ibanId) {
    return _submitItemEvent("deleteIban", std::move(ibanId), itemDeletion<IbanDeletionEvent>());
}
