/*
 * Starts and cancels the backup of a personal vault's master password with a contact, and produces
 * the code that gives a contact's own backup keys back. Each story wraps one engine call in a
 * lambda and leaves the questions, the loader, the reporting and the callbacks to runContactStory.
 * The code story must also carry values from one of those steps to the next, so its lambdas share
 * them through pointers.
 */
#include "business_logic/stories/trusted_contacts/PersoPasswordBackupStories.h"

#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <memory>
#include <utility>

using namespace contactstory;

QCoro::Task<> PersoPasswordBackupStories::storyInitMasterPasswordBackupWithContact(TrustedContactState contact,
                                                                                   OnSuccess onSuccess,
                                                                                   OnError onError) {
    // The empty braces after the flags are an empty AskConfirmation, so this story goes straight
    // to the loader without a question.
    auto running = runContactStory(
        {QStringLiteral("storyInitMasterPasswordBackupWithContact"), true, false}, {},
        [id = contact.id](std::shared_ptr<PersoVaultEngine> engine) {
            return engine->initMasterPasswordBackupWithTrustedContact(id);
        },
        std::move(onSuccess), plainFailure(std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> PersoPasswordBackupStories::storyCancelMasterPasswordBackupWithContact(TrustedContactState contact,
                                                                                     AskConfirmation askConfirmation,
                                                                                     OnSuccess onSuccess,
                                                                                     OnError onError) {
    auto running = runContactStory(
        {QStringLiteral("storyCancelMasterPasswordBackupWithContact"), true, false}, std::move(askConfirmation),
        [id = contact.id](std::shared_ptr<PersoVaultEngine> engine) {
            return engine->cancelMasterPasswordBackupWithTrustedContact(id);
        },
        std::move(onSuccess), plainFailure(std::move(onError)));
    co_await std::move(running);
}

namespace {

// The identity check, then the version question; the answer to the second
// is kept. False when either was not answered with a go-ahead.
QCoro::Task<bool> passwordBackupCodeQuestions(PersoPasswordBackupStories::AskConfirmation askIdentityCheck,
                                              PersoPasswordBackupStories::AskContactVersion askContactVersion,
                                              std::shared_ptr<bool> sendAllKeys) {
    auto checking = askIdentityCheck();
    const bool confirmed = co_await std::move(checking);
    if (!confirmed) co_return false;
    auto asking = askContactVersion();
    const std::optional<bool> recentVersion = co_await std::move(asking);
    // Tests for a missing answer, not for a negative one: false (7.0 to 7.3) is stored in
    // sendAllKeys and the story still goes on.
    if (!recentVersion) co_return false;
    *sendAllKeys = *recentVersion;
    co_return true;
}

}  // namespace

QCoro::Task<> PersoPasswordBackupStories::storyGenerateContactMasterPasswordBackupCode(
    TrustedContactState contact, AskConfirmation askIdentityCheck, AskContactVersion askContactVersion,
    OnCode onSuccess, OnError onError) {
    auto code = std::make_shared<std::optional<PhysicalDataTransferDTO>>();
    auto sendAllKeys = std::make_shared<bool>(false);
    // The run accepts a single confirmation, so both questions are folded into one; a refusal of
    // either then ends the story before the loader appears.
    AskConfirmation questions = [askIdentityCheck = std::move(askIdentityCheck),
                                 askContactVersion = std::move(askContactVersion), sendAllKeys] {
        return passwordBackupCodeQuestions(askIdentityCheck, askContactVersion, sendAllKeys);
    };
    auto running = runContactStory(
        {QStringLiteral("storyGenerateContactMasterPasswordBackupCode"), false, false}, std::move(questions),
        [code, sendAllKeys, id = contact.id](std::shared_ptr<PersoVaultEngine> engine) {
            // Read when the operation runs, after the questions have written it; a bool captured
            // by value would still hold the initial false.
            return keepResult(engine->sendContactMasterPasswordBackup(id, *sendAllKeys), code);
        },
        [code, onSuccess = std::move(onSuccess)] {
            // The optional is filled here, since the run calls this only once keepResult has
            // completed without an exception.
            if (onSuccess) onSuccess(**code);
        },
        plainFailure(std::move(onError)));
    co_await std::move(running);
}
