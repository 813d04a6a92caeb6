/*
 * Creates and edits the vault's items and reads an account's password history. A creation is one
 * engine call wrapped in story::runStory. An edition builds a list pairing each comparison with a
 * deferred edit, lets queueChangedFields run the edits that are needed, then launches a
 * synchronisation if any ran. The body writes the outcome into a shared bool, which
 * reportingChange reads at success and passes to the caller. Accounts and codes are looked up
 * before the run, cards and IBANs inside it, which decides how a missing element is handled.
 */
#include "business_logic/stories/items/ItemStories.h"

#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/validators/Validators.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <memory>
#include <utility>
#include <variant>

using story::Engine;
using story::StoryEnd;
using story::StoryRun;

namespace {

// One field of an edition: whether it differs from the stored value, and the
// edit operation that queues the new one.
struct FieldEdit {
    // Computed while the list is built, before the first edit is queued, so queueing one field
    // cannot alter the verdict on another.
    bool changed;
    std::function<QCoro::Task<>(const Engine& engine)> queue;
};

// Queues the edit of every changed field, in order; whether any changed.
QCoro::Task<bool> queueChangedFields(const Engine& engine, std::vector<FieldEdit> fields) {
    bool hasChange = false;
    // The vector is taken by value and lives in this coroutine's frame, so the closures, with the
    // id and value they own, stay valid while their tasks are suspended.
    for (const FieldEdit& field : fields) {
        if (!field.changed) continue;
        hasChange = true;
        // Awaited one at a time: the next edit starts once this one is done, which keeps the
        // list's order. If one throws, the later fields are not queued and the caller does not
        // reach its synchronisation, while edits already queued are not undone here.
        auto queueing = field.queue(engine);
        co_await std::move(queueing);
    }
    co_return hasChange;
}

// The edit of one field with the element's id and the new value: the same
// operation on both engines.
template <class Value, class Call>
std::function<QCoro::Task<>(const Engine&)> edit(QString id, Value value, Call call) {
    // Owns its id and value, because it runs after the expression that built it is gone.
    // std::visit picks the engine at hand, so call must compile for each alternative and return
    // the same task type.
    return [id = std::move(id), value = std::move(value), call](const Engine& engine) {
        return std::visit([&](const auto& e) { return call(*e, id, value); }, engine);
    };
}

// A member function's name cannot be passed as an argument, and the engines are separate types, so
// the macro wraps it in a generic lambda: ITEM_EDIT(editIbanBic) calls e.editIbanBic(id, value) on
// whichever engine std::visit hands over.
#define ITEM_EDIT(operation) [](auto& e, const QString& id, const auto& value) { return e.operation(id, value); }

// The run's end for an edition: the flag for onSuccess, set by the body.
ItemStories::OnSuccess reportingChange(ItemStories::OnEdited onSuccess, std::shared_ptr<bool> hasChange) {
    // Shares the flag and does not copy its value: this closure is built before the run starts,
    // when the flag is still false, and must read what the body wrote later.
    return [onSuccess = std::move(onSuccess), hasChange] {
        if (onSuccess) onSuccess(*hasChange);
    };
}

}  // namespace

