/*
 * Turns the control at the end of a credential or folder row into a menu, and carries out the
 * entry picked in it. makeMenu chooses the menu class from the RowControl and connects its chosen
 * signal to the run overload of the matching action enum, started through fireAndForget. Apart
 * from editing, selecting and managing accesses, an action goes to a story from menuStories(),
 * which receives its questions and toasts as callbacks built by the helpers below. The context
 * widget travels as a QPointer, because a story can still be asking questions after the row that
 * opened the menu is gone.
 */
#include "gui/widgets/credential/CredentialMenuActions.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/services/CredentialMenuStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/credential/FolderPicker.h"


namespace {

using FolderPtr = CredentialMenuActions::FolderPtr;

// Resolved again for each question instead of once per action: a destroyed context reads as null
// in the QPointer, and the question then falls back to the current navigator. The result may still
// be null, so each caller tests it.
Navigator* menuNavigatorFor(const QPointer<QWidget>& context) {
    return context ? Route::navigatorOf(context) : Navigator::current();
}

CredentialMenuStories& menuStories() { return storyInterface<CredentialMenuStories>(); }

// A null element answers false, since dynamic_cast of a null pointer gives null.
bool menuIsSecureCode(const CredentialElementStatePtr& element) {
    return dynamic_cast<const SecureCodeState*>(element.get()) != nullptr;
}

// A story's typed failure: the given prefix and its translated message
// ("An error occurred." when it has none).
QString menuPrefixedError(const QString& prefix, const TessarynException& error) {
    // The prefix stays in front of the generic message too, so an error without a translation
    // still names the operation that failed.
    return prefix + TessarynCoreExceptionTranslations::t(error).value_or(genericErrorMessage());
}

// --- The questions. Each answers false or none when no navigator is left. ---

QCoro::Task<bool> menuAskConfirmation(QPointer<QWidget> context, ConfirmationDialog::Options options) {
    // The parameters are taken by value because a coroutine keeps its own copies of them while
    // suspended; reference parameters could dangle once the caller's temporaries are gone.
    Navigator* navigator = menuNavigatorFor(context);
    if (!navigator) co_return false;
    QCoro::Task<bool> dialog = showConfirmationDialog(*navigator, std::move(options));
    co_return co_await std::move(dialog);
}

// Cancel and OK (OK red when destructive).
ConfirmationDialog::Options menuCancelOk(QString message, std::optional<QString> title = std::nullopt,
                                     bool destructive = false) {
    // Callers may adjust the result before showing it: leaving a shared vault keeps the red button
    // but replaces "OK" with "Leave". With the defaults there is no title and the button is not
    // marked destructive.
    ConfirmationDialog::Options options;
    options.cancelLabel = CredentialMenuActions::tr("Cancel");
    options.message = std::move(message);
    options.confirmLabel = QStringLiteral("OK");
    options.title = std::move(title);
    options.confirmIsDestructive = destructive;
    return options;
}

// A missing navigator gives the same answer as a refusal, so a deletion is never taken as
// confirmed without its dialog having been shown.
QCoro::Task<bool> menuAskDeletion(QPointer<QWidget> context, QString message, std::optional<QString> title) {
    Navigator* navigator = menuNavigatorFor(context);
    if (!navigator) co_return false;
    QCoro::Task<bool> dialog = showDeletionConfirmationDialog(*navigator, std::move(message), std::move(title));
    co_return co_await std::move(dialog);
}

// None is distinct from an empty text: menuRenameFolder stops on none but compares a text with the
// current name.
QCoro::Task<std::optional<QString>> menuAskText(QPointer<QWidget> context, QString title, QString initialValue) {
    Navigator* navigator = menuNavigatorFor(context);
    if (!navigator) co_return std::nullopt;
    QCoro::Task<std::optional<QString>> dialog = showTextEditionDialog(*navigator, std::move(title), std::move(initialValue));
    co_return co_await std::move(dialog);
}

// Without a navigator the message is dropped silently; there is no answer through which the caller
// could learn of it.
QCoro::Task<> menuInform(QPointer<QWidget> context, QString message, QString title) {
    Navigator* navigator = menuNavigatorFor(context);
    if (!navigator) co_return;
    QCoro::Task<> dialog = showInformationDialog(*navigator, std::move(message), std::move(title));
    co_await std::move(dialog);
}

// Gives a null folder when no navigator is left, so whoever awaits it must test the pointer before
// use.
QCoro::Task<std::shared_ptr<const FolderForDisplay>> menuPickFolder(QPointer<QWidget> context,
                                                                CredentialElementStatePtr element) {
    Navigator* navigator = menuNavigatorFor(context);
    if (!navigator) co_return FolderForDisplayPtr{};
    QCoro::Task<FolderForDisplayPtr> picker = showFolderPicker(*navigator, {std::move(element)});
    co_return co_await std::move(picker);
}

// Nothing opens here: the picker appears when the story calls the returned function. That lambda
// is deliberately a plain function returning a task, not a coroutine itself. Its captures are
// copied into the parameters of menuPickFolder, so the wait does not depend on the lambda staying
// alive; a coroutine lambda would read its captures from a closure that may already be destroyed.
// The other question lambdas follow the same pattern.
story::AskTargetFolder menuFolderPicker(QPointer<QWidget> context, CredentialElementStatePtr element) {
    return [context, element] { return menuPickFolder(context, element); };
}

// The refusal of a deletion that would take a one-time-password key with it.
story::OnSuccess menuTotpRefusal(QPointer<QWidget> context, bool folder) {
    // The story expects a plain callback that returns nothing, so the dialog cannot be awaited
    // here and is started on its own. The folder flag only chooses the sentence: the folder
    // deletions pass true and the credential deletions pass false.
    return [context, folder] {
        const QString message =
            folder ? CredentialMenuActions::tr("This folder contains an internet account with a TOTP key, which you cannot delete. "
                                 "You must manually remove the TOTP key before.")
                   : CredentialMenuActions::tr("You cannot delete an internet account with a TOTP key. You must manually remove the "
                                 "TOTP key before.");
        fireAndForget(menuInform(context, message, CredentialMenuActions::tr("Deletion forbidden")),
                      QStringLiteral("CredentialMenuActions.totpRefusal"));
    };
}

// The text is already translated when the toast is built, before the story starts; only the
// display waits for the callback.
std::function<void()> menuToast(void (*show)(const QString&), QString text) {
    return [show, text = std::move(text)] { show(text); };
}

// A change's failure: its words, or, for a change the machine refused to
// write, why it could not be saved (the system's reason).
std::function<void()> menuErrorToast(QString text) {
    // notSavedMessageOr has to be called inside the lambda, when the failure is reported. Called
    // while the toast is being built, it would run before the change had even been tried.
    return [text = std::move(text)] { TessarynNotifications::error(notSavedMessageOr(text)); };
}

// A move between vaults not done at once: its message says whether it ends at
// the next synchronisation or the element stayed where it was.
CredentialMenuStories::OnTypedError menuMoveUnfinished() {
    // Shown as a warning and not as an error, because the move may still complete. It stands
    // beside the ordinary error toast in the two moves that take it, and does not replace it.
    return [](const TessarynException& error) {
        TessarynNotifications::warning(TessarynCoreExceptionTranslations::t(error).value_or(genericErrorMessage()));
    };
}

// --- Shared steps of several menus. ---

void menuEdit(const QPointer<QWidget>& context, const CredentialElementStatePtr& element) {
    // An element of none of the three kinds, such as a folder, leaves screen null and nothing is
    // pushed. The secure code and internet account screens get only the identifier, while the
    // connector account screen gets the state object itself.
    Navigator* navigator = menuNavigatorFor(context);
    if (!navigator || !element) return;
    Route* screen = nullptr;
    if (menuIsSecureCode(element)) {
        screen = ScreenFactory::create(ScreenNames::SecureCodeEditionScreen,
                                       ScreenArguments().set(QStringLiteral("id"), element->id()));
    } else if (dynamic_cast<const InternetAccountState*>(element.get())) {
        screen = ScreenFactory::create(ScreenNames::InternetAccountEditionScreen,
                                       ScreenArguments().set(QStringLiteral("id"), element->id()));
    } else if (auto account = std::dynamic_pointer_cast<const ConnectorAccountState>(element)) {
        // The cast keeps shared ownership because the pointer is handed to the screen as an
        // argument; the two tests above need only the type.
        screen = ScreenFactory::create(ScreenNames::EditConnectorAccountScreen,
                                       ScreenArguments().set(QStringLiteral("account"), ConnectorAccountStatePtr(account)));
    }
    // The push stands once made; nothing waits for the screen's answer.
    if (screen) navigator->push(screen);
}

// Changes only the shared selection state; no row or widget is touched from here.
void menuSelect(const CredentialElementStatePtr& element, bool selected) {
    if (selected) selectedCredentials().select(element);
    else selectedCredentials().unselect(element);
}

// Goes through Navigator::current() even when the menu's context is still alive, unlike menuEdit,
// which prefers the context's navigator. Both screens take the same id and name, so only the kind
// of vault decides between them.
void menuManageAccesses(const QString& id, const QString& name) {
    Navigator* root = Navigator::current();
    if (!root) return;
    const ScreenName screen = menuStories().isProVault() ? ScreenNames::ProSharedVaultInfosScreen
                                                         : ScreenNames::PersoSharedVaultInfosScreen;
    root->push(ScreenFactory::create(
        screen, ScreenArguments().set(QStringLiteral("id"), id).set(QStringLiteral("name"), name)));
}

// Serves both shared credentials and shared folders, a folder being passed as a plain element, so
// a change of wording here shows in both menus.
QCoro::Task<> menuUnshare(QPointer<QWidget> context, CredentialElementStatePtr element) {
    story::AskConfirmation confirm = [context] {
        return menuAskConfirmation(context, menuCancelOk(CredentialMenuActions::tr("It will be deleted for all recipients"),
                                                 CredentialMenuActions::tr("Unshare this credential?"), true));
    };
    // Two failure callbacks: one receives a typed exception and can give its reason after the
    // prefix, the other has no exception to read and shows the generic message.
    QCoro::Task<> story = menuStories().storyUnshareCredential(
        std::move(element), std::move(confirm), menuToast(&TessarynNotifications::success, CredentialMenuActions::tr("Credential unshared")),
        [](const TessarynException& error) {
            TessarynNotifications::error(menuPrefixedError(CredentialMenuActions::tr("Cannot unshare credential: "), error));
        },
        [] { TessarynNotifications::error(genericErrorMessage()); });
    co_await std::move(story);
}

QCoro::Task<> menuRenameFolder(QPointer<QWidget> context, FolderPtr folder, bool sharedVault) {
    // The name is asked for before any story starts, so the rename stories receive a final name
    // and no question callback.
    QCoro::Task<std::optional<QString>> asking = menuAskText(context, CredentialMenuActions::tr("Folder name"), folder->name());
    const std::optional<QString> name = co_await std::move(asking);
    // An unchanged name ends here without a toast: answering "Work" for a folder named "Work"
    // starts no story. The comparison uses the same folder object whose name filled the dialog,
    // even if the folder was changed elsewhere during the wait.
    if (!name || *name == folder->name()) co_return;
    auto onSuccess = menuToast(&TessarynNotifications::success, CredentialMenuActions::tr("Folder edited"));
    auto onError = menuErrorToast(CredentialMenuActions::tr("Cannot rename this folder"));
    // A shared vault is renamed by its identifier, an ordinary folder by its object. Both branches
    // move the callbacks, which is sound because a conditional expression evaluates only one of
    // them.
    QCoro::Task<> story = sharedVault
                              ? menuStories().storyRenameSharedVault(folder->id(), *name, std::move(onSuccess), std::move(onError))
                              : menuStories().storyRenameFolder(folder, *name, std::move(onSuccess), std::move(onError));
    co_await std::move(story);
}

}  // namespace

