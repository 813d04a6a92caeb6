#pragma once

// The access screen of a shared vault of a Pro vault: its recipients fetched
// from the Pro server, in four bordered sections (owners, editors, readers,
// blind), the user's row marked with a green dot. Owners select rows (check
// boxes) and change their level or exclude them in bulk (Edit), change one
// row from its ⋮ menu, and add recipients (floating button, in a room left
// under the list so that it covers no row, which opens the
// addition screen and reloads when it answers true). Anyone but the last
// owner may leave. When the user is the only owner, the owners' rows cannot
// be selected or changed; the last owner still unselected can never be
// selected (the selection must leave one owner).
//
// The user's own row is found by e-mail, trimmed and without case. An element
// identifier whose shared vault part is not "sv" and digits, and a recipient
// list without the user, show "Unknown error" (reported as
// "RecipientList.Builder"); nothing is fetched for a bad identifier.

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "gui/app/Route.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/pages/vault/shared_vault/SharedVaultRecipientRules.h"
#include "gui/services/SharingScreenStories.h"
#include "gui/widgets/AppDialogs.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class FloatingActionButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RecipientRowList;
class RecipientRowModel;
class TessarynButton;

enum class RecipientMenuAction { exclude, makeOwner, makeEditor, makeReader, makeBlind };
enum class EditAccessLevelResult { owner, editor, reader, blind, exclude };

// One choice of the level dialog.
struct AccessLevelEditChoice {
    QString title;
    std::optional<QString> description;
    std::function<void()> onPressed;
    bool danger = false;
};

// The level dialog: "Change access level", the text naming the target, the
// four levels on light blue, the exclusion on light red; a choice is its
// answer, the close control at the title's end (as Escape) gives none.
class AccessLevelDialog : public AppDialog {
    Q_OBJECT
public:
    explicit AccessLevelDialog(int selectedCount, QWidget* parent = nullptr);
    QLabel* textLabel() const { return m_text; }
    // The five choices, in the order of EditAccessLevelResult.
    const std::vector<QPushButton*>& choices() const { return m_choices; }

private:
    QLabel* m_text;
    std::vector<QPushButton*> m_choices;
};

// Shows the level dialog; the choice, or none (its close control, Escape, closed).
QCoro::Task<std::optional<EditAccessLevelResult>> requestAccessLevelInput(Navigator& navigator, int selectedCount);

class ProSharedVaultInfosScreen : public Route {
    Q_OBJECT
public:
    ProSharedVaultInfosScreen(QString elementId, QString elementName, QWidget* parent = nullptr);
    ~ProSharedVaultInfosScreen() override;

    enum class Shown { nothing, loading, error, unknownError, list };
    Shown shown() const { return m_shown; }
    const std::optional<int64_t>& sharedVaultId() const { return m_sharedVaultId; }
    const std::optional<ProRecipientRules>& rules() const { return m_rules; }
    const QSet<int64_t>& selection() const { return m_selection; }

    QLabel* titleLabel() const { return m_title; }
    RecipientRowList* list() const { return m_list; }
    RecipientRowModel* listModel() const { return m_model; }
    TessarynButton* leaveButton() const { return m_leave; }
    TessarynButton* editButton() const { return m_edit; }
    QPushButton* retryButton() const { return m_retry; }
    FloatingActionButton* addButton() const { return m_add; }
    // The row of a recipient id, or -1.
    int rowOfRecipient(int64_t recipientId) const;

    // The handlers.
    void onToggleRecipientSelect(int64_t recipientId, bool willBeSelected);
    QCoro::Task<> onChangeRecipientAccess(AccessLevel newAccessLevel, int64_t recipientId);
    QCoro::Task<> onExcludeRecipient(int64_t recipientId);
    QCoro::Task<> onPressEditRecipients();
    QCoro::Task<> leaveSharedZone(int64_t myRecipientId);
    QCoro::Task<> onAddRecipients();

    void showMenu(int row, QPoint globalPosition);
    ActionMenu* openMenu() const { return m_menu; }

private:
    void rebuild();
    void showBody(Shown shown);
    void updateActions();
    void reload();
    QCoro::Task<> changeLevel(AccessLevel level, std::vector<int64_t> ids);
    QCoro::Task<> exclude(std::vector<int64_t> ids);

    QString m_elementName;
    std::optional<int64_t> m_sharedVaultId;
    std::unique_ptr<RecipientListHook> m_hook;
    std::vector<ProSharedVaultRecipientWithEmail> m_recipients;
    std::optional<ProRecipientRules> m_rules;
    QSet<int64_t> m_selection;
    QHash<int64_t, int> m_rowOfId;
    QHash<int64_t, size_t> m_indexOfId;
    Shown m_shown = Shown::nothing;
    QLabel* m_title = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_retry = nullptr;
    TessarynButton* m_leave = nullptr;
    TessarynButton* m_edit = nullptr;
    RecipientRowModel* m_model = nullptr;
    RecipientRowList* m_list = nullptr;
    FloatingActionButton* m_add = nullptr;
    QVBoxLayout* m_bodyColumn = nullptr;
    QPointer<ActionMenu> m_menu;
};
