// Item events of a Pro vault: the creations, edits and deletions of internet
// accounts, secure codes, connector accounts, credit cards and IBANs. Every
// operation is one row of the operations table below and runs the one common
// sequence (_submitProItemEvent): lock test, routing by the deciding id, build,
// queue, synchronisation and rebuild by the row.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/remove_duplicates_in_list/FindExactSameAccount.h"
#include "business_logic/stories/perso_vault/PersoItemEvents.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

// An operation missing from the table, or a row naming another event than the
// one its operation builds: a fault of this file.
TESSARYN_PLAIN_EXCEPTION(ProItemOperationTableError, ProgrammingError);

namespace {
// (A namespace of its own: the short names of the table must not meet those of
// other files built in the same unit.)
namespace proitemevents {

// Where the row's events may go.
enum class ProItemRouting {
    // The main vault, or the shared vault the deciding id names.
    byId,
    // The main vault whatever the id (credit cards and IBANs, which live there
    // only: the id is taken as it is).
    mainOnly,
};

// One row tells _submitProItemEvent how to handle an operation. Two rows show the span: createIban
// goes to the main vault, takes a new id, has no date and synchronises at once, while
// editSecureCodeName goes where its id points, must find the code in the state, is dated and is
// only queued.
struct ProItemOperation {
    // The lookup key, which the calling method must spell exactly. It can differ from the tag:
    // editCreditCardCVV builds an event tagged editCreditCardCvv.
    std::string_view operation;
    // The "T" of the event it builds.
    std::string_view tag;
    ItemKind kind;
    ProItemRouting routing;
    // Immediate: synchronise, rebuild (also after a failure). Queue only.
    // On request: synchronise and rebuild when withSync (no rebuild after a
    // failure).
    ItemSyncClass syncClass;
    // A creation routes by its parent and takes a new id; the others route by
    // the element's id and must find it in the state.
    bool isCreation;
    // Whether the event carries the local time.
    bool dated;
};

using enum ItemKind;
using enum ProItemRouting;
using enum ItemSyncClass;

// clang-format off
constexpr std::array kProItemOperations{
    ProItemOperation{"createInternetAccount", "createInternetAccount", internetAccount, byId, immediate, true, true},
    ProItemOperation{"editInternetAccountName", "editInternetAccountName", internetAccount, byId, queueOnly, false, true},
    ProItemOperation{"editInternetAccountNote", "editInternetAccountNote", internetAccount, byId, queueOnly, false, true},
    ProItemOperation{"editInternetAccountTotp", "editInternetAccountTotp", internetAccount, byId, queueOnly, false, true},
    ProItemOperation{"editInternetAccountLogin", "editInternetAccountLogin", internetAccount, byId, onRequest, false, true},
    ProItemOperation{"editInternetAccountPassword", "editInternetAccountPassword", internetAccount, byId, onRequest, false, true},
    ProItemOperation{"editInternetAccountUrls", "editInternetAccountUrls", internetAccount, byId, onRequest, false, true},
    ProItemOperation{"createSecureCode", "createSecureCode", secureCode, byId, immediate, true, false},
    ProItemOperation{"editSecureCodeName", "editSecureCodeName", secureCode, byId, queueOnly, false, true},
    ProItemOperation{"editSecureCodeCode", "editSecureCodeCode", secureCode, byId, queueOnly, false, true},
    ProItemOperation{"editSecureCodeNote", "editSecureCodeNote", secureCode, byId, queueOnly, false, true},
    // Created at the main root whatever the current folder (see createConnectorAccount).
    ProItemOperation{"createConnectorAccount", "createConnectorAccount", connectorAccount, mainOnly, immediate, true, true},
    ProItemOperation{"editConnectorAccountName", "editConnectorAccountName", connectorAccount, byId, queueOnly, false, true},
    ProItemOperation{"editConnectorAccountNote", "editConnectorAccountNote", connectorAccount, byId, queueOnly, false, true},
    ProItemOperation{"editConnectorAccountData", "editConnectorAccountData", connectorAccount, byId, queueOnly, false, true},
    ProItemOperation{"createCreditCard", "createCreditCard", creditCard, mainOnly, immediate, true, false},
    ProItemOperation{"editCreditCardTitle", "editCreditCardTitle", creditCard, mainOnly, queueOnly, false, true},
    ProItemOperation{"editCreditCardNumber", "editCreditCardNumber", creditCard, mainOnly, queueOnly, false, true},
    ProItemOperation{"editCreditCardNameOnCard", "editCreditCardNameOnCard", creditCard, mainOnly, queueOnly, false, true},
    ProItemOperation{"editCreditCardExpiryDate", "editCreditCardExpiryDate", creditCard, mainOnly, queueOnly, false, true},
    ProItemOperation{"editCreditCardCVV", "editCreditCardCvv", creditCard, mainOnly, queueOnly, false, true},
    ProItemOperation{"editCreditCardPostalCode", "editCreditCardPostalCode", creditCard, mainOnly, queueOnly, false, true},
    ProItemOperation{"deleteCreditCard", "deleteCreditCard", creditCard, mainOnly, immediate, false, false},
    ProItemOperation{"createIban", "createIban", iban, mainOnly, immediate, true, false},
    ProItemOperation{"editIbanTitle", "editIbanTitle", iban, mainOnly, queueOnly, false, true},
    ProItemOperation{"editIbanNumber", "editIbanNumber", iban, mainOnly, queueOnly, false, true},
    ProItemOperation{"editIbanHolderName", "editIbanHolderName", iban, mainOnly, queueOnly, false, true},
    ProItemOperation{"editIbanBic", "editIbanBic", iban, mainOnly, queueOnly, false, true},
    ProItemOperation{"deleteIban", "deleteIban", iban, mainOnly, immediate, false, false},
};
// clang-format on

const ProItemOperation& proItemOperation(std::string_view name) {
    // A linear search by exact name. The reference handed back points into a constant table of
    // static storage, so _submitProItemEvent may keep it across its waits.
    const auto found = std::find_if(kProItemOperations.begin(), kProItemOperations.end(),
                                    [name](const ProItemOperation& row) { return row.operation == name; });
    if (found == kProItemOperations.end()) throw ProItemOperationTableError();
    return *found;
}

}  // namespace proitemevents
}  // namespace