// Asked from within the credential deletion story, through its askForceDeletion callback. It fills
// the options itself because menuCancelOk sets neither a warning message nor confirmFirst.
ConfirmationDialog::Options CredentialMenuActions::forceDeletionQuestion() {
    ConfirmationDialog::Options options;
    options.message = tr("The account deletion on the website failed.");
    options.warningMessage = tr("Do you want to force the deletion of this item in your vault anyway? Your "
                                "account will not be deleted on the website itself.");
    options.confirmLabel = tr("Force deletion");
    options.cancelLabel = tr("Do not delete");
    options.confirmIsDestructive = true;
    options.confirmFirst = true;
    return options;
}

// Returns null for a null element, for a row with no menu (none or checkBox), and for a folder
// control on an element that is not a folder, so the caller must test the result. folderLevel
// matters only to the ordinary folder menu.
CredentialMenuBase* CredentialMenuActions::makeMenu(QWidget* context, const CredentialElementStatePtr& element,
                                                    RowControl control, AccessLevel folderLevel) {
    if (!element) return nullptr;
    const QPointer<QWidget> guarded(context);
    const auto folder = std::dynamic_pointer_cast<const FolderForDisplay>(element);
    CredentialMenuBase* menu = nullptr;
    std::function<void(int)> act;
    switch (control) {
    case RowControl::credentialMenu:
        menu = new CredentialActionMenu(element, context);
        // The menu reports its choice as a bare int. The cast gives it back its meaning and also
        // selects the run overload, so each menu class must be paired here with its own enum: the
        // same number cast to another enum could start a different action.
        act = [guarded, element](int value) {
            fireAndForget(run(guarded, element, CredentialAction(value)), QStringLiteral("CredentialActionMenu"));
        };
        break;
    case RowControl::sharedCredentialMenu:
        menu = new SharedCredentialActionMenu(element, context);
        act = [guarded, element](int value) {
            fireAndForget(run(guarded, element, SharedCredentialAction(value)),
                          QStringLiteral("SharedCredentialActionMenu"));
        };
        break;
    case RowControl::folderMenu:
        // Checked before the menu is created, so the early return leaves no menu behind.
        if (!folder) return nullptr;
        menu = new FolderMenuButton(folder, folderLevel, context);
        act = [guarded, folder](int value) {
            fireAndForget(run(guarded, folder, FolderAction(value)), QStringLiteral("FolderMenuButton"));
        };
        break;
    case RowControl::sharedFolderMenu:
        if (!folder) return nullptr;
        menu = new SharedFolderMenuButton(folder, context);
        act = [guarded, folder](int value) {
            fireAndForget(run(guarded, folder, SharedFolderAction(value)), QStringLiteral("SharedFolderMenuButton"));
        };
        break;
    case RowControl::none:
    case RowControl::checkBox: return nullptr;
    }
    // The menu is also the receiver of the connection, so the handler is dropped with the menu. An
    // action already started goes on, because run holds its own copies of the context and the
    // element. Every case that reaches this line has set both menu and act.
    QObject::connect(menu, &CredentialMenuBase::chosen, menu, std::move(act));
    return menu;
}

