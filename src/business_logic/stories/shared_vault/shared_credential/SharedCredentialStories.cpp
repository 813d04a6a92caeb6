/*
 * Runs the actions on a single shared credential or folder: move it, leave it, delete it or stop
 * sharing it. Each story first settles what it needs from the user, if anything, then logs, builds
 * a StoryChange from the element's id and lets runSharedVaultStoryChange carry it out. The failure
 * route is created before any question is put, because the question and the change both use it.
 * Unsharing is the one change built in this file, as its engine call depends on the kind of
 * element and on whether the vault is Pro or personal.
 */
#include "business_logic/stories/shared_vault/shared_credential/SharedCredentialStories.h"

#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"

#include <exception>
#include <utility>

using namespace sharedvaultstory;

namespace {

// The same refusal as the personal engine's when a member who does not own a
// shared vault unshares it.
const QString kUnshareOwnerOnly = QStringLiteral("You must be owner to revoke recipients from a vault.");

// Chosen while the element's state is at hand and then carried by value into the change, which
// knows the element only by its ids.
enum class UnsharedKind { internetAccount, secureCode, connectorAccount, folder };

// The kind of an element that can be unshared; UnexpectedCredentialKindException otherwise.
UnsharedKind unsharedKindOf(const CredentialElementState& credential) {
    // The casts take pointers, so a mismatch gives null and the next kind is tried. A secure code,
    // for example, fails the first test and matches the second. A new kind that can be unshared
    // needs a line here and a case in both switches of credentialUnsharing.
    if (dynamic_cast<const InternetAccountState*>(&credential)) return UnsharedKind::internetAccount;
    if (dynamic_cast<const SecureCodeState*>(&credential)) return UnsharedKind::secureCode;
    if (dynamic_cast<const ConnectorAccountState*>(&credential)) return UnsharedKind::connectorAccount;
    if (dynamic_cast<const FolderState*>(&credential)) return UnsharedKind::folder;
    throw UnexpectedCredentialKindException();
}

// Builds the change without running it: the closure keeps its own copies of the ids and picks the
// engine once it is given the engines. Its return type is deduced, so the Pro and personal calls
// must all return the same type.
StoryChange credentialUnsharing(UnsharedKind kind, QString id, QString parentID) {
    return [kind, id = std::move(id), parentID = std::move(parentID)](const StoryEngines& engines) {
        if (engines.pro) {
            // Comes before the switch so that the check on the element's shared vault precedes
            // whichever unshare call is chosen.
            requireProSharedVaultOf(*engines.pro, id);
            switch (kind) {
            case UnsharedKind::internetAccount: return engines.pro->unshareSharedInternetAccount(id, parentID);
            case UnsharedKind::secureCode: return engines.pro->unshareSharedSecureCode(id, parentID);
            case UnsharedKind::connectorAccount: return engines.pro->unshareSharedConnectorAccount(id, parentID);
            // Folders leave the switch for the return below it, which gives the function a result
            // on every path.
            case UnsharedKind::folder: break;
            }
            return engines.pro->unshareFolder(id, parentID);
        }
        // Without a Pro engine the personal one is dereferenced directly, so the engines passed in
        // must hold one of the two.
        requirePersoSharedVaultOf(*engines.perso, id);
        switch (kind) {
        case UnsharedKind::internetAccount: return engines.perso->unshareSharedInternetAccount(id, parentID);
        case UnsharedKind::secureCode: return engines.perso->unshareSharedSecureCode(id, parentID);
        case UnsharedKind::connectorAccount: return engines.perso->unshareSharedConnectorAccount(id, parentID);
        case UnsharedKind::folder: break;
        }
        return engines.perso->unshareFolder(id, parentID);
    };
}

}  // namespace

QCoro::Task<> SharedCredentialStories::storyMoveSharedCredential(CredentialElementStatePtr credential,
                                                                 AskTargetFolder askTargetFolder, OnSuccess onSuccess,
                                                                 OnSuccess onError) {
    // onError is moved into the route here and must not be used afterwards. The folder question
    // gets the route first, and only the final call may move it away.
    StoryFailureRoute failure = plainError(QStringLiteral("storyMoveSharedCredential"), std::move(onError));
    auto asking = targetFolderOrEnd(std::move(askTargetFolder), failure);
    const std::shared_ptr<const FolderForDisplay> target = co_await std::move(asking);
    // No target means no move: the story stops before its log line, which needs the folder's name,
    // and onSuccess is not called.
    if (!target) co_return;
    addLog(QStringLiteral("storyMoveSharedCredential: credential=") + credential->name() +
           QStringLiteral(", targetFolder=") + target->name());
    auto running = runSharedVaultStoryChange(placeSharedVaultOf(credential->id(), target->id()), std::move(onSuccess),
                                             std::move(failure));
    co_await std::move(running);
}