// ---- routing -------------------------------------------------------------------

ProVaultEngine::ProEventTarget ProVaultEngine::_proEventTarget(const QString& id) const {
    // Splits an id into the vault that receives the event and the id used inside that vault. An id
    // that is not shared means the main vault, shown by an empty sharedVaultId, and stays as it
    // is.
    if (!elementid::isShared(id)) return ProEventTarget{std::nullopt, id};
    const std::optional<int64_t> sharedVaultId = elementid::parentSharedVaultServerId(id);
    // A shared id that yields no vault number and one that names a vault absent from sharedVaults
    // end the same way, so neither falls back to the main vault.
    if (!sharedVaultId || !sharedVaults.contains(*sharedVaultId)) throw UnknownProSharedVaultError();
    return ProEventTarget{sharedVaultId, elementid::elementIDInSharedVault(id)};
}

// The new id comes from the content of the vault that will receive the event. An id drawn from the
// main vault would not belong to the numbering of a shared one.
QString ProVaultEngine::_nextProElementID(const ProEventTarget& target) {
    if (!target.sharedVaultId) return rawProVaultContent().nextElementID();
    const auto found = sharedVaults.find(*target.sharedVaultId);
    if (found == sharedVaults.end()) throw UnknownProSharedVaultError();
    return found->second->content.nextElementID();
}