// Element and context are held by value, so they last across each wait. The edit and selection
// entries finish without suspending; the others build their callbacks, start a story and await it
// to the end.
QCoro::Task<> CredentialMenuActions::run(QPointer<QWidget> context, CredentialElementStatePtr element,
                                         CredentialAction action) {
    if (!element) co_return;
    switch (action) {
    case CredentialAction::edit: menuEdit(context, element); co_return;
    case CredentialAction::select: menuSelect(element, true); co_return;
    case CredentialAction::unselect: menuSelect(element, false); co_return;
    case CredentialAction::move: {
        // The kind is read once and serves both the success and the failure text. Everything that
        // is not a secure code is called an account, connector accounts included.
        const bool code = menuIsSecureCode(element);
        QCoro::Task<> story = menuStories().storyMoveCredential(
            element, menuFolderPicker(context, element),
            menuToast(&TessarynNotifications::info, tr("You do not have write access to this shared vault")),
            menuToast(&TessarynNotifications::success, code ? tr("Secure code moved") : tr("Account moved")),
            menuErrorToast(code ? tr("Cannot move code") : tr("Cannot move account")),
            menuMoveUnfinished());
        co_await std::move(story);
        co_return;
    }
    case CredentialAction::share: {
        story::AskConfirmation confirm = [context] {
            return menuAskConfirmation(context, menuCancelOk(tr("Are you sure you want to share this credential?")));
        };
        // The story supplies the proposed name, which becomes the initial text of the dialog, and
        // receives the edited text or none.
        story::AskMyName askName = [context](QString vaultName) {
            return menuAskText(context, tr("Your name to display for this shared credential"), std::move(vaultName));
        };
        // These two toasts are English in both languages.
        QCoro::Task<> story = menuStories().storyShareCredential(
            element, std::move(confirm), std::move(askName),
            menuToast(&TessarynNotifications::success, QStringLiteral("Credential successfully shared")),
            menuErrorToast(QStringLiteral("Cannot share credential")));
        co_await std::move(story);
        co_return;
    }
    case CredentialAction::delete_: {
        // The outcomes of this deletion are gathered in a struct and named one by one, which
        // avoids mixing up callbacks of the same type. Deletion on the website can end as pending,
        // denied or cancelled, and each has its own warning apart from success and error.
        CredentialMenuStories::DeletionCallbacks callbacks;
        callbacks.onTotpForbidden = menuTotpRefusal(context, false);
        // Here the text is translated when the question is asked, since tr is called inside the
        // lambda; the toasts below are translated at once.
        callbacks.askConfirmation = [context] { return menuAskDeletion(context, tr("Delete this item?"), std::nullopt); };
        callbacks.onSuccess = menuToast(&TessarynNotifications::success, tr("Credential deleted"));
        callbacks.onError = menuErrorToast(tr("Cannot delete this credential"));
        callbacks.onDeletionPending = menuToast(
            &TessarynNotifications::warning,
            tr("The account deletion on the website is in process. This item will be deleted from your vault soon."));
        callbacks.onDeletionDenied =
            menuToast(&TessarynNotifications::warning,
                  tr("The account deletion on the website was refused. Please contact your site administrator."));
        callbacks.onDeletionCanceled =
            menuToast(&TessarynNotifications::warning,
                  tr("The account deletion on the website was cancelled. Please contact your site administrator."));
        callbacks.askForceDeletion = [context] { return menuAskConfirmation(context, forceDeletionQuestion()); };
        QCoro::Task<> story = menuStories().storyDeleteCredential(element, std::move(callbacks));
        co_await std::move(story);
        co_return;
    }
    }
}

