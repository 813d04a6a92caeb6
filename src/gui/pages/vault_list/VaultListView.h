#pragma once

// The rows of the vault list screen.
//
// VaultListView follows vaultListOrchestrator(): no vault gives the welcome
// text (elementSubTitle, centred, 24 on each side); otherwise one VaultTile
// per description, in the list's order (personal vaults first). A row's press
// starts the unlock road of its vault (onSelectVault(description, false)),
// at most one road per row at a time: a press while the row's road runs is
// ignored. The press returns at once; the road is awaited in the background.
// A freshly set-up Pro vault (UseInitialProVault) is opened after the current
// frame with the biometry suggestion on.
//
// VaultTile: a raised row at most 500 x 65 (#EDEEF5, radius 8): the vault
// kind's small badge, 24, the vault name in bold 16 #111111, or for a Pro vault
// the bank name in bold above the e-mail, each cut with an ellipsis; then a
// "more" button whose menu holds one entry, a red delete glyph and "Delete"
// in #E53E3E, 48 high. The row takes the keyboard focus (named after the
// vault's display name): Enter or Space presses it, the Menu key or
// Shift+F10 opens its menu. Names come from the user, other users and
// servers: plain text.

#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class ActionMenu;
class Navigator;
class QLabel;
class QPushButton;
class QVBoxLayout;
class UseInitialProVault;

enum class VaultMenuAction { deleteVault };

class VaultTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 500;
    static constexpr int kMaxHeight = 65;
    static constexpr int kMenuEntryHeight = 48;

    VaultTile(VaultPublicDescription description, std::function<void()> onPressed, std::function<void()> onDelete,
              QWidget* parent = nullptr);

    const VaultPublicDescription& description() const { return m_description; }
    // The name, or the bank name of a Pro vault.
    QLabel* titleLabel() const { return m_title; }
    // The e-mail of a Pro vault; nullptr for a personal vault.
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* kindBadge() const { return m_badge; }
    QPushButton* menuButton() const { return m_menuButton; }
    ActionMenu* menu() const { return m_menu; }
    void openMenu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    VaultPublicDescription m_description;
    std::function<void()> m_onPressed;
    std::function<void()> m_onDelete;
    QWidget* m_badge = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_menuButton = nullptr;
    ActionMenu* m_menu = nullptr;
    bool m_pressed = false;
};

class VaultListView : public QWidget {
    Q_OBJECT

public:
    // The space on each side of a row, and above and below it.
    static constexpr int kRowSideMargin = 60;
    static constexpr int kRowVerticalMargin = 10;

    explicit VaultListView(QWidget* parent = nullptr);

    // Runs the unlock road of the vault; once unlocked, pushes VaultScreen
    // (shouldPromptPasswordSetup false) if the navigator is still there.
    // Completes when the road has ended.
    QCoro::Task<> onSelectVault(VaultPublicDescription description, bool shouldSuggestBiometry);

    QLabel* welcomeLabel() const { return m_welcome; }
    const std::vector<VaultTile*>& tiles() const { return m_tiles; }
    // Whether the road of that vault is running.
    bool isRoadRunning(int64_t vaultIndex) const { return m_runningRoads.count(vaultIndex) > 0; }

private:
    void rebuild();
    void pressVault(const VaultPublicDescription& description, bool shouldSuggestBiometry);
    // Awaits a road, then frees its row (when the view is still there).
    static QCoro::Task<> awaitRoad(QPointer<VaultListView> view, QCoro::Task<> road, int64_t vaultIndex);

    QVBoxLayout* m_column;
    QLabel* m_welcome;
    std::vector<VaultTile*> m_tiles;
    std::set<int64_t> m_runningRoads;
    Subscription m_listSubscription;
    UseInitialProVault* m_initialProVault;
};

// The rows' delete callback: storyDeleteLockedVault with the confirmation of
// each kind (opened on navigator; none when it has gone) and the result
// toasts. A refused confirmation shows nothing.
QCoro::Task<> onDeleteVaultPressed(Navigator* navigator, VaultPublicDescription description);
