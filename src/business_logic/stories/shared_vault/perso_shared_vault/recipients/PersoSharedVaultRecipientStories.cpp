/*
 * Runs the changes of the access screen as coroutines on the engine of the vault that was current
 * at the start. The four changes to an existing recipient share runRecipientStory, which turns the
 * indicators on, awaits one engine call and ends in recipientStoriesSucceeded or
 * recipientStoriesFailed. Inviting has a coroutine of its own, because it waits for the user's
 * choice midway and has more outcomes. The two access level queries are plain calls: they touch no
 * indicator and let exceptions reach their caller.
 */
#include "business_logic/stories/shared_vault/perso_shared_vault/recipients/PersoSharedVaultRecipientStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <exception>
#include <memory>
#include <utility>

namespace {

using RecipientStories = PersoSharedVaultRecipientStories;

// Excluding a recipient and leaving are both removeRecipient: they differ in the index passed and
// the story name reported.
enum class RecipientStoryChange { giveOwnership, removeOwnership, removeRecipient };

// The engine of that vault; StateError when it is not a personal vault that has one.
std::shared_ptr<PersoVaultEngine> recipientStoriesEngine(const CurrentVault& vault) {
    if (vault.isPro) throw StateError("no personal vault is current");
    auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(vault.index));
    if (!engine) throw StateError("the current personal vault has no orchestrator");
    // The shared pointer keeps the engine alive while a story awaits it, even if the vault list
    // lets go of it meanwhile.
    return engine;
}

// For the synchronous queries, which look up the current vault at each call; the stories pass the
// vault they captured to recipientStoriesEngine instead.
std::shared_ptr<PersoVaultEngine> recipientStoriesCurrentEngine() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) throw StateError("no personal vault is current");
    return recipientStoriesEngine(*vault);
}

void recipientStoriesSucceeded() {
    hideLoader();
    syncLoaderSuccess();
}

// Called after the catch block that stored the error, so the exception arrives as a pointer and is
// rethrown here to learn its type.
void recipientStoriesFailed(const std::exception_ptr& error, const QString& story,
                            const RecipientStories::OnError& onError) {
    hideLoader();
    syncLoaderFailure();
    try {
        std::rethrow_exception(error);
    } catch (const TessarynException& typed) {
        // Called inside the handler because the typed error is only sure to exist there.
        if (onError) onError(&typed);
    } catch (...) {
        if (onError) onError(nullptr);
    }
    reportException(error, story);
}

// The parameters are taken by value because they must live in the coroutine frame: the caller may
// be gone after the first suspension, and a reference to its strings or callbacks would dangle.
QCoro::Task<> runRecipientStory(QString story, RecipientStoryChange change, std::optional<int64_t> recipientIndex,
                                QString elementId, RecipientStories::OnSuccess onSuccess,
                                RecipientStories::OnError onError) {
    // Copied before any suspension, so a change of current vault during the await does not
    // redirect the story. Without a vault it ends before the indicators are touched, and no
    // callback runs.
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) co_return;
    showLoader();
    syncLoaderStart();
    std::exception_ptr failure;
    try {
        // Looked up inside the try, so that a pro vault or one without an engine ends as a failed
        // story, with the loader hidden again.
        const std::shared_ptr<PersoVaultEngine> engine = recipientStoriesEngine(*vault);
        switch (change) {
        case RecipientStoryChange::giveOwnership: {
            // Ownership needs a known recipient: with no index, value() throws
            // std::bad_optional_access, which the catch below stores and which reaches onError as
            // null.
            auto giving = engine->addRecipientOwnershipOnSharedVault(elementId, recipientIndex.value());
            co_await std::move(giving);
            break;
        }
        case RecipientStoryChange::removeOwnership: {
            auto taking = engine->removeRecipientOwnershipOnSharedVault(elementId, recipientIndex.value());
            co_await std::move(taking);
            break;
        }
        case RecipientStoryChange::removeRecipient: {
            // The optional is passed on unopened, unlike in the two cases above, because leaving
            // is allowed while the user's own index is unknown.
            auto removing = engine->removeRecipientFromSharedVault(elementId, recipientIndex);
            co_await std::move(removing);
            break;
        }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The closing steps run outside the try, so an exception thrown by onSuccess is not mistaken
    // for a failed change and does not lead to onError.
    if (failure) {
        recipientStoriesFailed(failure, story, onError);
        co_return;
    }
    recipientStoriesSucceeded();
    if (onSuccess) onSuccess();
}

}  // namespace