// Follows the overload above, with the stories for shared credentials. Unsharing and deleting give
// their confirmation to the story, whereas leaving asks here first.
QCoro::Task<> CredentialMenuActions::run(QPointer<QWidget> context, CredentialElementStatePtr element,
                                         SharedCredentialAction action) {
    if (!element) co_return;
    switch (action) {
    case SharedCredentialAction::edit: menuEdit(context, element); co_return;
    case SharedCredentialAction::select: menuSelect(element, true); co_return;
    case SharedCredentialAction::unselect: menuSelect(element, false); co_return;
    case SharedCredentialAction::manageAccesses: menuManageAccesses(element->id(), element->name()); co_return;
    case SharedCredentialAction::move: {
        const bool code = menuIsSecureCode(element);
        // Takes fewer callbacks than the move of an unshared credential: there is no toast for
        // missing write access and none for an unfinished move.
        QCoro::Task<> story = menuStories().storyMoveSharedCredential(
            element, menuFolderPicker(context, element),
            menuToast(&TessarynNotifications::success, code ? tr("Secure code moved") : tr("Account moved")),
            menuErrorToast(code ? tr("Cannot move code") : tr("Cannot move account")));
        co_await std::move(story);
        co_return;
    }
    case SharedCredentialAction::unshare: {
        QCoro::Task<> unsharing = menuUnshare(context, element);
        co_await std::move(unsharing);
        co_return;
    }
    case SharedCredentialAction::leave: {
        QCoro::Task<bool> asking = menuAskConfirmation(context, menuCancelOk(tr("No longer receive this item?"), std::nullopt, true));
        // The story for leaving takes no confirmation callback, so this test is the only question
        // shown from here; without it the story would start whatever the user answered. A missing
        // navigator also counts as no.
        if (!co_await std::move(asking)) co_return;
        QCoro::Task<> story = menuStories().storyLeaveSharedCredential(
            element, menuToast(&TessarynNotifications::success, tr("You no longer receive this item")),
            menuErrorToast(tr("Cannot unsubscribe")));
        co_await std::move(story);
        co_return;
    }
    case SharedCredentialAction::delete_: {
        story::AskConfirmation confirm = [context] {
            return menuAskDeletion(context, tr("It will be deleted for all recipients"),
                               tr("Delete this shared credential?"));
        };
        // The refusal for a TOTP key and the confirmation are separate callbacks, and the story
        // decides which of them to call. A typed failure keeps its reason after the prefix instead
        // of going through menuErrorToast.
        QCoro::Task<> story = menuStories().storyDeleteSharedCredential(
            element, menuTotpRefusal(context, false), std::move(confirm),
            menuToast(&TessarynNotifications::success, tr("Shared credential successfully deleted")),
            [](const TessarynException& error) {
                TessarynNotifications::error(menuPrefixedError(tr("Cannot delete this shared credential: "), error));
            },
            [] { TessarynNotifications::error(genericErrorMessage()); });
        co_await std::move(story);
        co_return;
    }
    }
}

