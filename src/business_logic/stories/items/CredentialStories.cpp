/*
 * Runs the actions a user can start on a single vault element: delete, move, share, or open a
 * link. Each story builds a coroutine body and hands it to story::runStory with its success
 * callback and failure route; the body returns success to have the success callback run, or quiet
 * to end without it. Bodies that ask something do so before run.begin(), then call the engine
 * taken from the run. Deleting and moving go through the helpers of CredentialOperations, while
 * sharing uses the local setupSharedVaultWithUniqueElement. Exceptions thrown in a body end up in
 * the story's failure route.
 */
#include "business_logic/stories/items/CredentialStories.h"

#include "business_logic/business_state/exceptions/PlatformExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/CreditCardState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/business_to_ui_model/IbanState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/items/CredentialOperations.h"
#include "business_logic/stories/perso_vault/PersoItemEvents.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"

#include <memory>
#include <utility>
#include <variant>

using story::CredentialKind;
using story::Engine;
using story::StoryEnd;
using story::StoryOptions;
using story::StoryRun;

namespace {

// Takes a plain pointer so that credentials and payment elements share one check. It is called
// first inside the story bodies, so a null element ends through the story's failure route before
// any question is put to the user.
void requireElement(const void* element) {
    if (!element) throw UnknownElementException();
}

// The engine's one-element shared vault of the element's kind; nothing for
// another kind. The personal engine lists the user under myName.
QCoro::Task<> setupSharedVaultWithUniqueElement(Engine engine, CredentialElementStatePtr credential,
                                                QString myName) {
    const QString& id = credential->id();
    const QString& parentID = credential->parentID();
    const CredentialKind kind = story::credentialKindOf(*credential);
    // Leaving here lets the last arm of both conditional chains below stand for a connector
    // account without testing for it.
    if (kind == CredentialKind::other) co_return;
    if (const auto* pro = std::get_if<std::shared_ptr<ProVaultEngine>>(&engine)) {
        ProVaultEngine& e = **pro;
        auto sharing = kind == CredentialKind::internetAccount ? e.setupSharedVaultWithUniqueInternetAccount(id, parentID)
                       : kind == CredentialKind::secureCode    ? e.setupSharedVaultWithUniqueSecureCode(id, parentID)
                                                               : e.setupSharedVaultWithUniqueConnectorAccount(id, parentID);
        co_await std::move(sharing);
        co_return;
    }
    // Reached only when the engine is not the professional one; std::get would throw if the
    // variant held anything else. This is the branch that uses myName.
    PersoVaultEngine& e = *std::get<std::shared_ptr<PersoVaultEngine>>(engine);
    auto sharing = kind == CredentialKind::internetAccount
                       ? e.setupSharedVaultWithUniqueInternetAccount(id, parentID, myName)
                   : kind == CredentialKind::secureCode ? e.setupSharedVaultWithUniqueSecureCode(id, parentID, myName)
                                                        : e.setupSharedVaultWithUniqueConnectorAccount(id, parentID, myName);
    co_await std::move(sharing);
}

// The failures the platform gives for an address it did not open: not reported.
bool isReportedOpeningFailure(const std::exception_ptr& error) {
    // An exception_ptr does not reveal its type, so it is rethrown and sorted by the catch
    // clauses. The pointer must not be null, as std::rethrow_exception requires. False only
    // silences the report; the story still fails and its error callback still applies.
    try {
        std::rethrow_exception(error);
    } catch (const UrlSchemeNotAllowedException&) {
        return false;
    } catch (const CannotOpenUrlException&) {
        return false;
    } catch (...) {
        return true;
    }
}

}  // namespace

