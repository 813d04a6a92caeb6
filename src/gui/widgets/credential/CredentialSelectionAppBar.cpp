/*
 * Shows the bar of selection mode: how many elements are selected, and buttons to leave the mode,
 * select or unselect everything, move and delete. The application-wide selection is the only
 * state: buttons change it or start a story, and a subscription brings its changes back to
 * refresh, which rewrites the title and gives or takes away button handlers. Moving and deleting
 * run as coroutines that hand the stories callbacks for the questions to ask and the results to
 * report. The bar may be gone before a callback runs, so those that need it hold a QPointer.
 */
#include "gui/widgets/credential/CredentialSelectionAppBar.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/services/folder_tree/FolderTree.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/services/CredentialSelectionStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/credential/FolderPicker.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>

#include <utility>

namespace {

const QColor kBarIcon{0x32, 0x32, 0x32};

// Without a navigator no question can be shown, and the answer is false, the same as a refusal, so
// nothing is deleted unasked.
QCoro::Task<bool> askDeletion(int64_t count) {
    Navigator* navigator = Navigator::current();
    if (!navigator) co_return false;
    QCoro::Task<bool> dialog = showDeletionConfirmationDialog(*navigator, CredentialSelectionAppBar::deletionQuestionFor(count));
    co_return co_await std::move(dialog);
}

// The parameters are taken by value because a coroutine keeps its own copies while suspended,
// whereas references could dangle. If the bar has gone, the picker opens on the current navigator
// instead; with no navigator at all the result is a null folder.
QCoro::Task<std::shared_ptr<const FolderForDisplay>> pickFolderFor(QPointer<QWidget> from,
                                                                  std::vector<CredentialElementStatePtr> selection) {
    Navigator* navigator = from ? Route::navigatorOf(from) : Navigator::current();
    if (!navigator) co_return std::shared_ptr<const FolderForDisplay>();
    QCoro::Task<std::shared_ptr<const FolderForDisplay>> picker = showFolderPicker(*navigator, std::move(selection));
    co_return co_await std::move(picker);
}

// The same rule as for the menus' selecting entries: owner or editor, and no other level.
bool mayEdit(AccessLevel level) {
    return level.kind() == AccessLevel::Kind::Owner || level.kind() == AccessLevel::Kind::Editor;
}

}  // namespace

CredentialSelectionAppBar::CredentialSelectionAppBar(QWidget* parent)
    : Route(QStringLiteral("CredentialSelectionAppBar"), Kind::page, parent) {
    setProperty("appBar", true);
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);

    // Wired once and left alone by refresh, so that the user can leave the mode even with nothing
    // selected.
    m_close = new IconButton([] { selectedCredentials().reset(); });
    m_close->setIconOnly(Icons::icon(u"close", kBarIcon), tr("Exit selection mode"));
    m_close->setObjectName(QStringLiteral("exitSelection"));
    row->addWidget(m_close);
    row->addSpacing(8);

    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    m_title->setProperty("appBarTitle", true);
    m_title->setObjectName(QStringLiteral("selectionTitle"));
    row->addWidget(m_title, 1);

    const auto iconButton = [&](const char* glyph, const QString& name, const char* objectName) {
        // Starts with an empty handler; except for "Select all", refresh supplies one once
        // something is selected.
        auto* button = new IconButton(std::function<void()>());
        button->setIconOnly(Icons::icon(QString::fromLatin1(glyph), kBarIcon), name);
        button->setObjectName(QString::fromLatin1(objectName));
        return button;
    };
    m_unselectAll = iconButton("deselect", tr("Unselect all"), "unselectAll");
    m_selectAll = iconButton("select_all", tr("Select all"), "selectAll");
    // Stays wired whatever the count, since selecting everything makes sense from an empty
    // selection too.
    m_selectAll->setOnPressed([this] { selectAll(); });
    m_move = iconButton("drive_file_move", tr("Move to folder"), "moveSelected");
    m_delete = iconButton("delete", tr("Delete selected items"), "deleteSelected");
    row->addWidget(m_unselectAll);
    row->addWidget(m_selectAll);
    row->addSpacing(16);
    row->addWidget(m_move);
    row->addWidget(m_delete);

    // Comes after the label and buttons are created, because refresh uses them without a null
    // test. The callback captures this, so the subscription is held as a member of the bar.
    m_subscription = selectedCredentials().valueNotifier.subscribe(
        [this](const CredentialSelection& selection) { refresh(selection); });
    // Shows the selection that already exists; otherwise move and delete could stay without
    // handlers until the next change.
    refresh(selectedCredentials().valueNotifier.value());
}

QString CredentialSelectionAppBar::titleFor(int64_t count) { return tr("%1 selected").arg(count); }

QString CredentialSelectionAppBar::deletionQuestionFor(int64_t count) {
    // One element has its own sentence: 1 gives "Delete this item?", 3 gives "Delete these 3
    // items?".
    if (count == 1) return tr("Delete this item?");
    return tr("Delete these %1 items?").arg(count);
}