QCoro::Task<> CredentialMenuActions::run(QPointer<QWidget> context, FolderPtr folder, FolderAction action) {
    if (!folder) co_return;
    switch (action) {
    case FolderAction::rename: {
        // False selects the rename by folder object; the shared folder overload passes true for
        // the rename by identifier.
        QCoro::Task<> renaming = menuRenameFolder(context, folder, false);
        co_await std::move(renaming);
        co_return;
    }
    case FolderAction::move: {
        // A folder move has two distinct refusals, both shown as information: no write access to a
        // shared vault, and elements that may not leave theirs. Their order in the call matters,
        // since the two toasts have the same type and swapping them would still compile.
        QCoro::Task<> story = menuStories().storyMoveFolder(
            folder, menuFolderPicker(context, folder),
            menuToast(&TessarynNotifications::info, tr("You do not have write access to this shared vault")),
            menuToast(&TessarynNotifications::info, tr("You cannot move elements out of this shared vault")),
            menuToast(&TessarynNotifications::success, tr("Folder moved")),
            menuErrorToast(tr("Cannot move this folder")), menuMoveUnfinished());
        co_await std::move(story);
        co_return;
    }
    case FolderAction::share: {
        // The name goes through externalDisplayText before it enters the sentence. Since arg is
        // called only once, a "%1" inside the folder's own name is not replaced in turn. The text
        // is built now and copied into the lambda, so the question shows the name as it was when
        // the entry was picked.
        const QString message = tr("Share folder \"%1\"?").arg(externalDisplayText(folder->name()));
        story::AskConfirmation confirm = [context, message] { return menuAskConfirmation(context, menuCancelOk(message)); };
        story::AskMyName askName = [context](QString vaultName) {
            return menuAskText(context, tr("Your name to display in the shared folder"), std::move(vaultName));
        };
        QCoro::Task<> story = menuStories().storyShareFolder(
            folder, std::move(confirm), std::move(askName),
            menuToast(&TessarynNotifications::success, tr("Folder is now shareable")),
            [](const TessarynException& error) {
                TessarynNotifications::error(TessarynCoreExceptionTranslations::t(error).value_or(genericErrorMessage()));
            },
            [] { TessarynNotifications::error(genericErrorMessage()); });
        co_await std::move(story);
        co_return;
    }
    case FolderAction::delete_: {
        story::AskConfirmation confirm = [context] {
            return menuAskDeletion(context, tr("All the associated data will be deleted forever"), tr("Delete this folder?"));
        };
        // True makes the refusal speak of a folder that contains an account with a TOTP key, where
        // the credential menus speak of the account itself.
        QCoro::Task<> story = menuStories().storyDeleteFolder(
            folder, menuTotpRefusal(context, true), std::move(confirm),
            menuToast(&TessarynNotifications::success, tr("Folder and associated data deleted")),
            menuErrorToast(tr("Cannot delete this folder")));
        co_await std::move(story);
        co_return;
    }
    }
}

