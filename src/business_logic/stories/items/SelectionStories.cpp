/*
 * Deletes or moves a whole selection of vault elements as one story, with a single synchronisation
 * at the end instead of one per element. Each story takes its own copy of the selection, asks the
 * user, calls run.begin() and then sends every element's operation through elementStep, which
 * turns a TessarynException into a value so that the loop can go on. Deletion collects those
 * errors for the caller. A move works in two phases: copies are gathered and sent first, and the
 * sources that crossed a vault boundary are deleted only afterwards. The shared selection is reset
 * late, so a failure before that point leaves it in place.
 */
#include "business_logic/stories/items/SelectionStories.h"

#include "business_logic/business_state/exceptions/ConnectorExceptions.h"
#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/items/CredentialOperations.h"
#include "business_logic/stories/offline/MovedCopies.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"

#include <optional>
#include <utility>
#include <variant>

using story::CredentialKind;
using story::Engine;
using story::StoryEnd;
using story::StoryRun;

namespace {

// The selection; a failure outside selection mode.
std::vector<CredentialElementStatePtr> requireSelection() {
    // The vector is returned by value, so the stories loop over a snapshot that later changes to
    // the selection, including their own reset(), do not touch.
    const CredentialSelection selection = selectedCredentials().valueNotifier.value();
    if (!selection) throw StateError("no selection");
    return *selection;
}

// Null entries count as not shared. The answer decides between the full synchronisation and the
// main-vault one.
bool anyShared(const std::vector<CredentialElementStatePtr>& elements) {
    for (const auto& element : elements) {
        if (element && elementid::isShared(element->id())) return true;
    }
    return false;
}

// The user-facing error of a partner's answer that kept the account.
std::exception_ptr partnerRefusal(DeletionStatus status) {
    // A status without a case of its own comes out as null, and storyDeleteSelected does not
    // record a null error as a failure. A new refusal status therefore needs a case here.
    switch (status) {
    case DeletionStatus::pending:
        return std::make_exception_ptr(ConnectorDeletionPendingException());
    case DeletionStatus::denied:
        return std::make_exception_ptr(ConnectorDeletionDeniedException());
    case DeletionStatus::canceled:
        return std::make_exception_ptr(ConnectorDeletionCanceledException());
    case DeletionStatus::error:
        return std::make_exception_ptr(ConnectorDeletionFailedException());
    case DeletionStatus::done:
        break;
    }
    return nullptr;
}

// An exception_ptr can only be read by rethrowing it. The pointer must not be null, which the
// caller checks first; an error that is no TessarynException gives an empty text.
QString textOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TessarynException& typed) {
        return typed.text();
    } catch (...) {
        return QString();
    }
}

// The synchronisation of the vault, or of its main part with the state
// rebuilt; whether it ran through (not put off or given up).
QCoro::Task<bool> synchroniseAtEnd(StoryRun& run, const Engine& engine, bool full) {
    // Both stories ask for the full run as soon as a selected element lies in a shared vault; the
    // move also does when its target folder does.
    if (full) {
        auto syncing = story::launchFullSynchro(run, engine);
        co_return co_await std::move(syncing);
    }
    auto syncing = story::launchMainVaultSynchroThenRefreshState(run, engine);
    co_return co_await std::move(syncing);
}

// Runs one element's step: the system's own errors are reported under the
// story's name and given back; any other passes on.
// The outcome of one element's step: its error, if any.
struct StepOutcome {
    // Null when the step ended without a TessarynException.
    std::exception_ptr error;
};

// The step is both called and awaited inside the try, so an error thrown on either occasion is
// caught. Its result is dropped; a step that has something to tell writes it to a variable of the
// caller. The lambdas passed in capture by reference, so the task must be awaited before those
// locals go out of scope.
template <class Step>
QCoro::Task<StepOutcome> elementStep(const QString& storyName, Step step) {
    std::exception_ptr error;
    try {
        auto stepping = step();
        co_await std::move(stepping);
    } catch (const TessarynException&) {
        error = std::current_exception();
    }
    if (error) reportException(error, storyName);
    co_return StepOutcome{error};
}

}  // namespace

