/*
 * Answers what a row's menu needs to know about an element and passes its actions on to the
 * credential, folder and shared-vault stories. The level, the sharing check and the vault kind are
 * read afresh at each call, while the recipient count is a live value that its holder keeps up to
 * date by holding it. The story methods are plain functions, not coroutines: they move their
 * arguments on and return the story's own task. The forwarder has no fields, so the menus share no
 * state through it.
 */
#include "gui/services/CredentialMenuStories.h"

#include "business_logic/business_state/pro_shared_vault/RecipientHooks.h"
#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/stories/items/FolderPickerHooks.h"
#include "business_logic/stories/items/FolderStories.h"
#include "business_logic/stories/shared_vault/shared_credential/SharedCredentialStories.h"
#include "business_logic/stories/shared_vault/shared_folder/SharedFolderStories.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"

namespace {

// The count follows the hook's changes for as long as the value is held.
class WatchedRecipientCount final : public CredentialMenuStories::RecipientCount {
public:
    // The base is built before m_hook, so it cannot start from the hook's count: it starts as
    // nullopt and takes the count in the body, before any caller holds the value.
    explicit WatchedRecipientCount(const QString& elementId)
        : CredentialMenuStories::RecipientCount(std::nullopt, QStringLiteral("recipientCount")), m_hook(elementId) {
        setValue(m_hook.count());
        // With m_hook as context, the connection ends when the hook is destroyed. Members go
        // before the base class, so the captured this is not used to call setValue on a destroyed
        // base.
        QObject::connect(&m_hook, &UseSharedVaultRecipientCount::changed, &m_hook, [this] { setValue(m_hook.count()); });
    }

private:
    UseSharedVaultRecipientCount m_hook;
};

class CredentialMenuStoriesForwarder final : public CredentialMenuStories {
public:
    // A reading at the time of the call; a menu that stays open does not see later changes through
    // it.
    AccessLevel accessLevel(const QString& elementId) override { return useAccessLevel(elementId); }

    bool canShareFolder(const FolderPtr& folder) override {
        // A null folder answers false before it is dereferenced. The :: is needed to reach the
        // free function, as the plain name would find this method. The raw pointer from get() is
        // used within this one expression, so a temporary returned by value() still lives during
        // the call.
        return folder && ::canShareFolder(*folder, filteredCredentials().value().get());
    }

    bool isProVault() override {
        // Copied into a local, so the test for a vault and the read of isPro see the same value.
        const std::optional<CurrentVault> vault = currentVault().value();
        return vault && vault->isPro;
    }

    std::shared_ptr<RecipientCount> watchRecipientCount(const QString& elementId) override {
        // Each call builds its own hook, so two rows watching one element hold separate values.
        // Releasing the last pointer destroys the hook and ends the watching.
        return std::make_shared<WatchedRecipientCount>(elementId);
    }

    // No frame here keeps the parameters alive after the return, so the story must own what it
    // needs past its first suspension. The same holds for the story methods below.
    QCoro::Task<> storyMoveCredential(CredentialElementStatePtr credential, AskTargetFolder pickTargetFolder, OnSuccess onNoWriteAccess, OnSuccess onSuccess, OnSuccess onError, OnTypedError onMoveUnfinished) override {
        return CredentialStories::storyMoveCredential(std::move(credential), std::move(pickTargetFolder), std::move(onNoWriteAccess), std::move(onSuccess), std::move(onError), std::move(onMoveUnfinished));
    }

    QCoro::Task<> storyShareCredential(CredentialElementStatePtr credential, AskConfirmation askConfirmation, AskMyName askMyName, OnSuccess onSuccess, OnSuccess onError) override {
        return CredentialStories::storyShareCredential(std::move(credential), std::move(askConfirmation), std::move(askMyName), std::move(onSuccess), std::move(onError));
    }

    QCoro::Task<> storyDeleteCredential(CredentialElementStatePtr credential, DeletionCallbacks callbacks) override {
        return CredentialStories::storyDeleteCredential(std::move(credential), std::move(callbacks));
    }

    QCoro::Task<> storyRenameFolder(FolderPtr folder, QString newName, OnSuccess onSuccess, OnSuccess onError) override {
        return FolderStories::storyRenameFolder(std::move(folder), std::move(newName), std::move(onSuccess), std::move(onError));
    }