// Here the folder stands for a whole shared vault: except for unsharing, the stories receive its
// identifier, with the name or the new name where needed, and not the folder object.
QCoro::Task<> CredentialMenuActions::run(QPointer<QWidget> context, FolderPtr folder, SharedFolderAction action) {
    if (!folder) co_return;
    switch (action) {
    case SharedFolderAction::rename: {
        QCoro::Task<> renaming = menuRenameFolder(context, folder, true);
        co_await std::move(renaming);
        co_return;
    }
    case SharedFolderAction::manageAccesses: menuManageAccesses(folder->id(), folder->name()); co_return;
    case SharedFolderAction::unshare: {
        QCoro::Task<> unsharing = menuUnshare(context, folder);
        co_await std::move(unsharing);
        co_return;
    }
    case SharedFolderAction::move: {
        // The story works from the identifier and name, but the picker still needs the folder
        // object itself.
        QCoro::Task<> story = menuStories().storyMoveSharedVault(
            folder->id(), folder->name(), menuFolderPicker(context, folder),
            menuToast(&TessarynNotifications::success, tr("Folder moved")),
            menuErrorToast(tr("Cannot move this folder")));
        co_await std::move(story);
        co_return;
    }
    case SharedFolderAction::leave: {
        ConfirmationDialog::Options options = menuCancelOk(tr("You will not be able to access it anymore."),
                                                       tr("Leave this shared vault?"), true);
        // Replaces the "OK" set by menuCancelOk, and must come before options is moved into the
        // question.
        options.confirmLabel = tr("Leave");
        QCoro::Task<bool> asking = menuAskConfirmation(context, std::move(options));
        // As when leaving a shared credential, the question is settled here because the story has
        // no confirmation callback.
        if (!co_await std::move(asking)) co_return;
        QCoro::Task<> story = menuStories().storyLeaveSharedVault(
            folder->id(), folder->name(), menuToast(&TessarynNotifications::success, tr("Shared vault left")),
            menuErrorToast(tr("Cannot leave shared vault")));
        co_await std::move(story);
        co_return;
    }
    case SharedFolderAction::delete_: {
        story::AskConfirmation confirm = [context] {
            return menuAskDeletion(context, tr("This folder and all its content will be deleted for all recipients."),
                               tr("Delete this shared folder?"));
        };
        QCoro::Task<> story = menuStories().storyDeleteSharedFolder(
            folder->id(), menuTotpRefusal(context, true), std::move(confirm),
            menuToast(&TessarynNotifications::success, tr("Shared folder deleted")),
            [](const TessarynException& error) {
                TessarynNotifications::error(menuPrefixedError(tr("Cannot delete shared folder: "), error));
            },
            [] { TessarynNotifications::error(genericErrorMessage()); });
        co_await std::move(story);
        co_return;
    }
    }
}
