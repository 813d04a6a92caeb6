/*
 * Turns requests about the members of a Pro shared vault into calls on the current vault's engine.
 * Excluding, changing a level and leaving share one path: log, stop without a current vault, wrap
 * the engine call in a StoryChange and hand it to runSharedVaultStoryChange with a failure route.
 * Adding recipients drives the loader, the indicator and the error handling itself, which lets it
 * carry on past a refused address. Both paths get their engine through recipientStoriesProEngine,
 * so its checks come before the engine call.
 */
#include "business_logic/stories/shared_vault/pro_shared_vault/recipients/ProSharedVaultRecipientStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <QSet>

#include <exception>
#include <memory>
#include <utility>

using namespace sharedvaultstory;

namespace {

// The unlocked Pro engine of the current vault holding that shared vault.
std::shared_ptr<ProVaultEngine> recipientStoriesProEngine(const StoryEngines& engines, int64_t sharedVaultId) {
    if (!engines.pro) throw StateError("the current vault is not a Pro vault");
    requireProSharedVault(*engines.pro, sharedVaultId);
    return engines.pro;
}

}  // namespace

QCoro::Task<> ProSharedVaultRecipientStories::storyProSharedVaultAddRecipients(
    QStringList emails, int64_t sharedVaultId, OnRecipientSuccess onRecipientSuccess,
    OnRecipientError onRecipientError, OnSuccess onSuccess, OnSuccess onError) {
    const QString story = QStringLiteral("storyProSharedVaultAddRecipients");
    addLog(story);
    showLoader();
    syncLoaderStart();
    bool someFailed = false;
    std::exception_ptr error;
    try {
        // The engine is dropped here; the call is made for its checks alone. Without it an empty
        // address list would skip the loop and end as a success even with no Pro vault open.
        recipientStoriesProEngine(currentStoryEngines(), sharedVaultId);
        QSet<QString> invited;
        for (const QString& email : emails) {
            if (invited.contains(email)) continue;
            // Recorded before the attempt, so a repeated address is not retried even when its
            // first invitation failed: A, B, A invites A, then B. The comparison is exact, so two
            // spellings that differ in case count as two addresses.
            invited.insert(email);
            std::exception_ptr failed;
            try {
                // The current vault's engine again for each address: the vault may lock meanwhile.
                const std::shared_ptr<ProVaultEngine> engine =
                    recipientStoriesProEngine(currentStoryEngines(), sharedVaultId);
                auto inviting = engine->inviteRecipientToSharedVault(sharedVaultId, email);
                co_await std::move(inviting);
            } catch (const TessarynException&) {
                // Only the system's own errors are kept for this address. Anything else passes to
                // the outer catch and ends the loop, and the invitations already made stay, as
                // nothing here takes them back.
                failed = std::current_exception();
            }
            if (!failed) {
                if (onRecipientSuccess) onRecipientSuccess(email);
                continue;
            }
            someFailed = true;
            try {
                // Rethrown to get the typed error back for the callback. The pointer can only hold
                // a TessarynException, so this handler matches. An exception from the callback
                // itself would reach the outer catch and end the story as a failure.
                std::rethrow_exception(failed);
            } catch (const TessarynException& typed) {
                if (onRecipientError) onRecipientError(email, typed);
            }
            reportException(failed, story);
        }
    } catch (...) {
        error = std::current_exception();
    }
    hideLoader();
    if (error) {
        syncLoaderFailure();
        endStoryWithFailure(error, plainError(story, std::move(onError)));
        co_return;
    }
    // Reached even when some addresses failed. With three addresses and the second refused, the
    // screen gets two onRecipientSuccess and one onRecipientError, the indicator shows success,
    // and onSuccess stays silent.
    syncLoaderSuccess();
    if (!someFailed && onSuccess) onSuccess();
}

QCoro::Task<> ProSharedVaultRecipientStories::storyProSharedVaultExcludeRecipients(std::vector<int64_t> recipientIds,
                                                                                   int64_t sharedVaultId,
                                                                                   OnSuccess onSuccess,
                                                                                   OnSuccess onError) {
    addLog(QStringLiteral("storyProSharedVaultExcludeRecipient"));
    // Neither callback runs on this exit, so a screen must not wait for one to close itself.
    if (!currentVault().value()) co_return;
    // The closure owns the ids and receives the engines as an argument, so the vault is checked
    // when the change runs, not when it is built.
    StoryChange excluding = [recipientIds = std::move(recipientIds), sharedVaultId](const StoryEngines& engines) {
        return recipientStoriesProEngine(engines, sharedVaultId)->removeRecipientsFromSharedVault(recipientIds,
                                                                                                  sharedVaultId);
    };
    // The final true makes the route call onError before reporting; the add story leaves it out
    // and reports first.
    auto running = runSharedVaultStoryChange(
        std::move(excluding), std::move(onSuccess),
        plainError(QStringLiteral("storyProSharedVaultExcludeRecipients"), std::move(onError), true));
    co_await std::move(running);
}

QCoro::Task<> ProSharedVaultRecipientStories::storyProSharedVaultUpdateRecipientsAccessLevel(
    std::vector<int64_t> recipientIds, int64_t sharedVaultId, AccessLevel accessLevel, OnSuccess onSuccess,
    OnErrorOrNone onError) {
    addLog(QStringLiteral("storyProSharedVaultUpdateRecipientsAccessLevel"));
    if (!currentVault().value()) co_return;
    // One level goes to the whole list in a single engine call, unlike the invitations, which go
    // one by one.
    StoryChange updating = [recipientIds = std::move(recipientIds), sharedVaultId,
                            accessLevel](const StoryEngines& engines) {
        return recipientStoriesProEngine(engines, sharedVaultId)
            ->updateRecipientsRightsOnSharedVault(recipientIds, sharedVaultId, accessLevel);
    };
    auto running = runSharedVaultStoryChange(
        std::move(updating), std::move(onSuccess),
        typedOrNoneThenReport(QStringLiteral("storyProSharedVaultUpdateRecipientsAccessLevel"), std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> ProSharedVaultRecipientStories::storyProSharedVaultLeave(int64_t sharedVaultId, int64_t myRecipientId,
                                                                       OnSuccess onSuccess, OnSuccess onError) {
    addLog(QStringLiteral("storyProSharedVaultLeave"));
    if (!currentVault().value()) co_return;
    // The caller supplies the user's own recipient id; it is passed on as given, not looked up
    // here.
    StoryChange leaving = [sharedVaultId, myRecipientId](const StoryEngines& engines) {
        return recipientStoriesProEngine(engines, sharedVaultId)->leaveSharedVault(sharedVaultId, myRecipientId);
    };
    auto running = runSharedVaultStoryChange(std::move(leaving), std::move(onSuccess),
                                             plainError(QStringLiteral("storyProSharedVaultLeave"), std::move(onError), true));
    co_await std::move(running);
}