// The outcome callbacks may be left empty and are tested before the body calls them. The two
// questions, askConfirmation and askForceDeletion, are called directly, so a screen has to supply
// them.
QCoro::Task<> CredentialStories::storyDeleteCredential(CredentialElementStatePtr credential,
                                                       DeletionCallbacks callbacks) {
    // Shared because both the story body and the arguments after it read the callbacks. The
    // parameter is moved from here, so the code below must use cb only.
    auto cb = std::make_shared<const DeletionCallbacks>(std::move(callbacks));
    auto running = story::runStory(
        std::nullopt,
        [credential, cb](StoryRun& run) -> QCoro::Task<StoryEnd> {
            requireElement(credential.get());
            const auto* account = dynamic_cast<const InternetAccountState*>(credential.get());
            // Comes before the confirmation, so the user is not asked to confirm a deletion that
            // will be refused. It concerns internet accounts only; the other kinds skip it.
            if (account && account->totp()) {
                if (cb->onTotpForbidden) cb->onTotpForbidden();
                co_return StoryEnd::quiet;
            }
            auto asking = cb->askConfirmation();
            if (!co_await std::move(asking)) co_return StoryEnd::quiet;
            addLog(QStringLiteral("storyDeleteCredential: credential=") + credential->name() +
                   QStringLiteral(", credentialID=") + credential->id());
            // Ownership is read after the answer, so it reflects the rights at that moment, not
            // those when the dialog opened. The log line above is already written when a user
            // without ownership stops here.
            if (useAccessLevel(credential->id()) != OwnerAccess) co_return StoryEnd::quiet;
            // The run starts only now, once nothing is left to ask, so a declined question shows
            // no loader.
            run.begin();
            const Engine engine = run.engine();
            // The first true asks for synchronisation, the second lets the partner site be asked.
            // With the second one false a connector account would come back as canceled.
            auto deleting = story::deleteCredential(engine, credential, true, true);
            const DeletionStatus status = co_await std::move(deleting);
            // For these kinds the status is always done, so the partner answers below do not
            // concern them, and the run is left for the runner to end.
            if (story::credentialKindOf(*credential) != CredentialKind::connectorAccount) co_return StoryEnd::success;
            // Ends the run before any partner answer is shown, so that the loader does not cover
            // the callback's message or the force question. For example, pending closes the
            // loader, calls onDeletionPending and returns quiet, so onSuccess is not called
            // although the run ended well.
            run.endWithSuccess();
            switch (status) {
            case DeletionStatus::done:
                co_return StoryEnd::success;
            case DeletionStatus::pending:
                if (cb->onDeletionPending) cb->onDeletionPending();
                co_return StoryEnd::quiet;
            case DeletionStatus::denied:
                if (cb->onDeletionDenied) cb->onDeletionDenied();
                co_return StoryEnd::quiet;
            case DeletionStatus::canceled:
                if (cb->onDeletionCanceled) cb->onDeletionCanceled();
                co_return StoryEnd::quiet;
            // The only status that leaves the switch and reaches the force question; every other
            // case returns.
            case DeletionStatus::error:
                break;
            }
            auto askingForce = cb->askForceDeletion();
            if (!co_await std::move(askingForce)) co_return StoryEnd::quiet;
            // The run was ended above, so it has to begin again for the loader to cover this
            // second engine call.
            run.begin();
            const auto connector = std::dynamic_pointer_cast<const ConnectorAccountState>(credential);
            // Uses the engine taken before the first deletion, so both attempts act on the same
            // vault. The cast is non-null because other kinds have already returned.
            auto forcing =
                std::visit([&](const auto& e) { return e->forceDeleteConnectorAccount(connector); }, engine);
            co_await std::move(forcing);
            // The account is gone from the vault only: no success message.
            co_return StoryEnd::quiet;
        },
        cb->onSuccess, story::plainError(QStringLiteral("storyDeleteCredential"), cb->onError), story::beginningLater());
    co_await std::move(running);
}

