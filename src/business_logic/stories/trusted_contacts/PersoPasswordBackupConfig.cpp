/*
 * Sets up and withdraws the master-password backup of the current personal vault, and decides when
 * to warn that nobody holds it. Both stories stop early without a current vault, then pass
 * runContactStory() a question that also checks, once answered, that a vault is still current. In
 * the activation, choosing a contact takes the place of the confirmation.
 */
#include "business_logic/stories/trusted_contacts/PersoPasswordBackupConfig.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <algorithm>
#include <memory>
#include <utility>

using namespace contactstory;

namespace {

// The chooser, standing for the story's confirmation: go on when a contact
// was chosen and a vault is still current.
QCoro::Task<bool> forgottenPasswordChoice(PersoPasswordBackupConfig::ChooseContact chooseContact,
                                          std::shared_ptr<std::optional<QString>> chosen) {
    // The callback is a by-value parameter, so the coroutine's own frame keeps it alive while the
    // chooser is open.
    auto choosing = chooseContact();
    *chosen = co_await std::move(choosing);
    // The vault is read again because it may have stopped being current while the chooser was
    // open. A choice without a vault therefore counts as a refusal.
    co_return chosen->has_value() && currentVault().value().has_value();
}

// The confirmation, when a vault is still current once it is given.
QCoro::Task<bool> forgottenPasswordConfirmation(PersoPasswordBackupConfig::AskConfirmation askConfirmation) {
    auto asking = askConfirmation();
    const bool confirmed = co_await std::move(asking);
    // Both must hold: a yes given after the vault has gone is treated as a no.
    co_return confirmed && currentVault().value().has_value();
}

}  // namespace

QCoro::Task<> PersoPasswordBackupConfig::storyActivatForgottenPasswordProcedure(ChooseContact chooseContact,
                                                                              OnSuccess onSuccess,
                                                                              OnErrorOrNone onError) {
    const QString story = QStringLiteral("storyActivatForgottenPasswordProcedure");
    // The run is not started in this case, so neither callback is called; only the log line
    // remains.
    if (!currentVault().value()) {
        addLog(story);
        co_return;
    }
    // Carries the chosen id from the question to the engine call, two separate closures that
    // cannot pass each other a value.
    auto chosen = std::make_shared<std::optional<QString>>();
    auto running = runContactStory(
        {story, true, false},
        [chooseContact = std::move(chooseContact), chosen] { return forgottenPasswordChoice(chooseContact, chosen); },
        [chosen](std::shared_ptr<PersoVaultEngine> engine) {
            // Dereferencing is valid only after forgottenPasswordChoice() answered true, which
            // requires an id in the box.
            return engine->initMasterPasswordBackupWithTrustedContact(**chosen);
        },
        std::move(onSuccess), typedOrNoneFailureFirst(std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> PersoPasswordBackupConfig::storyDeactivatForgottenPasswordProcedure(QString contactId,
                                                                                AskConfirmation askConfirmation,
                                                                                OnSuccess onSuccess,
                                                                                OnErrorOrNone onError) {
    const QString story = QStringLiteral("storyDeactivatForgottenPasswordProcedure");
    if (!currentVault().value()) {
        addLog(story);
        co_return;
    }
    // The contact is known from the start, so the id is captured directly and no shared box is
    // needed.
    auto running = runContactStory(
        {story, true, false},
        [askConfirmation = std::move(askConfirmation)] { return forgottenPasswordConfirmation(askConfirmation); },
        [contactId](std::shared_ptr<PersoVaultEngine> engine) {
            return engine->cancelMasterPasswordBackupWithTrustedContact(contactId);
        },
        std::move(onSuccess), typedOrNoneFailureFirst(std::move(onError)));
    co_await std::move(running);
}

bool PersoPasswordBackupConfig::shouldShowPasswordBackupWarning(const std::vector<TrustedContactState>& contacts) {
    const std::optional<CurrentVault> vault = currentVault().value();
    // A Pro vault leaves here, before its index could be used to look up a personal vault.
    if (!vault || vault->isPro) return false;
    const PersoVaultOrchestratorPtr orchestrator = personalVault(vault->index);
    // Its password is known only while it is unlocked.
    if (!orchestrator || !orchestrator->unlockedState() || !orchestrator->hasPassword()) return false;
    // One contact holding the backup is enough to silence the warning. For an empty list none_of
    // is true, so an unlocked vault with a password and no contacts does warn.
    return std::none_of(contacts.begin(), contacts.end(),
                        [](const TrustedContactState& contact) { return contact.hasMyMasterPasswordBackup; });
}