    // Four callbacks in a row have the type OnSuccess, so swapping two of them still compiles;
    // check their order against the story by hand.
    QCoro::Task<> storyMoveFolder(FolderPtr folder, AskTargetFolder pickTargetFolder, OnSuccess onNoWriteAccess, OnSuccess onCannotLeaveSharedVault, OnSuccess onSuccess, OnSuccess onError, OnTypedError onMoveUnfinished) override {
        return FolderStories::storyMoveFolder(std::move(folder), std::move(pickTargetFolder), std::move(onNoWriteAccess), std::move(onCannotLeaveSharedVault), std::move(onSuccess), std::move(onError), std::move(onMoveUnfinished));
    }

    QCoro::Task<> storyShareFolder(FolderPtr folder, AskConfirmation askConfirmation, AskMyName askMyName, OnSuccess onSuccess, OnTypedError onUserError, OnSuccess onError) override {
        return FolderStories::storyShareFolder(std::move(folder), std::move(askConfirmation), std::move(askMyName), std::move(onSuccess), std::move(onUserError), std::move(onError));
    }

    QCoro::Task<> storyDeleteFolder(FolderPtr folder, OnSuccess onTotpForbidden, AskConfirmation askConfirmation, OnSuccess onSuccess, OnSuccess onError) override {
        return FolderStories::storyDeleteFolder(std::move(folder), std::move(onTotpForbidden), std::move(askConfirmation), std::move(onSuccess), std::move(onError));
    }

    // Takes neither onNoWriteAccess nor onMoveUnfinished, unlike storyMoveCredential: the caller
    // has just onSuccess and onError.
    QCoro::Task<> storyMoveSharedCredential(CredentialElementStatePtr credential, AskTargetFolder askTargetFolder, OnSuccess onSuccess, OnSuccess onError) override {
        return SharedCredentialStories::storyMoveSharedCredential(std::move(credential), std::move(askTargetFolder), std::move(onSuccess), std::move(onError));
    }

    // Here onError is the typed callback and onUnexpectedError the plain one; in storyShareFolder
    // the typed one is onUserError and onError is plain.
    QCoro::Task<> storyUnshareCredential(CredentialElementStatePtr credential, AskConfirmation askConfirmation, OnSuccess onSuccess, OnTypedError onError, OnSuccess onUnexpectedError) override {
        return SharedCredentialStories::storyUnshareCredential(std::move(credential), std::move(askConfirmation), std::move(onSuccess), std::move(onError), std::move(onUnexpectedError));
    }

    QCoro::Task<> storyLeaveSharedCredential(CredentialElementStatePtr credential, OnSuccess onSuccess, OnSuccess onError) override {
        return SharedCredentialStories::storyLeaveSharedCredential(std::move(credential), std::move(onSuccess), std::move(onError));
    }

    QCoro::Task<> storyDeleteSharedCredential(CredentialElementStatePtr credential, OnSuccess onTotpInside, AskConfirmation askConfirmation, OnSuccess onSuccess, OnTypedError onError, OnSuccess onUnexpectedError) override {
        return SharedCredentialStories::storyDeleteSharedCredential(std::move(credential), std::move(onTotpInside), std::move(askConfirmation), std::move(onSuccess), std::move(onError), std::move(onUnexpectedError));
    }

    QCoro::Task<> storyRenameSharedVault(QString folderId, QString newName, OnSuccess onSuccess, OnSuccess onError) override {
        return SharedFolderStories::storyRenameSharedVault(std::move(folderId), std::move(newName), std::move(onSuccess), std::move(onError));
    }

    // The id and the name are both QString, so the compiler does not notice them swapped; the id
    // comes first.
    QCoro::Task<> storyMoveSharedVault(QString folderId, QString folderName, AskTargetFolder askTargetFolder, OnSuccess onSuccess, OnSuccess onError) override {
        return SharedFolderStories::storyMoveSharedVault(std::move(folderId), std::move(folderName), std::move(askTargetFolder), std::move(onSuccess), std::move(onError));
    }

    QCoro::Task<> storyLeaveSharedVault(QString folderId, QString folderName, OnSuccess onSuccess, OnSuccess onError) override {
        return SharedFolderStories::storyLeaveSharedVault(std::move(folderId), std::move(folderName), std::move(onSuccess), std::move(onError));
    }

    QCoro::Task<> storyDeleteSharedFolder(QString folderId, OnSuccess onTotpInside, AskConfirmation askConfirmation, OnSuccess onSuccess, OnTypedError onError, OnSuccess onUnexpectedError) override {
        return SharedFolderStories::storyDeleteSharedFolder(std::move(folderId), std::move(onTotpInside), std::move(askConfirmation), std::move(onSuccess), std::move(onError), std::move(onUnexpectedError));
    }
};

}  // namespace

std::shared_ptr<CredentialMenuStories> CredentialMenuStories::makeProduction() {
    return std::make_shared<CredentialMenuStoriesForwarder>();
}