// Gathers the outcome in noContact, chosen, confirmed and failure, and acts on it only after the
// try. The checks that follow go in a fixed order: failure first, then no contact, then nobody
// chosen, and only then the result of the invitation.
QCoro::Task<> PersoSharedVaultRecipientStories::storyPersoSharedVaultAddRecipient(
    QString elementId, AskContact askContact, OnSuccess onNoContactToInvite, OnSuccess onContactNotConfirmed,
    OnSuccess onSuccess, OnError onError) {
    const QString story = QStringLiteral("storyPersoSharedVaultAddRecipient");
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) co_return;
    bool noContact = false;
    std::optional<QString> chosen;
    bool confirmed = false;
    std::exception_ptr failure;
    try {
        std::vector<TrustedContactState> contacts = invitableContactList(elementId);
        // With nobody to invite, askContact is not called, so it can rely on a list with at least
        // one contact.
        if (contacts.empty()) {
            noContact = true;
        } else {
            auto asking = askContact(std::move(contacts));
            chosen = co_await std::move(asking);
            if (chosen) {
                // The indicators start only after the user has chosen, so this story's loader does
                // not cover the question.
                showLoader();
                syncLoaderStart();
                // Uses the vault captured at the start, so switching vaults while the question is
                // open does not move the invitation to another one. The engine itself is looked up
                // only now: if it has gone in the meantime, the story fails.
                const std::shared_ptr<PersoVaultEngine> engine = recipientStoriesEngine(*vault);
                auto inviting = engine->inviteConfirmedTrustedContactToShareVault(elementId, *chosen);
                confirmed = co_await std::move(inviting);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        recipientStoriesFailed(failure, story, onError);
        co_return;
    }
    if (noContact) {
        if (onNoContactToInvite) onNoContactToInvite();
        co_return;
    }
    // The user chose nobody: the indicators were not started, so there is nothing to close and no
    // callback to run.
    if (!chosen) co_return;
    // An unconfirmed contact also closes the indicators as a success, since the call itself did
    // not fail; only the callback differs.
    recipientStoriesSucceeded();
    const OnSuccess& callback = confirmed ? onSuccess : onContactNotConfirmed;
    if (callback) callback();
}

// The four run as one coroutine: these only name it and pick the change.
QCoro::Task<> PersoSharedVaultRecipientStories::storyPersoSharedVaultGiveOwnership(
    PersoSharedVaultRecipient recipient, QString elementId, OnSuccess onSuccess, OnError onError) {
    return runRecipientStory(QStringLiteral("storyPersoSharedVaultGiveOwnership"), RecipientStoryChange::giveOwnership,
                             recipient.idx, std::move(elementId), std::move(onSuccess), std::move(onError));
}

QCoro::Task<> PersoSharedVaultRecipientStories::storyPersoSharedVaultRemoveOwnership(
    PersoSharedVaultRecipient recipient, QString elementId, OnSuccess onSuccess, OnError onError) {
    return runRecipientStory(QStringLiteral("storyPersoSharedVaultRemoveOwnership"),
                             RecipientStoryChange::removeOwnership, recipient.idx, std::move(elementId),
                             std::move(onSuccess), std::move(onError));
}

QCoro::Task<> PersoSharedVaultRecipientStories::storyPersoSharedVaultExcludeRecipient(
    PersoSharedVaultRecipient recipient, QString elementId, OnSuccess onSuccess, OnError onError) {
    // The recipient's own index selects who is removed; the engine call is the one
    // storyPersoSharedVaultLeave uses.
    return runRecipientStory(QStringLiteral("storyPersoSharedVaultExcludeRecipient"),
                             RecipientStoryChange::removeRecipient, recipient.idx, std::move(elementId),
                             std::move(onSuccess), std::move(onError));
}

QCoro::Task<> PersoSharedVaultRecipientStories::storyPersoSharedVaultLeave(std::optional<int64_t> myRecipientIndex,
                                                                           QString elementId, OnSuccess onSuccess,
                                                                           OnError onError) {
    // Passes the index as it is, none included, down to the engine's removal.
    return runRecipientStory(QStringLiteral("storyPersoSharedVaultLeave"), RecipientStoryChange::removeRecipient,
                             myRecipientIndex, std::move(elementId), std::move(onSuccess), std::move(onError));
}

AccessLevel PersoSharedVaultRecipientStories::storyGetMyAccessLevel(const QString& elementId) {
    return recipientStoriesCurrentEngine()->accessLevel(elementId);
}

AccessLevel PersoSharedVaultRecipientStories::storyGetRecipientAccessLevel(const QString& elementId,
                                                                           int64_t recipientIndex) {
    return recipientStoriesCurrentEngine()->getRecipientAccessLevel(elementId, recipientIndex);
}