QCoro::Task<> ItemStories::storyAddInternetAccount(InternetAccountForm form, QString parentID, OnSuccess onSuccess,
                                                   OnError onError) {
    const QString log = QStringLiteral("storyAddInternetAccount: name=") + form.name + QStringLiteral(", parentID=") +
                        parentID;
    auto running = story::runStory(
        QStringLiteral("storyAddInternetAccount"), log,
        story::oneEngineCall([form = std::move(form), parentID](const auto& engine) {
            // The addresses are cleaned at the call, while the form's other fields go as given.
            // The final true lets the account be created even beside an identical one.
            return engine->createInternetAccount(form.login, form.name, form.note, parentID, form.password,
                                                 form.totp, validUrls(form.urls), true);
        }),
        std::move(onSuccess), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> ItemStories::storyAddSecureCode(SecureCodeForm form, QString parentID, OnSuccess onSuccess,
                                              OnError onError) {
    const QString log = QStringLiteral("storyAddSecureCode: name=") + form.name + QStringLiteral(", parentID=") +
                        parentID;
    auto running = story::runStory(
        QStringLiteral("storyAddSecureCode"), log,
        story::oneEngineCall([form = std::move(form), parentID](const auto& engine) {
            return engine->createSecureCode(form.code, form.name, form.note, parentID);
        }),
        std::move(onSuccess), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> ItemStories::storyAddCreditCard(CreditCardForm form, OnSuccess onSuccess, OnError onError) {
    // The log text is the bare story name, so it carries no card detail. No parent folder is
    // taken, since payment items do not lie in shared vaults.
    auto running = story::runStory(
        QStringLiteral("storyAddCreditCard"), QStringLiteral("storyAddCreditCard"),
        story::oneEngineCall([form = std::move(form)](const auto& engine) {
            return engine->createCreditCard(form.cardNumber, form.cardTitle, form.cvv, form.expiryDate,
                                            form.nameOnCard, form.postalCode);
        }),
        std::move(onSuccess), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> ItemStories::storyAddIban(IbanForm form, OnSuccess onSuccess, OnError onError) {
    auto running = story::runStory(
        QStringLiteral("storyAddIban"), QStringLiteral("storyAddIban"),
        story::oneEngineCall([form = std::move(form)](const auto& engine) {
            return engine->createIban(form.bic, form.holderName, form.ibanNumber, form.ibanTitle);
        }),
        std::move(onSuccess), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> ItemStories::storyEditInternetAccount(QString internetAccountId, InternetAccountForm form,
                                                    OnSuccess onChangesQueued, OnEdited onSuccess, OnError onError) {
    // The body captures this pointer, so its comparisons use the account as found before the run
    // began and need no second lookup.
    const InternetAccountStatePtr stored = findInternetAccount(internetAccountId);
    if (!stored) {
        if (onError) onError();
        co_return;
    }
    const QString log = QStringLiteral("storyEditInternetAccount: name=") + form.name +
                        QStringLiteral(", internetAccountID=") + internetAccountId;
    auto hasChange = std::make_shared<bool>(false);
    auto running = story::runStory(
        QStringLiteral("storyEditInternetAccount"), log,
        [stored, form = std::move(form), id = internetAccountId, onChangesQueued,
         hasChange](StoryRun& run) -> QCoro::Task<StoryEnd> {
            // Cleaned once and used both for the comparison and for the edit. An entry that
            // validUrls drops therefore counts as no change: stored [a, b] against a form that
            // cleans to [a, b] queues nothing.
            const QStringList urls = validUrls(form.urls);
            std::vector<FieldEdit> fields;
            fields.push_back({stored->name() != form.name, edit(id, form.name, ITEM_EDIT(editInternetAccountName))});
            fields.push_back(
                {stored->login() != form.login, edit(id, form.login, ITEM_EDIT(editInternetAccountLogin))});
            fields.push_back({stored->password() != form.password,
                              edit(id, form.password, ITEM_EDIT(editInternetAccountPassword))});
            fields.push_back({!sameLists(stored->urls(), urls), edit(id, urls, ITEM_EDIT(editInternetAccountUrls))});
            // The note is an optional: a stored std::nullopt against an empty text in the form
            // compares as different and queues an edit, so a form must hand back std::nullopt to
            // leave an absent note alone.
            fields.push_back({stored->note() != form.note, edit(id, form.note, ITEM_EDIT(editInternetAccountNote))});
            fields.push_back({stored->totp() != form.totp, edit(id, form.totp, ITEM_EDIT(editInternetAccountTotp))});
            const Engine engine = run.engine();
            // With only the name and the note changed, two edits are queued, name first, and one
            // synchronisation follows for both.
            auto queueing = queueChangedFields(engine, std::move(fields));
            *hasChange = co_await std::move(queueing);
            // Placed between queueing and synchronising, so the caller hears of the queued edits
            // without waiting for the synchronisation. An edit that throws skips it.
            if (onChangesQueued) onChangesQueued();
            if (*hasChange) {
                auto syncing = story::launchFullSynchro(run, engine);
                co_await std::move(syncing);
            }
            co_return StoryEnd::success;
        },
        reportingChange(std::move(onSuccess), hasChange), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> ItemStories::storyEditSecureCode(QString secureCodeId, SecureCodeForm form, OnEdited onSuccess,
                                               OnError onError) {
    // Found before the run because the log line needs the stored name as well as the form's; a
    // null has to be turned away before that read.
    const SecureCodeStatePtr stored = findSecureCode(secureCodeId);
    if (!stored) {
        if (onError) onError();
        co_return;
    }
    const QString log = QStringLiteral("storyEditSecureCode: oldName=") + stored->name() +
                        QStringLiteral(", newName=") + form.name + QStringLiteral(", secureCodeId=") + secureCodeId;
    auto hasChange = std::make_shared<bool>(false);
    auto running = story::runStory(
        QStringLiteral("storyEditSecureCode"), log,
        [stored, form = std::move(form), id = secureCodeId, hasChange](StoryRun& run) -> QCoro::Task<StoryEnd> {
            std::vector<FieldEdit> fields;
            fields.push_back({stored->name() != form.name, edit(id, form.name, ITEM_EDIT(editSecureCodeName))});
            fields.push_back({stored->code() != form.code, edit(id, form.code, ITEM_EDIT(editSecureCodeCode))});
            fields.push_back({stored->note() != form.note, edit(id, form.note, ITEM_EDIT(editSecureCodeNote))});
            const Engine engine = run.engine();
            auto queueing = queueChangedFields(engine, std::move(fields));
            *hasChange = co_await std::move(queueing);
            if (*hasChange) {
                auto syncing = story::launchFullSynchro(run, engine);
                co_await std::move(syncing);
            }
            co_return StoryEnd::success;
        },
        reportingChange(std::move(onSuccess), hasChange), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> ItemStories::storyEditCreditCard(QString creditCardId, CreditCardForm form, OnEdited onSuccess,
                                               OnError onError) {
    auto hasChange = std::make_shared<bool>(false);
    auto running = story::runStory(
        QStringLiteral("storyEditCreditCard"), QStringLiteral("storyEditCreditCard"),
        [form = std::move(form), id = creditCardId, hasChange](StoryRun& run) -> QCoro::Task<StoryEnd> {
            const Engine engine = run.engine();
            // Looked up inside the body, so a missing card fails the run, which reports it and
            // calls onError(). Accounts and codes return early instead, before a run exists.
            const CreditCardStatePtr stored = useCreditCard(id);
            std::vector<FieldEdit> fields;
            fields.push_back(
                {stored->cardTitle() != form.cardTitle, edit(id, form.cardTitle, ITEM_EDIT(editCreditCardTitle))});
            fields.push_back({stored->cardNumber() != form.cardNumber,
                              edit(id, form.cardNumber, ITEM_EDIT(editCreditCardNumber))});
            fields.push_back({stored->nameOnCard() != form.nameOnCard,
                              edit(id, form.nameOnCard, ITEM_EDIT(editCreditCardNameOnCard))});
            // Same instant and same UTC flag.
            fields.push_back({stored->expiryDate() != form.expiryDate,
                              edit(id, form.expiryDate, ITEM_EDIT(editCreditCardExpiryDate))});
            fields.push_back({stored->cvv() != form.cvv, edit(id, form.cvv, ITEM_EDIT(editCreditCardCVV))});
            fields.push_back({stored->postalCode() != form.postalCode,
                              edit(id, form.postalCode, ITEM_EDIT(editCreditCardPostalCode))});
            auto queueing = queueChangedFields(engine, std::move(fields));
            *hasChange = co_await std::move(queueing);
            // Payment items never lie in shared vaults.
            if (*hasChange) {
                auto syncing = story::launchMainVaultSynchroThenRefreshState(run, engine);
                co_await std::move(syncing);
            }
            co_return StoryEnd::success;
        },
        reportingChange(std::move(onSuccess), hasChange), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> ItemStories::storyEditIban(QString ibanId, IbanForm form, OnEdited onSuccess, OnError onError) {
    auto hasChange = std::make_shared<bool>(false);
    auto running = story::runStory(
        QStringLiteral("storyEditIban"), QStringLiteral("storyEditIban"),
        [form = std::move(form), id = ibanId, hasChange](StoryRun& run) -> QCoro::Task<StoryEnd> {
            const Engine engine = run.engine();
            // An IBAN missing from the vault fails here, as a card does, before any edit is
            // queued.
            const IbanStatePtr stored = useIban(id);
            std::vector<FieldEdit> fields;
            fields.push_back({stored->bic() != form.bic, edit(id, form.bic, ITEM_EDIT(editIbanBic))});
            fields.push_back({stored->holderName() != form.holderName,
                              edit(id, form.holderName, ITEM_EDIT(editIbanHolderName))});
            fields.push_back(
                {stored->ibanNumber() != form.ibanNumber, edit(id, form.ibanNumber, ITEM_EDIT(editIbanNumber))});
            fields.push_back(
                {stored->ibanTitle() != form.ibanTitle, edit(id, form.ibanTitle, ITEM_EDIT(editIbanTitle))});
            auto queueing = queueChangedFields(engine, std::move(fields));
            *hasChange = co_await std::move(queueing);
            // With nothing changed no synchronisation is launched, yet the run still ends in
            // success and the caller receives onSuccess(false).
            if (*hasChange) {
                auto syncing = story::launchMainVaultSynchroThenRefreshState(run, engine);
                co_await std::move(syncing);
            }
            co_return StoryEnd::success;
        },
        reportingChange(std::move(onSuccess), hasChange), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> ItemStories::storyRestoreAccountPassword(QString accountId, QString password, OnSuccess onSuccess,
                                                       OnError onError) {
    auto running = story::runStory(
        QStringLiteral("storyRestoreAccountPassword"), QStringLiteral("storyRestoreAccountPassword"),
        story::oneEngineCall([accountId, password](const auto& engine) {
            // The password is not compared with the current one, so restoring the same one still
            // issues an edit. The final true has the engine synchronise, so no launch follows as
            // it does in the editions.
            return engine->editInternetAccountPassword(accountId, password, true);
        }),
        std::move(onSuccess), std::move(onError));
    co_await std::move(running);
}

std::vector<PasswordHistoryEntry> ItemStories::storyGetPasswordHistory(const QString& accountId) {
    // Runs synchronously and outside runStory: an exception reaches the caller directly, with no
    // report and no onError(), so the view must be ready to catch it.
    return std::visit([&](const auto& engine) { return engine->getPasswordEditionHistory(accountId); },
                      story::currentEngine());
}

#undef ITEM_EDIT