// Both the start log and the failure route use the bare story name, so no detail of the card or
// IBAN is logged by this function.
QCoro::Task<> CredentialStories::storyDeletePaymentSecret(PaymentElementPtr paymentElement,
                                                          AskConfirmation askConfirmation, OnSuccess onSuccess,
                                                          OnSuccess onError) {
    auto running = story::runStory(
        QStringLiteral("storyDeletePaymentSecret"), QStringLiteral("storyDeletePaymentSecret"),
        [paymentElement, askConfirmation = std::move(askConfirmation)](StoryRun& run) -> QCoro::Task<StoryEnd> {
            requireElement(paymentElement.get());
            auto asking = askConfirmation();
            if (!co_await std::move(asking)) co_return StoryEnd::quiet;
            run.begin();
            const Engine engine = run.engine();
            // Copied out once because both branches need it, and it outlives their suspensions.
            const QString id = paymentElement->id();
            if (dynamic_cast<const CreditCardState*>(paymentElement.get())) {
                auto deleting = std::visit([&](const auto& e) { return e->deleteCreditCard(id); }, engine);
                co_await std::move(deleting);
            } else if (dynamic_cast<const IbanState*>(paymentElement.get())) {
                auto deleting = std::visit([&](const auto& e) { return e->deleteIban(id); }, engine);
                co_await std::move(deleting);
            }
            co_return StoryEnd::success;
        },
        std::move(onSuccess), std::move(onError), story::beginningLater());
    co_await std::move(running);
}

// Checks run from cheapest to most specific: a picked folder, a real change of place, write access
// at the target, then ownership of the element. Only when all of them pass does the run begin and
// the engine get called.
QCoro::Task<> CredentialStories::storyMoveCredential(CredentialElementStatePtr credential,
                                                     AskTargetFolder pickTargetFolder, OnSuccess onNoWriteAccess,
                                                     OnSuccess onSuccess, OnSuccess onError,
                                                     story::OnTypedError onMoveUnfinished) {
    auto running = story::runStory(
        std::nullopt,
        [credential, pickTargetFolder = std::move(pickTargetFolder),
         onNoWriteAccess = std::move(onNoWriteAccess)](StoryRun& run) -> QCoro::Task<StoryEnd> {
            requireElement(credential.get());
            auto picking = pickTargetFolder();
            const std::shared_ptr<const FolderForDisplay> target = co_await std::move(picking);
            // A null target is the picker's way of saying that nothing was chosen. It must be
            // tested before the log line, which reads the target's name and id.
            if (!target) co_return StoryEnd::quiet;
            addLog(QStringLiteral("storyMoveCredential: credential=") + credential->name() +
                   QStringLiteral(", credentialID=") + credential->id() + QStringLiteral(", targetFolder=") +
                   target->name() + QStringLiteral(", targetFolderID=") + target->id());
            // Catches both a move to where the element already is and a folder picked as its own
            // target. With parent A and target A the story stops here, before access levels are
            // read and before any loader.
            if (credential->parentID() == target->id() || credential->id() == target->id()) {
                co_return StoryEnd::quiet;
            }
            const Engine engine = run.engine();
            // Either sign is enough to make the target shared: the folder being a shared vault
            // itself, or its id being a shared one. A personal target skips the level test. This
            // check precedes the ownership one, so a user lacking both rights gets onNoWriteAccess
            // instead of a silent end.
            if ((target->isSharedVault() || elementid::isShared(target->id())) &&
                !useAccessLevel(target->id()).canUpdateSecrets()) {
                if (onNoWriteAccess) onNoWriteAccess();
                co_return StoryEnd::quiet;
            }
            if (elementid::isShared(credential->id()) && useAccessLevel(credential->id()) != OwnerAccess) {
                co_return StoryEnd::quiet;
            }
            run.begin();
            // The last argument asks for synchronisation. The state rebuild is left at its
            // default, which is on.
            auto moving = story::moveCredential(engine, credential, target->id(), true);
            co_await std::move(moving);
            co_return StoryEnd::success;
        },
        std::move(onSuccess),
        story::moveFailure(QStringLiteral("storyMoveCredential"), std::move(onMoveUnfinished), std::move(onError)),
        story::beginningLater());
    co_await std::move(running);
}