// Sets the handlers anew at each change. With a count of 0 the three buttons that act on the
// selection get an empty function, from 1 on a real one.
void CredentialSelectionAppBar::refresh(const CredentialSelection& selection) {
    const int64_t count = nbSelected(selection);
    m_title->setText(titleFor(count));
    const bool some = count >= 1;
    m_unselectAll->setOnPressed(some ? std::function<void()>([] { selectedCredentials().unselectAll(); })
                                     : std::function<void()>());
    // A button handler cannot wait for a coroutine, so the task goes to fireAndForget with a name
    // that identifies it.
    m_move->setOnPressed(some ? std::function<void()>([this] {
        fireAndForget(moveSelected(), QStringLiteral("CredentialSelectionAppBar.moveSelected"));
    })
                              : std::function<void()>());
    m_delete->setOnPressed(some ? std::function<void()>([this] {
        fireAndForget(deleteSelected(), QStringLiteral("CredentialSelectionAppBar.deleteSelected"));
    })
                                : std::function<void()>());
}

// Takes the elements from the filtered tree, so what the current filter hides is not selected.
// Without a tree the selection stays as it is.
void CredentialSelectionAppBar::selectAll() {
    const FolderTreePtr& tree = filteredCredentials().value();
    if (!tree) return;
    CredentialSelectionStories& stories = storyInterface<CredentialSelectionStories>();
    // One level per shared vault: every element of a vault shares its vault's level.
    QHash<QString, bool> editableVaults;
    std::vector<CredentialElementStatePtr> elements = tree->allElementsWhere([&](const CredentialElementState& element) {
        // An element outside any vault, or alone in its own, needs no level check: the menu of a
        // lone shared credential also offers Select at every level.
        if (!element.isShared() || element.isOneElementSharedVault()) return true;
        // The part before the first "/" identifies the vault: for "v/a" and "v/b" it is "v", so
        // the level is asked for the first and the stored answer serves the second.
        const QString prefix = element.id().section(QLatin1Char('/'), 0, 0);
        auto found = editableVaults.find(prefix);
        if (found == editableVaults.end()) found = editableVaults.insert(prefix, mayEdit(stories.accessLevel(element.id())));
        return *found;
    });
    selectedCredentials().selectAll(std::move(elements));
}

QCoro::Task<> CredentialSelectionAppBar::moveSelected() {
    // The picker may be requested after the bar was deleted; the QPointer is then null and
    // pickFolderFor falls back to the current navigator.
    QPointer<QWidget> self(this);
    CredentialSelectionStories::PickTargetFolder pick = [self](std::vector<CredentialElementStatePtr> selection) {
        return pickFolderFor(self, std::move(selection));
    };
    QCoro::Task<> story = storyInterface<CredentialSelectionStories>().storyMoveSelected(
        std::move(pick), [] { TessarynNotifications::success(tr("Items moved")); },
        [] { TessarynNotifications::error(notSavedMessageOr(tr("Cannot move selected item(s)"))); },
        // Not done at once: the message says whether it ends at the next
        // synchronisation or the elements stayed where they were.
        [](const TessarynException& error) {
            // An error without a translation of its own gets the generic message, so the toast is
            // not left empty.
            TessarynNotifications::warning(TessarynCoreExceptionTranslations::t(error).value_or(genericErrorMessage()));
        });
    // Nothing of the bar is used after this wait, which may outlast it.
    co_await std::move(story);
}

QCoro::Task<> CredentialSelectionAppBar::deleteSelected() {
    QPointer<CredentialSelectionAppBar> self(this);
    // Counted before the story starts and captured by value, so the question names the number
    // selected at that moment even if the selection changes later.
    const int64_t count = nbSelected(selectedCredentials().valueNotifier.value());
    CredentialSelectionStories::AskConfirmation ask = [count] { return askDeletion(count); };
    const auto onTotpForbidden = [self] {
        // Nothing to tell once the bar has gone (selection mode left meanwhile).
        if (!self) return;
        Navigator* navigator = Route::navigatorOf(self);
        if (!navigator) return;
        fireAndForget(showInformationDialog(*navigator,
                                            tr("You cannot delete an internet account with a TOTP key. You must "
                                               "manually remove the TOTP key before."),
                                            tr("Deletion forbidden")),
                      QStringLiteral("CredentialSelectionAppBar.deletionForbidden"));
    };
    // Single toasts replace each other: one warning for the whole deletion.
    auto warned = std::make_shared<bool>(false);
    const auto onNotAllowed = [warned] {
        // exchange returns the previous value: the first call gets false and shows the toast,
        // later ones get true and stop. The flag sits behind a shared pointer so that copies of
        // the callback share it.
        if (std::exchange(*warned, true)) return;
        TessarynNotifications::warning(tr("You are not allowed to delete some of these shared items."));
    };
    // Collects everything into one call, as separate toasts would replace each other. Two failures
    // give three entries: the success first, then an error for each.
    const auto onPartialFailure = [](const DeletionFailures& failures) {
        std::vector<std::pair<TessarynNotifications::Kind, QString>> entries;
        entries.emplace_back(TessarynNotifications::Kind::success, tr("Items deleted"));
        for (const DeletionFailure& failure : failures) {
            const QString name = failure.element ? externalDisplayText(failure.element->name()) : QString();
            const QString message = externalDisplayText(errorMessageOf(failure.error));
            // Both texts go into a single arg call, which fills the places in one pass; with
            // chained calls a name containing "%2" would itself be replaced by the message.
            entries.emplace_back(TessarynNotifications::Kind::error, tr("Cannot delete credential %1:\n%2").arg(name, message));
        }
        TessarynNotifications::several(entries);
    };
    QCoro::Task<> story = storyInterface<CredentialSelectionStories>().storyDeleteSelected(
        std::move(ask), onTotpForbidden, onNotAllowed, onPartialFailure,
        [] { TessarynNotifications::error(notSavedMessageOr(tr("Cannot delete selected item(s)"))); });
    co_await std::move(story);
}