// onError is copied into the lambda rather than moved, because it is used twice: directly when
// every element failed, and by runStory for a failure that ends the story.
QCoro::Task<> SelectionStories::storyDeleteSelected(AskConfirmation askConfirmation, OnSuccess onTotpForbidden,
                                                    OnSuccess onNotAllowed, OnPartialFailure onPartialFailure,
                                                    OnSuccess onError) {
    const QString name = QStringLiteral("storyDeleteSelected");
    auto running = story::runStory(
        name, name,
        [name, askConfirmation = std::move(askConfirmation), onTotpForbidden = std::move(onTotpForbidden),
         onNotAllowed = std::move(onNotAllowed), onPartialFailure = std::move(onPartialFailure),
         onError](StoryRun& run) -> QCoro::Task<StoryEnd> {
            const std::vector<CredentialElementStatePtr> selection = requireSelection();
            for (const auto& element : selection) {
                // The cast gives null for another kind of element and for a null entry alike, so
                // neither needs a test of its own.
                const auto* account = dynamic_cast<const InternetAccountState*>(element.get());
                if (account && account->totp()) {
                    if (onTotpForbidden) onTotpForbidden();
                    co_return StoryEnd::quiet;
                }
            }
            auto asking = askConfirmation();
            if (!co_await std::move(asking)) co_return StoryEnd::quiet;
            const Engine engine = run.engine();
            // Reached only once the user has confirmed; the one-time key refusal and a declined
            // confirmation both leave before it.
            run.begin();
            DeletionFailures failures;
            for (const CredentialElementStatePtr& element : selection) {
                if (!element) continue;
                // Runs once per element not owned, so two of them call onNotAllowed() twice. Such
                // an element is not entered in failures either.
                if (useAccessLevel(element->id()) != OwnerAccess) {
                    if (onNotAllowed) onNotAllowed();
                    continue;
                }
                // Stays at done when the step throws, which is why the test below looks at the
                // error before the status.
                auto status = std::make_shared<DeletionStatus>(DeletionStatus::done);
                auto deleting = elementStep(name, [&]() -> QCoro::Task<> {
                    auto removing = story::deleteCredential(engine, element, false, true, false);
                    *status = co_await std::move(removing);
                });
                std::exception_ptr error = (co_await std::move(deleting)).error;
                // Here the deletion returned normally with a refusal. It is turned into an
                // exception so that it joins the thrown errors in one list, and reported here
                // because elementStep reports only what was thrown.
                if (!error && *status != DeletionStatus::done) {
                    // The partner kept the account: it is still in the vault.
                    error = partnerRefusal(*status);
                    reportException(error, name);
                }
                if (error) failures.push_back({element, error, textOf(error)});
            }
            // Compares with the whole selection, skipped elements included. With three selected
            // and three failures this branch is taken; with one not owned and two failures, 2
            // differs from 3 and the story goes on to synchronise. An empty selection gives 0 and
            // 0 and ends here.
            if (failures.size() == selection.size()) {
                // Nothing deleted: the selection stays, nothing to synchronise.
                story::rebuildEngineState(engine);
                run.endWithFailure();
                if (onError) onError();
                co_return StoryEnd::quiet;
            }
            if (!failures.empty() && onPartialFailure) onPartialFailure(failures);
            auto syncing = synchroniseAtEnd(run, engine, anyShared(selection));
            // The returned bool is not used, so a synchronisation that was put off still ends the
            // story as a success. One that throws skips the lines below and leaves the selection
            // as it was.
            co_await std::move(syncing);
            run.endWithSuccess();
            selectedCredentials().reset();
            co_return StoryEnd::quiet;
        },
        nullptr, onError, story::beginningLater());
    co_await std::move(running);
}