// Two questions may come before the run begins: the confirmation, then the display name on a
// personal vault. Leaving at either one shares nothing.
QCoro::Task<> CredentialStories::storyShareCredential(CredentialElementStatePtr credential,
                                                      AskConfirmation askConfirmation, AskMyName askMyName,
                                                      OnSuccess onSuccess, OnSuccess onError) {
    // Starts from the options that leave run.begin() to the body, then turns the loader off, so
    // begin() drives the indicator alone.
    StoryOptions options = story::beginningLater();
    options.showsLoader = false;
    auto running = story::runStory(
        std::nullopt,
        [credential, askConfirmation = std::move(askConfirmation),
         askMyName = std::move(askMyName)](StoryRun& run) -> QCoro::Task<StoryEnd> {
            requireElement(credential.get());
            auto asking = askConfirmation();
            if (!co_await std::move(asking)) co_return StoryEnd::quiet;
            addLog(QStringLiteral("storyShareCredential: credential=") + credential->name() +
                   QStringLiteral(", credentialID=") + credential->id());
            const Engine engine = run.engine();
            QString myName;
            // The professional engine takes no name when it creates the shared vault, so myName
            // stays empty there and is not passed on.
            if (!story::isPro(engine)) {
                auto naming = askMyName(currentVaultNameState().value());
                const std::optional<QString> given = co_await std::move(naming);
                // As for a shared folder: no name, no shared vault.
                if (!given || given->trimmed().isEmpty()) co_return StoryEnd::quiet;
                // Trimming serves only the emptiness test. A name of two blanks ends the story,
                // while " Me " is passed on with its blanks.
                myName = *given;
            }
            run.begin();
            auto sharing = setupSharedVaultWithUniqueElement(engine, credential, myName);
            co_await std::move(sharing);
            co_return StoryEnd::success;
        },
        std::move(onSuccess), story::plainError(QStringLiteral("storyShareCredential"), std::move(onError)),
        options);
    co_await std::move(running);
}

QCoro::Task<> CredentialStories::storyOpenAccountLink(InternetAccountStatePtr /*account*/, QString url,
                                                      AskConfirmation askInsecureConfirmation, OnSuccess onSuccess,
                                                      OnSuccess onError) {
    // Parsed before the story starts because the log line needs the host. A text that does not
    // parse therefore leaves no log line and no report from here, only the onError call.
    const std::optional<QUrl> parsed = tryParseUnsafeUri(url);
    if (!parsed) {
        if (onError) onError();
        co_return;
    }
    // onError is moved into the route, which is why the early return above has to use it first.
    // The filter then keeps refused schemes and addresses that could not be opened out of the
    // reports.
    story::StoryFailureRoute failure = story::plainError(QStringLiteral("storyOpenAccountLink"), std::move(onError));
    failure.isReported = isReportedOpeningFailure;
    // Unlike the other stories, this one passes no beginningLater options, so the run has already
    // begun when the question below is asked. The log holds the host alone, leaving out the path,
    // query and user information. The body keeps the parsed form for its test and the original
    // text for opening.
    auto running = story::runStory(
        QStringLiteral("storyOpenAccountLink: url=") + parsed->host(),
        [url, parsed = *parsed, askInsecureConfirmation = std::move(askInsecureConfirmation)](
            StoryRun&) -> QCoro::Task<StoryEnd> {
            if (parsed.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
                !parsed.userInfo().isEmpty()) {
                auto asking = askInsecureConfirmation();
                if (!co_await std::move(asking)) co_return StoryEnd::quiet;
            }
            // Only http and https: any other scheme is refused (logged by its name).
            serviceOpenUrl(url);
            co_return StoryEnd::success;
        },
        std::move(onSuccess), std::move(failure));
    co_await std::move(running);
}