// Adds the events to the end of their vault's queue, in the order given, then has the pending
// edits persisted.
QCoro::Task<> ProVaultEngine::_appendProEvents(ProEventTarget target, std::vector<TessarynEvent> events) {
    const auto self = shared_from_this();
    std::vector<TessarynEvent>* queue = &eventQueue;
    if (target.sharedVaultId) {
        const auto found = sharedVaults.find(*target.sharedVaultId);
        // Looked up again here because _applyAndSyncEventForSharedVault arrives without an earlier
        // test of the vault. The throw comes before the first push, so the queue is left as it
        // was.
        if (found == sharedVaults.end()) throw UnknownProSharedVaultError();
        queue = &found->second->pendingEvents;
    }
    // The pointer into the map entry is used before the first wait and not after it: a
    // synchronisation may drop the shared vault while the coroutine is suspended.
    for (TessarynEvent& event : events) queue->push_back(std::move(event));
    try {
        auto persisting = persistPendingEdits();
        co_await std::move(persisting);
    } catch (...) {
        // A failed write is reported and not thrown. The events are already in the queue in memory
        // and the caller can still go on to synchronise them; an exception here would make a
        // queued edit look refused.
        reportCurrentException(QStringLiteral("ProVaultEventsMethods.persistPendingEdits"));
    }
}

QCoro::Task<> ProVaultEngine::_syncProEventTarget(ProEventTarget target) {
    const auto self = shared_from_this();
    if (target.sharedVaultId) {
        // This branch takes the lock itself and hands the scope on. The scope lives to the end of
        // the block, so the test for a dropped vault below still runs inside the section.
        SyncScope scope = co_await syncLock().acquire();
        auto syncing = _launchProSharedVaultSynchro(scope, *target.sharedVaultId);
        co_await std::move(syncing);
        // A shared vault the user lost access to is dropped with its pending
        // edits: the caller must not take them for sent.
        if (hasRawProVaultContent() && !sharedVaults.contains(*target.sharedVaultId)) {
            // Thrown only while the content is still there. When the vault was locked in the
            // meantime, a missing entry says nothing about access, and the method ends quietly.
            throw SharedVaultAccessRevokedException();
        }
    } else {
        auto syncing = _launchProVaultSynchro();
        co_await std::move(syncing);
    }
}

// Entry point for an event already built by its caller. It uses no operation row: the lock test,
// the element ids and a rebuild of the state are left to the caller, as none of them happens here.
QCoro::Task<> ProVaultEngine::_applyAndSyncEventForSharedVault(int64_t sharedVaultId, TessarynEvent event,
                                                               bool withSync) {
    const auto self = shared_from_this();
    const ProEventTarget target{sharedVaultId, QString()};
    std::vector<TessarynEvent> events;
    events.push_back(std::move(event));
    auto appending = _appendProEvents(target, std::move(events));
    co_await std::move(appending);
    if (!withSync) co_return;
    auto syncing = _syncProEventTarget(target);
    co_await std::move(syncing);
}

// ---- the common sequence ------------------------------------------------------

std::shared_ptr<const ProVaultStateUnlocked> ProVaultEngine::_requireUnlockedProItems() const {
    std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    // Both are needed: the state answers the lookups of elements and duplicates, and the raw
    // content gives the new ids.
    if (!state || !hasRawProVaultContent()) throw VaultLockedException();
    return state;
}