QCoro::Task<> SelectionStories::storyMoveSelected(PickTargetFolder pickTargetFolder, OnSuccess onSuccess,
                                                  OnSuccess onError, story::OnTypedError onMoveUnfinished) {
    const QString name = QStringLiteral("storyMoveSelected");
    auto running = story::runStory(
        name,
        [name, pickTargetFolder = std::move(pickTargetFolder)](StoryRun& run) -> QCoro::Task<StoryEnd> {
            const std::vector<CredentialElementStatePtr> selection = requireSelection();
            auto picking = pickTargetFolder(selection);
            const std::shared_ptr<const FolderForDisplay> target = co_await std::move(picking);
            // No folder chosen: the story ends before run.begin(), with the selection untouched.
            if (!target) co_return StoryEnd::quiet;
            const QString targetId = target->id();
            const Engine engine = run.engine();
            const bool targetShared = elementid::isShared(targetId);
            const QString targetVault = elementid::parentSharedVaultID(targetId);
            // Only a shared target is checked for write access. The throw comes before anything is
            // gathered or moved.
            if (targetShared && !useAccessLevel(targetId).canUpdateSecrets()) throw FolderNotOwnedException();
            run.begin();
            // Must come before the first move: the copies gathered for this target are what
            // sendGatheredCopies hands over after the loop.
            std::visit([&](const auto& e) { e->gatherMovedCopies(targetId); }, engine);
            // Elements whose copy has to be sent before they may be deleted.
            std::vector<CredentialElementStatePtr> sources;
            for (const CredentialElementStatePtr& element : selection) {
                if (!element) continue;
                const QString& id = element->id();
                const bool elementShared = elementid::isShared(id);
                const QString elementVault = elementid::parentSharedVaultID(id);
                // Not the owner: only inside its own shared vault.
                if (useAccessLevel(id) != OwnerAccess && elementVault != targetVault) continue;
                // The shared vault itself is placed in the folder here, so the element never joins
                // the sources to delete. An error was already reported by elementStep and does not
                // stop the loop.
                if (element->isOneElementSharedVault()) {
                    auto placing = elementStep(name, [&] {
                        return std::visit(
                            [&](const auto& e) { return e->moveSharedVaultIntoFolder(id, targetId, false); }, engine);
                    });
                    co_await std::move(placing);
                    continue;
                }
                // True from personal to shared, from shared vault A to shared vault B, and from
                // shared to personal. False within one shared vault or between two personal
                // folders.
                const bool crosses = targetShared ? (!elementShared || elementVault != targetVault) : elementShared;
                auto moving = elementStep(
                    name, [&] { return story::moveCredential(engine, element, targetId, false, false); });
                const std::exception_ptr error = (co_await std::move(moving)).error;
                // An element whose move failed is left out, since deleting it as a source would
                // lose its only copy.
                if (!error && crosses && story::credentialKindOf(*element) != CredentialKind::other) {
                    sources.push_back(element);
                }
            }
            // The copies stored in the target, or kept there for its next
            // synchronisation, before any source goes.
            auto sending = std::visit([&](const auto& e) { return e->sendGatheredCopies(targetId); }, engine);
            const MovedCopies copies = co_await std::move(sending);
            // Leaves before any source is deleted and before the selection is reset.
            // unfinishedMoveError must give a non-null error whenever the copies do not land, as
            // rethrowing null is undefined.
            if (!movedCopiesLand(copies)) std::rethrow_exception(unfinishedMoveError(copies, false));
            for (const CredentialElementStatePtr& source : sources) {
                // The outcome is not looked at: a source that cannot be deleted is reported by
                // elementStep and the others are still tried.
                auto deleting = elementStep(
                    name, [&] { return story::deleteCredential(engine, source, false, false, false); });
                co_await std::move(deleting);
            }
            // Comes before the synchronisation, so a failure from here on ends the story with the
            // selection mode already left.
            selectedCredentials().reset();
            const bool full = targetShared || anyShared(selection);
            if (sources.empty()) {
                // Nothing crossed logs: the synchronisation's own outcome.
                auto syncing = synchroniseAtEnd(run, engine, full);
                co_await std::move(syncing);
                co_return StoryEnd::success;
            }
            // Deletions of sources not sent now go with the next synchronisation.
            bool deletionSent = false;
            try {
                auto syncing = synchroniseAtEnd(run, engine, full);
                deletionSent = co_await std::move(syncing);
            } catch (...) {
                // The error is reported but not passed on, because the user is told through
                // unfinishedMoveError instead, which weighs the state of the copies together with
                // deletionSent.
                reportException(std::current_exception(), name);
            }
            // Null means that nothing is left over and the story may end as a success.
            if (const std::exception_ptr unfinished = unfinishedMoveError(copies, deletionSent)) {
                std::rethrow_exception(unfinished);
            }
            co_return StoryEnd::success;
        },
        std::move(onSuccess),
        story::moveFailure(name, std::move(onMoveUnfinished), std::move(onError)), story::beginningLater());
    co_await std::move(running);
}
