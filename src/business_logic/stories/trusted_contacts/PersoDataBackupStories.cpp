/*
 * Starts and withdraws the data backup held by a trusted contact, and fetches the code that hands
 * a contact's backup back. Each method only describes its work to runContactStory(): a name with
 * two flags, the question to ask, the engine call and the two callbacks; it then waits for that
 * run to end.
 */
#include "business_logic/stories/trusted_contacts/PersoDataBackupStories.h"

#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <memory>
#include <optional>
#include <utility>

using namespace contactstory;

QCoro::Task<> PersoDataBackupStories::storyInitDataBackupWithContact(TrustedContactState contact,
                                                                     AskConfirmation askConfirmation,
                                                                     OnSuccess onSuccess, OnError onError) {
    // Only the contact's id is copied into the action, and the callbacks are moved into the run,
    // so they must not be used here afterwards.
    auto running = runContactStory(
        {QStringLiteral("storyInitDataBackupWithContact"), false, false}, std::move(askConfirmation),
        [id = contact.id](std::shared_ptr<PersoVaultEngine> engine) {
            return engine->initDataBackupWithTrustedContact(id);
        },
        std::move(onSuccess), plainFailure(std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> PersoDataBackupStories::storyCancelDataBackupWithContact(TrustedContactState contact,
                                                                       AskConfirmation askConfirmation,
                                                                       OnSuccess onSuccess, OnError onError) {
    // The first flag is true here and false in the other two stories; it goes with the
    // synchronisation that the header states for the withdrawal alone.
    auto running = runContactStory(
        {QStringLiteral("storyCancelDataBackupWithContact"), true, false}, std::move(askConfirmation),
        [id = contact.id](std::shared_ptr<PersoVaultEngine> engine) {
            return engine->cancelDataBackupWithTrustedContact(id);
        },
        std::move(onSuccess), plainFailure(std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> PersoDataBackupStories::storyGenerateContactDataBackupCode(TrustedContactState contact,
                                                                         AskConfirmation askIdentityCheck,
                                                                         OnCode onSuccess, OnError onError) {
    // The success callback takes no argument, so the code travels in this shared box: the action
    // hands it to keepResult() and the callback reads it. Shared ownership keeps it alive for both
    // closures.
    auto code = std::make_shared<std::optional<PhysicalDataTransferDTO>>();
    auto running = runContactStory(
        {QStringLiteral("storyGenerateContactDataBackupCode"), false, false}, std::move(askIdentityCheck),
        [code, id = contact.id](std::shared_ptr<PersoVaultEngine> engine) {
            return keepResult(engine->sendContactDataBackupToRestore(id), code);
        },
        [code, onSuccess = std::move(onSuccess)] {
            // The double dereference goes through the pointer, then the optional, so the box must
            // have been filled before success is signalled.
            if (onSuccess) onSuccess(**code);
        },
        plainFailure(std::move(onError)));
    co_await std::move(running);
}
