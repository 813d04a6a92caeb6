/*
 * Runs the folder operations of the open vault, each handing a body to story::runStory and
 * awaiting it. Create and rename ask nothing, so their log line is built up front and the body is
 * a single engine call. Move, share and delete begin later: their body asks, logs and checks,
 * calls run.begin() ahead of the engine's work, and answers with StoryEnd::quiet or
 * StoryEnd::success. A body signals failure by throwing, and the handler passed to runStory turns
 * that into the caller's error callbacks. Nothing is kept between two calls.
 */
#include "business_logic/stories/items/FolderStories.h"

#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/items/CredentialOperations.h"
#include "business_logic/stories/perso_vault/PersoItemEvents.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"

#include <optional>
#include <utility>
#include <variant>

using story::Engine;
using story::StoryEnd;
using story::StoryRun;

namespace {

// Called first inside a run's body, so that a null folder becomes a failure of that run and the
// lines after it may dereference the pointer.
void requireFolder(const FolderForDisplayPtr& folder) {
    if (!folder) throw UnknownElementException();
}

}  // namespace

QCoro::Task<> FolderStories::storyCreateFolder(QString folderName, QString parentID, OnSuccess onSuccess,
                                               OnSuccess onError) {
    // Built in a statement of its own before runStory, as the init-captures below move both
    // strings out and would leave nothing to log.
    const QString log =
        QStringLiteral("storyCreateFolder: folderName=") + folderName + QStringLiteral(", parentID=") + parentID;
    auto running = story::runStory(
        QStringLiteral("storyCreateFolder"), log,
        story::oneEngineCall([folderName = std::move(folderName), parentID = std::move(parentID)](const auto& engine) {
            return engine->createFolder(folderName, parentID);
        }),
        std::move(onSuccess), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> FolderStories::storyRenameFolder(FolderForDisplayPtr folder, QString newName, OnSuccess onSuccess,
                                               OnSuccess onError) {
    // The log line below reads the folder's name and id, so a null folder has to end here. No run
    // has started yet, hence onError() is called directly.
    if (!folder) {
        if (onError) onError();
        co_return;
    }
    const QString log = QStringLiteral("storyRenameFolder: oldName=") + folder->name() + QStringLiteral(", newName=") +
                        newName + QStringLiteral(", folderId=") + folder->id();
    auto running = story::runStory(
        QStringLiteral("storyRenameFolder"), log,
        story::oneEngineCall([id = folder->id(), newName = std::move(newName)](const auto& engine) {
            return engine->editFolderName(id, newName);
        }),
        std::move(onSuccess), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> FolderStories::storyMoveFolder(FolderForDisplayPtr folder, AskTargetFolder pickTargetFolder,
                                             OnSuccess onNoWriteAccess, OnSuccess onCannotLeaveSharedVault,
                                             OnSuccess onSuccess, OnSuccess onError, OnTypedError onMoveUnfinished) {
    // No log text is passed up front: it needs the target, known once the picker has answered, so
    // the body calls addLog itself.
    auto running = story::runStory(
        std::nullopt,
        [folder, pickTargetFolder = std::move(pickTargetFolder), onNoWriteAccess = std::move(onNoWriteAccess),
         onCannotLeaveSharedVault = std::move(onCannotLeaveSharedVault)](StoryRun& run) -> QCoro::Task<StoryEnd> {
            requireFolder(folder);
            auto picking = pickTargetFolder();
            const std::shared_ptr<const FolderForDisplay> target = co_await std::move(picking);
            if (!target) co_return StoryEnd::quiet;
            addLog(QStringLiteral("storyMoveFolder: folder=") + folder->name() + QStringLiteral(", folderID=") +
                   folder->id() + QStringLiteral(", targetFolder=") + target->name() +
                   QStringLiteral(", targetFolderID=") + target->id());
            // Compared by id: with folder F in parent P, picking P or F itself would change
            // nothing and ends quietly, after the log line but before any access check or loader.
            if (folder->parentID() == target->id() || folder->id() == target->id()) co_return StoryEnd::quiet;
            const Engine engine = run.engine();
            if ((target->isSharedVault() || elementid::isShared(target->id())) &&
                !useAccessLevel(target->id()).canUpdateSecrets()) {
                if (onNoWriteAccess) onNoWriteAccess();
                co_return StoryEnd::quiet;
            }
            run.begin();
            // Concerns leaving a shared vault, where the test above concerned entering one. A
            // folder of vault S moved within S has equal vault ids and passes without being owned;
            // moved to vault T the ids differ, and a level other than OwnerAccess stops it.
            if (elementid::isShared(folder->id()) &&
                elementid::parentSharedVaultID(folder->id()) != elementid::parentSharedVaultID(target->id()) &&
                useAccessLevel(folder->id()) != OwnerAccess) {
                // The loader then closes with the indicator at success.
                if (onCannotLeaveSharedVault) onCannotLeaveSharedVault();
                co_return StoryEnd::quiet;
            }
            auto moving = std::visit(
                [&](const auto& e) { return e->moveFolder(folder->id(), target->id(), true, true); }, engine);
            co_await std::move(moving);
            co_return StoryEnd::success;
        },
        std::move(onSuccess),
        story::moveFailure(QStringLiteral("storyMoveFolder"), std::move(onMoveUnfinished), std::move(onError)),
        story::beginningLater());
    co_await std::move(running);
}

QCoro::Task<> FolderStories::storyShareFolder(FolderForDisplayPtr folder, AskConfirmation askConfirmation,
                                              AskMyName askMyName, OnSuccess onSuccess, OnTypedError onUserError,
                                              OnSuccess onError) {
    auto running = story::runStory(
        std::nullopt,
        [folder, askConfirmation = std::move(askConfirmation),
         askMyName = std::move(askMyName)](StoryRun& run) -> QCoro::Task<StoryEnd> {
            requireFolder(folder);
            auto asking = askConfirmation();
            if (!co_await std::move(asking)) co_return StoryEnd::quiet;
            addLog(QStringLiteral("storyShareFolder: folder=") + folder->name() + QStringLiteral(", folderID=") +
                   folder->id() + QStringLiteral(", parentID=") + folder->parentID());
            const Engine engine = run.engine();
            // The personal engine also takes the user's display name, so the two calls differ and
            // std::visit would not fit. This branch returns, so a pro vault is not asked for a
            // name.
            if (const auto* pro = std::get_if<std::shared_ptr<ProVaultEngine>>(&engine)) {
                run.begin();
                auto sharing = (*pro)->makeFolderShared(folder->id(), folder->name(), folder->parentID());
                co_await std::move(sharing);
                co_return StoryEnd::success;
            }
            auto naming = askMyName(currentVaultNameState().value());
            const std::optional<QString> given = co_await std::move(naming);
            // Absent and blank answers meet in one test: no value gives an empty QString, "   "
            // trims to one, and both end quietly, while " Ana " goes on as "Ana".
            const QString myName = given ? given->trimmed() : QString();
            if (myName.isEmpty()) co_return StoryEnd::quiet;
            run.begin();
            // std::get throws std::bad_variant_access for an engine other than the personal one,
            // so a further kind added to the variant needs its own branch above.
            auto sharing = std::get<std::shared_ptr<PersoVaultEngine>>(engine)->makeFolderShared(
                folder->id(), folder->name(), myName, folder->parentID());
            co_await std::move(sharing);
            co_return StoryEnd::success;
        },
        std::move(onSuccess),
        story::typedOrUnexpected(QStringLiteral("storyShareFolder"), std::move(onUserError), std::move(onError)),
        story::beginningLater());
    co_await std::move(running);
}

QCoro::Task<> FolderStories::storyDeleteFolder(FolderForDisplayPtr folder, OnSuccess onTotpForbidden,
                                               AskConfirmation askConfirmation, OnSuccess onSuccess,
                                               OnSuccess onError) {
    auto running = story::runStory(
        std::nullopt,
        [folder, onTotpForbidden = std::move(onTotpForbidden),
         askConfirmation = std::move(askConfirmation)](StoryRun& run) -> QCoro::Task<StoryEnd> {
            requireFolder(folder);
            // Logged before the checks and the confirmation, unlike in the move and share stories:
            // a refused or declined deletion leaves this line too.
            addLog(QStringLiteral("storyDeleteFolder: folderId=") + folder->id() + QStringLiteral(", folderName=") +
                   folder->name());
            // Copied out of the block so that no pointer into the tree is kept across the
            // confirmation, during which the state may come to hold another tree.
            bool holdsTotp = false;
            bool cyclic = false;
            {
                // The node lives as long as this copy of the tree; read it at once.
                const FolderTreePtr tree = rootFolderTreeState().value();
                const FolderTree* node = tree ? tree->getFolder(folder->id()) : nullptr;
                // A missing tree and an id the tree lacks both arrive here as a null node;
                // throwing makes them a failure and not a quiet end.
                if (!node) throw UnknownElementException();
                holdsTotp = node->hasAtLeastOneTotp();
                cyclic = node->isCyclic();
            }
            // Tested before the cycle, so a cyclic folder holding a one-time key still gets the
            // callback. Both tests precede the question, so nobody confirms a deletion that would
            // not happen.
            if (holdsTotp) {
                if (onTotpForbidden) onTotpForbidden();
                co_return StoryEnd::quiet;
            }
            if (cyclic) co_return StoryEnd::quiet;
            auto asking = askConfirmation();
            if (!co_await std::move(asking)) co_return StoryEnd::quiet;
            run.begin();
            auto deleting = std::visit([&](const auto& e) { return e->deleteFolder(folder->id(), true, true, true); },
                                       run.engine());
            co_await std::move(deleting);
            co_return StoryEnd::success;
        },
        std::move(onSuccess), story::plainError(QStringLiteral("storyDeleteFolder"), std::move(onError)),
        story::beginningLater());
    co_await std::move(running);
}