QCoro::Task<> SharedCredentialStories::storyLeaveSharedCredential(CredentialElementStatePtr credential,
                                                                  OnSuccess onSuccess, OnSuccess onError) {
    // Nothing is asked of the user here, so a screen that wants a confirmation must get it before
    // starting this story.
    addLog(QStringLiteral("storyLeaveSharedCredential: credential=") + credential->name() +
           QStringLiteral(", credentialId=") + credential->id());
    auto running = runSharedVaultStoryChange(leaveSharedVaultOf(credential->id()), std::move(onSuccess),
                                             plainError(QStringLiteral("storyLeaveSharedCredential"), std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> SharedCredentialStories::storyDeleteSharedCredential(CredentialElementStatePtr credential,
                                                                   OnSuccess onTotpInside,
                                                                   AskConfirmation askConfirmation,
                                                                   OnSuccess onSuccess, OnTypedError onError,
                                                                   OnSuccess onUnexpectedError) {
    StoryFailureRoute failure = typedOrUnexpected(QStringLiteral("storyDeleteSharedCredential"), std::move(onError),
                                                  std::move(onUnexpectedError));
    const auto* account = dynamic_cast<const InternetAccountState*>(credential.get());
    // An internet account that still holds a TOTP is never deleted by this story. It calls
    // onTotpInside and stops, with no question, no log line and neither success nor error
    // callback. For other kinds the cast gives null and the story goes on to the confirmation.
    if (account && account->totp()) {
        if (onTotpInside) onTotpInside();
        co_return;
    }
    auto answering = answerOrEnd<bool>([&] { return askConfirmation(); }, failure);
    // A missing answer counts as a no: an empty result becomes false and ends the story, and only
    // an explicit true leads to the deletion.
    if (!(co_await std::move(answering)).value_or(false)) co_return;
    addLog(QStringLiteral("storyDeleteSharedCredential: credential=") + credential->name() +
           QStringLiteral(", credentialId=") + credential->id());
    auto running = runSharedVaultStoryChange(deleteSharedVaultOf(credential->id()), std::move(onSuccess),
                                             std::move(failure));
    co_await std::move(running);
}

QCoro::Task<> SharedCredentialStories::storyUnshareCredential(CredentialElementStatePtr credential,
                                                              AskConfirmation askConfirmation, OnSuccess onSuccess,
                                                              OnTypedError onError, OnSuccess onUnexpectedError) {
    StoryFailureRoute failure = typedOrUnexpected(QStringLiteral("storyUnshareCredential"), std::move(onError),
                                                  std::move(onUnexpectedError));
    // A starting value only. The callable below sets the real kind before it asks, and the kind is
    // read only after a yes.
    UnsharedKind kind = UnsharedKind::folder;
    auto answering = answerOrEnd<bool>(
        [&] {
            // Both checks sit inside the callable so that their exceptions arise where answerOrEnd
            // has the failure route, and before the question: the user is not asked to confirm
            // something that would then be refused.
            kind = unsharedKindOf(*credential);
            const std::optional<CurrentVault> vault = currentVault().value();
            // Any level but OwnerAccess is refused in a Pro vault. In a personal vault, or with no
            // current vault, this test is skipped and the question is asked.
            if (vault && vault->isPro && useAccessLevel(credential->id()) != OwnerAccess) {
                throw NotSharedVaultOwnerException(kUnshareOwnerOnly);
            }
            return askConfirmation();
        },
        failure);
    if (!(co_await std::move(answering)).value_or(false)) co_return;
    addLog(QStringLiteral("storyUnshareCredential: credential=") + credential->name() +
           QStringLiteral(", credentialId=") + credential->id());
    // The parent id goes along because the engines' unshare calls take it beside the element's own
    // id.
    auto running = runSharedVaultStoryChange(credentialUnsharing(kind, credential->id(), credential->parentID()),
                                             std::move(onSuccess), std::move(failure));
    co_await std::move(running);
}