// Runs one operation from its name to its rebuild. For a creation decidingId is the parent,
// otherwise the element itself. A locked vault, an unknown shared vault or an unknown element is
// refused before the event is queued; an error of the synchronisation comes with the event already
// queued. withSync counts for the onRequest rows alone.
QCoro::Task<> ProVaultEngine::_submitProItemEvent(std::string_view operation, QString decidingId,
                                                  ProItemEventBuilder build, bool withSync) {
    const auto self = shared_from_this();
    const proitemevents::ProItemOperation& op = proitemevents::proItemOperation(operation);

    // 1. Lock test, then every check that can refuse, before anything is queued.
    const std::shared_ptr<const ProVaultStateUnlocked> state = _requireUnlockedProItems();
    const ProEventTarget target =
        op.routing == proitemevents::ProItemRouting::byId ? _proEventTarget(decidingId)
                                                          : ProEventTarget{std::nullopt, decidingId};
    if (!op.isCreation) {
        // The state names an element of a shared vault by the id that stateID composes from the
        // vault and the inner id. The inner id alone would be looked up as an id of the main
        // vault.
        const QString stateId =
            target.sharedVaultId ? stateID(*target.sharedVaultId, target.idInVault) : target.idInVault;
        if (!itemStateHolds(*state, op.kind, stateId)) throw UnknownElementException();
    }

    // 2. The ids, then the event.
    ProItemEventIds ids;
    if (op.isCreation) {
        // From here to the queue nothing is awaited, so no other coroutine of this thread comes
        // between the choice of the id and the queueing of its event.
        ids.elId = _nextProElementID(target);
        ids.parentID = target.idInVault;
    } else {
        ids.elId = target.idInVault;
    }
    // An undated row gets a default DateTimeValue, which the builders of createSecureCode,
    // createCreditCard and createIban ignore. A builder that starts to use its date needs its row
    // set to dated as well.
    TessarynEvent event = build(ids, op.dated ? itemEventClock() : DateTimeValue{});
    // Checks the built event against the row before it is queued, so a row paired with the wrong
    // builder cannot put its event in the queue. Wrong values inside an event of the right type
    // still pass.
    if (event.tag() != op.tag) throw ProItemOperationTableError();

    // 3. Queue (before any wait), then synchronise by the row.
    std::vector<TessarynEvent> events;
    events.push_back(std::move(event));
    // QCoro tasks start at once, so the push into the queue has happened when this call returns;
    // the await below waits for the persisting and brings out an error.
    auto appending = _appendProEvents(target, std::move(events));
    co_await std::move(appending);
    // createIban gives true whatever withSync holds and editIbanBic gives false whatever it holds;
    // editInternetAccountUrls follows the argument.
    const bool syncNow =
        op.syncClass == ItemSyncClass::immediate || (op.syncClass == ItemSyncClass::onRequest && withSync);
    if (!syncNow) co_return;
    try {
        auto syncing = _syncProEventTarget(target);
        co_await std::move(syncing);
    } catch (...) {
        // Nothing here takes the event back out of the queue, so after a failed creation or
        // deletion the state is rebuilt before the same error goes on. An onRequest edit that
        // fails goes on without a rebuild.
        if (op.syncClass == ItemSyncClass::immediate && hasRawProVaultContent()) rebuildFullState();
        throw;
    }
    // The vault may have been locked while the synchronisation ran.
    if (hasRawProVaultContent()) rebuildFullState();
}

// ---- internet accounts ---------------------------------------------------------

QCoro::Task<bool> ProVaultEngine::createInternetAccount(QString login, QString name, std::optional<QString> note,
                                                        QString parentID, QString password,
                                                        std::optional<TotpUrlDescriptor> totp, QStringList urls,
                                                        bool forceCreation) {
    const auto self = shared_from_this();
    const std::shared_ptr<const ProVaultStateUnlocked> state = _requireUnlockedProItems();
    if (!forceCreation) {
        // The candidate carries no parentID, so an identical account is not told apart by its
        // folder. forceCreation skips the search.
        const CandidateInternetAccountState candidate{name, urls, login, password, note, totp};
        if (const InternetAccountStatePtr same = findExactSameAccount(state->internetAccounts, candidate)) {
            addLog(QStringLiteral("ProVaultEventsMethods.createInternetAccount: already exists with id ") + same->id() +
                   QStringLiteral(", creation skipped"));
            // False means that nothing was queued. A failed synchronisation does not give false
            // but an exception, raised with the creation already in the queue.
            co_return false;
        }
    }
    // Capturing by reference holds because this method is a coroutine: its parameters live in its
    // frame until the await below is over. The other creations return the task directly, so their
    // parameters end at the return and must be moved into the builder.
    auto submitting = _submitProItemEvent(
        "createInternetAccount", parentID,
        [&](const ProItemEventIds& ids, const DateTimeValue& date) -> TessarynEvent {
            // The event takes its values by position, name before login, unlike the parameters
            // above. Name, login and password share one type, so a swap compiles and the tag test
            // does not see it.
            return InternetAccountCreationEvent{ids.elId, name, urls, login, password, note, totp, ids.parentID, date};
        });
    co_await std::move(submitting);
    co_return true;
}

