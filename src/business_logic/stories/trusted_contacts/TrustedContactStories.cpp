/*
 * Runs the life of a trusted contact on the current personal vault: invitation, reading a code,
 * acceptance, renaming and deletion. Each story turns its arguments into one engine call and hands
 * it to runContactStory with the flags for the synchronisation indicator and the device status
 * refresh. Where the engine returns something the screen needs, keepResult puts it in a shared
 * optional that the success lambda then reads. Reading a code is the one story with its own
 * failure route; the others use plainFailure.
 */
#include "business_logic/stories/trusted_contacts/TrustedContactStories.h"

#include "business_logic/business_state/exceptions/ContactExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <memory>
#include <utility>

using namespace contactstory;

QCoro::Task<> TrustedContactStories::storyInviteNewTrustedContact(QString contactName,
                                                                  std::optional<QString> initialName, QString myName,
                                                                  OnInvitation onSuccess, OnError onError) {
    // Owned jointly by the operation, which fills it, and the success lambda, which reads it; it
    // stays empty if the operation fails, and then the success lambda is not called.
    auto invitation = std::make_shared<std::optional<PhysicalDataTransferDTO>>();
    // The presence of initialName alone sets the flag; the name passed to the engine is
    // contactName in both cases.
    const bool reinvite = initialName.has_value();
    auto running = runContactStory(
        {QStringLiteral("storyInviteNewTrustedContact"), true, true}, {},
        [invitation, contactName, myName, reinvite](std::shared_ptr<PersoVaultEngine> engine) {
            return keepResult(engine->generateTrustedContactInvitation(myName, contactName, reinvite), invitation);
        },
        [invitation, onSuccess = std::move(onSuccess)] {
            if (onSuccess) onSuccess(**invitation);
        },
        plainFailure(std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> TrustedContactStories::storyReinviteTrustedContact(TrustedContactState contact, OnReinvitation onSuccess,
                                                                 OnError onError) {
    auto invitation = std::make_shared<std::optional<PhysicalDataTransferDTO>>();
    // Copied before anything is awaited, so the invitation and onSuccess get the same name even if
    // the current vault changes or is renamed meanwhile.
    const QString vaultName = currentVaultNameState().value();
    auto running = runContactStory(
        {QStringLiteral("storyReinviteTrustedContact"), false, false}, {},
        [invitation, vaultName, contactName = contact.name](std::shared_ptr<PersoVaultEngine> engine) {
            // The flag is fixed to true because the contact already exists;
            // storyInviteNewTrustedContact makes the same call with a computed flag.
            return keepResult(engine->generateTrustedContactInvitation(vaultName, contactName, true), invitation);
        },
        [invitation, vaultName, onSuccess = std::move(onSuccess)] {
            if (onSuccess) onSuccess(**invitation, vaultName);
        },
        plainFailure(std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> TrustedContactStories::storyRetrieveContactName(QString code, OnContactData onSuccess,
                                                              OnError onSelfInvitation, OnError onInvitationRevoked,
                                                              OnError onError) {
    auto data = std::make_shared<std::optional<TrustedContactData>>();
    ContactFailureRoute failure;
    // An exception_ptr has to be rethrown for its type to be seen. The two expected types are
    // caught before the catch-all, so exactly one of the three callbacks is chosen for a failure.
    failure.callback = [onSelfInvitation = std::move(onSelfInvitation),
                        onInvitationRevoked = std::move(onInvitationRevoked),
                        onError = std::move(onError)](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const SelfInvitationException&) {
            if (onSelfInvitation) onSelfInvitation();
        } catch (const ContactInvitationRevokedException&) {
            if (onInvitationRevoked) onInvitationRevoked();
        } catch (...) {
            if (onError) onError();
        }
    };
    // The user's own invitation and a cancelled one go to their callbacks only.
    failure.isReported = [](const std::exception_ptr& error) {
        bool expected = false;
        try {
            std::rethrow_exception(error);
        } catch (const SelfInvitationException&) {
            expected = true;
        } catch (const ContactInvitationRevokedException&) {
            expected = true;
        } catch (...) {
        }
        // Any other exception leaves expected false and is therefore reported. The catch-all also
        // keeps the rethrown error from escaping, as the run calls this predicate outside its own
        // try block.
        return !expected;
    };
    // Neither flag is set, so reading a code leaves the synchronisation indicator and the device
    // statuses alone.
    auto running = runContactStory(
        {QStringLiteral("storyRetrieveContactName"), false, false}, {},
        [data, code](std::shared_ptr<PersoVaultEngine> engine) {
            return keepResult(engine->retrieveContactDataFromPairingCode(code), data);
        },
        [data, onSuccess = std::move(onSuccess)] {
            if (onSuccess) onSuccess(**data);
        },
        std::move(failure));
    co_await std::move(running);
}

QCoro::Task<> TrustedContactStories::storyChooseNewContactName(TrustedContactData data, QString name,
                                                               OnSuccess onSuccess, OnError onError) {
    auto running = runContactStory(
        {QStringLiteral("storyChooseNewContactName"), true, true}, {},
        [data = std::move(data), name](std::shared_ptr<PersoVaultEngine> engine) {
            // An operation must be a task without a value, so the result of the acceptance is
            // awaited and discarded; a failure still passes through to the run.
            return dropResult(engine->acceptTrustedContactRelationship(data, name));
        },
        std::move(onSuccess), plainFailure(std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> TrustedContactStories::storyEditTrustedContactName(TrustedContactState contact, QString newName,
                                                                 OnSuccess onSuccess, OnError onError) {
    // The contact is found by its id, so the old name plays no part in the call. Device statuses
    // are not refreshed, unlike after an invitation or an acceptance.
    auto running = runContactStory(
        {QStringLiteral("storyEditTrustedContactName"), true, false}, {},
        [id = contact.id, newName](std::shared_ptr<PersoVaultEngine> engine) {
            return engine->editTrustedContact(id, newName);
        },
        std::move(onSuccess), plainFailure(std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> TrustedContactStories::storyDeleteTrustedContact(TrustedContactState contact,
                                                               AskConfirmation askConfirmation, OnSuccess onSuccess,
                                                               OnError onError) {
    // A refusal ends the story with neither onSuccess nor onError called, so the screen must not
    // wait for one of them to learn that the dialog was declined.
    auto running = runContactStory(
        {QStringLiteral("storyDeleteTrustedContact"), true, false}, std::move(askConfirmation),
        [id = contact.id](std::shared_ptr<PersoVaultEngine> engine) { return engine->revokeTrustedContact(id); },
        std::move(onSuccess), plainFailure(std::move(onError)));
    co_await std::move(running);
}
