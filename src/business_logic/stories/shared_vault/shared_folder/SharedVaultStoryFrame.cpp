/*
 * Supplies the shared-vault stories with their changes and with the run that carries them out.
 * Each change is a function that keeps only ids; when run, it receives the engines, checks that
 * the id names a shared vault held by that engine, and returns the engine's task.
 * runSharedVaultStoryChange resolves the engine at that moment, so a change built before a wait
 * still acts on the vault then current.
 */
#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoryFrame.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <utility>
#include <variant>

namespace sharedvaultstory {

StoryEngines currentStoryEngines() {
    story::Engine engine = story::currentEngine();
    StoryEngines engines;
    // get_if gives null when the variant holds the personal engine; std::get then takes that one,
    // leaving `pro` null. The changes rely on this when they test `pro` alone.
    if (auto* pro = std::get_if<std::shared_ptr<ProVaultEngine>>(&engine)) engines.pro = std::move(*pro);
    else engines.perso = std::get<std::shared_ptr<PersoVaultEngine>>(std::move(engine));
    return engines;
}

// "sv12/3" gives 12 if the engine holds shared vault 12. "3_2/0_0" fails on the prefix, and "sv/3"
// on the digit, since its third character is "/". The size test must precede the reading of that
// character.
int64_t requireProSharedVaultOf(const ProVaultEngine& engine, const QString& elementId) {
    // The key before the "/" is "sv" then a digit: no sign, no blank (the
    // reading below takes only digits after that).
    const bool proKey = elementid::isShared(elementId) && elementId.startsWith(u"sv") && elementId.size() > 2 &&
                        elementId[2] >= u'0' && elementId[2] <= u'9';
    const std::optional<int64_t> id = proKey ? elementid::parentSharedVaultServerId(elementId) : std::nullopt;
    if (!id) throw UnknownProSharedVaultError();
    requireProSharedVault(engine, *id);
    return *id;
}

void requireProSharedVault(const ProVaultEngine& engine, int64_t sharedVaultId) {
    if (!engine.sharedVaults.contains(sharedVaultId)) throw UnknownProSharedVaultError();
}

void requirePersoSharedVaultOf(const PersoVaultEngine& engine, const QString& elementId) {
    // isShared is tested first, so the key is taken only from an id that has one: "3_2/1_3_5" is
    // looked up as "3_2".
    if (!elementid::isShared(elementId) || !engine.sharedVaults.contains(elementid::parentSharedVaultID(elementId))) {
        throw UnknownSharedVaultException();
    }
}

StoryChange leaveSharedVaultOf(QString elementId) {
    return [elementId = std::move(elementId)](const StoryEngines& engines) {
        if (engines.pro) return engines.pro->leaveSharedVault(requireProSharedVaultOf(*engines.pro, elementId));
        requirePersoSharedVaultOf(*engines.perso, elementId);
        // In a personal vault, leaving means removing oneself from the recipients, by one's own
        // index. The check above comes first because that index is asked of the shared vault the
        // id names.
        return engines.perso->removeRecipientFromSharedVault(elementId,
                                                             engines.perso->sharedVaultMyRecipientIndex(elementId));
    };
}

StoryChange deleteSharedVaultOf(QString elementId) {
    return [elementId = std::move(elementId)](const StoryEngines& engines) {
        if (engines.pro) return engines.pro->deleteSharedVault(requireProSharedVaultOf(*engines.pro, elementId));
        requirePersoSharedVaultOf(*engines.perso, elementId);
        return engines.perso->deleteSharedVaultForAllRecipients(elementId);
    };
}

StoryChange placeSharedVaultOf(QString elementId, QString targetId) {
    return [elementId = std::move(elementId), targetId = std::move(targetId)](const StoryEngines& engines) {
        if (engines.pro) {
            // Called for its throw alone: unlike leaving and deleting, the move takes the element
            // id, not the number returned.
            requireProSharedVaultOf(*engines.pro, elementId);
            return engines.pro->moveSharedVaultIntoFolder(elementId, targetId);
        }
        requirePersoSharedVaultOf(*engines.perso, elementId);
        return engines.perso->moveSharedVaultIntoFolder(elementId, targetId);
    };
}

QCoro::Task<> runSharedVaultStoryChange(StoryChange change, OnSuccess onSuccess, StoryFailureRoute failure,
                                        bool successBeforeLoaderHidden) {
    story::StoryOptions options;
    options.successBeforeLoaderHidden = successBeforeLoaderHidden;
    auto running = story::runStory(
        std::nullopt,
        [change = std::move(change)](story::StoryRun&) -> QCoro::Task<story::StoryEnd> {
            // Picking the engine and calling the change inside the story's coroutine makes their
            // exceptions story failures. The StoryEngines temporary dies at the end of this
            // statement, before the await, so a change must not read `engines` after its first
            // suspension.
            auto changing = change(currentStoryEngines());
            co_await std::move(changing);
            co_return story::StoryEnd::success;
        },
        std::move(onSuccess), std::move(failure), options);
    co_await std::move(running);
}

QCoro::Task<std::shared_ptr<const FolderForDisplay>> targetFolderOrEnd(AskTargetFolder askTargetFolder,
                                                                        const StoryFailureRoute& failure) {
    auto answering = answerOrEnd<std::shared_ptr<const FolderForDisplay>>(
        [&] {
            if (!currentVault().value()) throw StateError("no vault is current");
            return askTargetFolder();
        },
        failure);
    co_return (co_await std::move(answering)).value_or(nullptr);
}

}  // namespace sharedvaultstory