// Like the other edits built with itemEdit, this returns the task of the common sequence and waits
// for nothing itself, so a locked vault or an unknown id shows when the task is awaited.
QCoro::Task<> ProVaultEngine::editInternetAccountName(QString accountId, QString name) {
    return _submitProItemEvent("editInternetAccountName", std::move(accountId),
                               itemEdit<InternetAccountNameEditionEvent>(std::move(name)));
}

QCoro::Task<> ProVaultEngine::editInternetAccountNote(QString accountId, std::optional<QString> note) {
    return _submitProItemEvent("editInternetAccountNote", std::move(accountId),
                               itemEdit<InternetAccountNoteEditionEvent>(std::move(note)));
}

QCoro::Task<> ProVaultEngine::editInternetAccountTotp(QString accountId, std::optional<TotpUrlDescriptor> totp) {
    return _submitProItemEvent("editInternetAccountTotp", std::move(accountId),
                               itemEdit<InternetAccountTotpEditionEvent>(std::move(totp)));
}

// A change of login and password together can pass withSync false for the first and true for the
// second, which queues both and synchronises once.
QCoro::Task<> ProVaultEngine::editInternetAccountLogin(QString accountId, QString login, bool withSync) {
    return _submitProItemEvent("editInternetAccountLogin", std::move(accountId),
                               itemEdit<InternetAccountLoginEditionEvent>(std::move(login)),
                               withSync);
}

QCoro::Task<> ProVaultEngine::editInternetAccountPassword(QString accountId, QString password, bool withSync) {
    return _submitProItemEvent("editInternetAccountPassword", std::move(accountId),
                               itemEdit<InternetAccountPasswordEditionEvent>(std::move(password)),
                               withSync);
}

QCoro::Task<> ProVaultEngine::editInternetAccountUrls(QString accountId, QStringList urls, bool withSync) {
    return _submitProItemEvent("editInternetAccountUrls", std::move(accountId),
                               itemEdit<InternetAccountUrlsEditionEvent>(std::move(urls)), withSync);
}

QCoro::Task<> ProVaultEngine::addInternetAccountUrl(QString accountId, QString url) {
    const auto self = shared_from_this();
    if (url.isEmpty()) co_return;
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    // Returns quietly on a locked vault, as on an empty url, where _requireUnlockedProItems would
    // throw.
    if (!state || !hasRawProVaultContent()) co_return;
    const auto found = std::find_if(state->internetAccounts.begin(), state->internetAccounts.end(),
                                    [&accountId](const InternetAccountStatePtr& a) { return a->id() == accountId; });
    if (found == state->internetAccounts.end()) throw UnknownElementException();
    // The edit event carries the whole list, so the new url is added to a copy of the present one:
    // with two urls stored, three are sent.
    QStringList urls = (*found)->urls();
    urls.append(url);
    auto editing = editInternetAccountUrls(accountId, std::move(urls), true);
    co_await std::move(editing);
}

// ---- secure codes ------------------------------------------------------------------

QCoro::Task<> ProVaultEngine::createSecureCode(QString code, QString name, std::optional<QString> note,
                                               QString parentID) {
    return _submitProItemEvent("createSecureCode", std::move(parentID),
                               [code = std::move(code), name = std::move(name), note = std::move(note)](
                                   const ProItemEventIds& ids, const DateTimeValue&) -> TessarynEvent {
                                   // Name goes before code here, the reverse of the parameters;
                                   // both are QString, so the compiler does not notice a swap. The
                                   // date is left unnamed because the row is undated.
                                   return SecureCodeCreationEvent{ids.elId, name, code, ids.parentID, note};
                               });
}

QCoro::Task<> ProVaultEngine::editSecureCodeName(QString codeId, QString name) {
    return _submitProItemEvent("editSecureCodeName", std::move(codeId),
                               itemEdit<SecureCodeNameEditionEvent>(std::move(name)));
}

QCoro::Task<> ProVaultEngine::editSecureCodeCode(QString codeId, QString code) {
    return _submitProItemEvent("editSecureCodeCode", std::move(codeId),
                               itemEdit<SecureCodeCodeEditionEvent>(std::move(code)));
}

QCoro::Task<> ProVaultEngine::editSecureCodeNote(QString codeId, std::optional<QString> note) {
    return _submitProItemEvent("editSecureCodeNote", std::move(codeId),
                               itemEdit<SecureCodeNoteEditionEvent>(std::move(note)));
}

// ---- connector accounts ---------------------------------------------------------------

QCoro::Task<> ProVaultEngine::createConnectorAccount(std::vector<OpaqueJson> accountData, QString login, QString name,
                                                     QString password, QString url) {
    return _submitProItemEvent(
        "createConnectorAccount", elementid::kRoot,
        [accountData = std::move(accountData), login = std::move(login), name = std::move(name),
         password = std::move(password),
         url = std::move(url)](const ProItemEventIds& ids, const DateTimeValue& date) -> TessarynEvent {
            return ConnectorAccountCreationEvent{ids.elId,     name,         url,  login,      password,
                                                 std::nullopt, ids.parentID, date, accountData};
        });
}

// Unlike the creation, the edits route by id, so an account whose id names a shared vault has its
// edit queued there.
QCoro::Task<> ProVaultEngine::editConnectorAccountName(QString accountId, QString name) {
    return _submitProItemEvent("editConnectorAccountName", std::move(accountId),
                               itemEdit<ConnectorAccountNameEditionEvent>(std::move(name)));
}

QCoro::Task<> ProVaultEngine::editConnectorAccountNote(QString accountId, std::optional<QString> note) {
    return _submitProItemEvent("editConnectorAccountNote", std::move(accountId),
                               itemEdit<ConnectorAccountNoteEditionEvent>(std::move(note)));
}

QCoro::Task<> ProVaultEngine::editConnectorAccountData(QString accountId, std::vector<OpaqueJson> accountData) {
    return _submitProItemEvent("editConnectorAccountData", std::move(accountId),
                               itemEdit<ConnectorAccountDataEditionEvent>(std::move(accountData)));
}

// ---- credit cards ---------------------------------------------------------------------

QCoro::Task<> ProVaultEngine::createCreditCard(QString cardNumber, QString cardTitle, std::optional<QString> cvv,
                                               DateTimeValue expiryDate, QString nameOnCard, QString postalCode) {
    return _submitProItemEvent(
        "createCreditCard", elementid::kRoot,
        [cardNumber = std::move(cardNumber), cardTitle = std::move(cardTitle), cvv = std::move(cvv), expiryDate,
         nameOnCard = std::move(nameOnCard),
         postalCode = std::move(postalCode)](const ProItemEventIds& ids, const DateTimeValue&) -> TessarynEvent {
            // The order differs from the parameters: title before number, cvv last. Four of the
            // values are QString, so a swap among them compiles.
            return CreditCardCreationEvent{ids.elId, cardTitle, cardNumber, nameOnCard, expiryDate, postalCode, cvv};
        });
}

QCoro::Task<> ProVaultEngine::editCreditCardTitle(QString cardId, QString cardTitle) {
    return _submitProItemEvent("editCreditCardTitle", std::move(cardId),
                               itemEdit<CreditCardTitleEditionEvent>(std::move(cardTitle)));
}

QCoro::Task<> ProVaultEngine::editCreditCardNumber(QString cardId, QString cardNumber) {
    return _submitProItemEvent("editCreditCardNumber", std::move(cardId),
                               itemEdit<CreditCardNumberEditionEvent>(std::move(cardNumber)));
}

QCoro::Task<> ProVaultEngine::editCreditCardNameOnCard(QString cardId, QString nameOnCard) {
    return _submitProItemEvent("editCreditCardNameOnCard", std::move(cardId),
                               itemEdit<CreditCardNameOnCardEditionEvent>(std::move(nameOnCard)));
}

QCoro::Task<> ProVaultEngine::editCreditCardExpiryDate(QString cardId, DateTimeValue expiryDate) {
    // Two dates meet here: expiryDate is the value edited, and the date of the edit itself comes
    // from itemEventClock because the row is dated.
    return _submitProItemEvent("editCreditCardExpiryDate", std::move(cardId),
                               itemEdit<CreditCardExpiryDateEditionEvent>(expiryDate));
}

// The one edit whose value follows the date.
QCoro::Task<> ProVaultEngine::editCreditCardCVV(QString cardId, std::optional<QString> cvv) {
    return _submitProItemEvent(
        "editCreditCardCVV", std::move(cardId),
        [cvv = std::move(cvv)](const ProItemEventIds& ids, const DateTimeValue& date) -> TessarynEvent {
            // An empty cvv is still queued as an edit, not skipped.
            return CreditCardCvvEditionEvent{ids.elId, date, cvv};
        });
}

QCoro::Task<> ProVaultEngine::editCreditCardPostalCode(QString cardId, QString postalCode) {
    return _submitProItemEvent("editCreditCardPostalCode", std::move(cardId),
                               itemEdit<CreditCardPostalCodeEditionEvent>(std::move(postalCode)));
}

// A deletion must find the card in the state, then queues, synchronises and rebuilds without being
// asked to, since its row is immediate.
QCoro::Task<> ProVaultEngine::deleteCreditCard(QString cardId) {
    return _submitProItemEvent("deleteCreditCard", std::move(cardId),
                               itemDeletion<CreditCardDeletionEvent>());
}

// ---- IBANs ------------------------------------------------------------------------------

QCoro::Task<> ProVaultEngine::createIban(QString bic, QString holderName, QString ibanNumber, QString ibanTitle) {
    return _submitProItemEvent(
        "createIban", elementid::kRoot,
        [bic = std::move(bic), holderName = std::move(holderName), ibanNumber = std::move(ibanNumber),
         ibanTitle = std::move(ibanTitle)](const ProItemEventIds& ids, const DateTimeValue&) -> TessarynEvent {
            // All four parameters are QString and arrive as bic, holder, number, title, while the
            // event wants title, number, bic, holder.
            return IbanCreationEvent{ids.elId, ibanTitle, ibanNumber, bic, holderName};
        });
}

QCoro::Task<> ProVaultEngine::editIbanTitle(QString ibanId, QString ibanTitle) {
    return _submitProItemEvent("editIbanTitle", std::move(ibanId),
                               itemEdit<IbanTitleEditionEvent>(std::move(ibanTitle)));
}

QCoro::Task<> ProVaultEngine::editIbanNumber(QString ibanId, QString ibanNumber) {
    return _submitProItemEvent("editIbanNumber", std::move(ibanId),
                               itemEdit<IbanNumberEditionEvent>(std::move(ibanNumber)));
}

QCoro::Task<> ProVaultEngine::editIbanHolderName(QString ibanId, QString holderName) {
    return _submitProItemEvent("editIbanHolderName", std::move(ibanId),
                               itemEdit<IbanHolderNameEditionEvent>(std::move(holderName)));
}

QCoro::Task<> ProVaultEngine::editIbanBic(QString ibanId, QString bic) {
    return _submitProItemEvent("editIbanBic", std::move(ibanId),
                               itemEdit<IbanBicEditionEvent>(std::move(bic)));
}

// If the synchronisation fails, the caller gets the error although the deletion was already
// queued.
QCoro::Task<> ProVaultEngine::deleteIban(QString ibanId) {
    return _submitProItemEvent("deleteIban", std::move(ibanId), itemDeletion<IbanDeletionEvent>());
}
