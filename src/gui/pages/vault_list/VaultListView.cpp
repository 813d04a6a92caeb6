/*
 * Shows the listed vaults as pressable rows and starts the work behind a press or a deletion. The
 * view replaces its rows from the orchestrator's list at each notification, or shows the welcome
 * text when there are none. A row only reports input through its two callbacks. A press goes to
 * pressVault, which records the vault's index; onSelectVault then runs the unlock, and awaitRoad
 * drops the index when it ends. The view can vanish while these coroutines are suspended, hence
 * the copies and guarded pointers.
 */
#include "gui/pages/vault_list/VaultListView.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/business_state/vault_values/InitialProVault.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultListStories.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/SmallControls.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

const QColor kTileBackground{0xED, 0xEE, 0xF5};

// One line of outside text, cut with an ellipsis at the label's width.
ElidedLabel* elidedLine(const QString& text, const QFont& font) {
    auto* label = new ElidedLabel(externalDisplayText(text));
    label->setFont(font);
    // Ignored keeps a long text from widening the row: the layout sets the width and the label
    // cuts to it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setStyleSheet(QStringLiteral("color: #111111; background: transparent;"));
    return label;
}

QFont boldFont() { return OstrelFont::font(OstrelFont::kInter, 16, QFont::Bold); }
QFont normalFont() { return OstrelFont::font(OstrelFont::kInter, 16, QFont::Normal); }

}  // namespace

VaultTile::VaultTile(VaultPublicDescription description, std::function<void()> onPressed,
                     std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), m_description(std::move(description)), m_onPressed(std::move(onPressed)),
      m_onDelete(std::move(onDelete)) {
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the row when the pointer enters or leaves, as the hover shade in paintEvent
    // needs.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMaximumSize(kMaxWidth, kMaxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(externalDisplayText(vaultDisplayName(m_description)));
    setObjectName(QStringLiteral("vaultTile"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 4, 0);
    row->setSpacing(0);

    // Both badges share one spot, so that every row's text starts at the same place.
    const bool pro = std::holds_alternative<ProVaultPublicDescription>(m_description);
    auto* badgeSpot = new QWidget;
    auto* perso = new PersoVaultLabel(false, badgeSpot);
    auto* proBadge = new ProVaultLabel(false, badgeSpot);
    // The larger width and the larger height: badges of 60x20 and 40x24 would give 60x24, the
    // first placed 2 down.
    const QSize spot = perso->sizeHint().expandedTo(proBadge->sizeHint());
    badgeSpot->setFixedSize(spot);
    for (QWidget* badge : {static_cast<QWidget*>(perso), static_cast<QWidget*>(proBadge)}) {
        const QSize hint = badge->sizeHint();
        badge->setGeometry(0, (spot.height() - hint.height()) / 2, hint.width(), hint.height());
    }
    perso->setVisible(!pro);
    proBadge->setVisible(pro);
    m_badge = pro ? static_cast<QWidget*>(proBadge) : perso;
    row->addWidget(badgeSpot, 0, Qt::AlignVCenter);
    row->addSpacing(24);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addStretch(1);
    if (const auto* proDescription = std::get_if<ProVaultPublicDescription>(&m_description)) {
        m_title = elidedLine(proDescription->config().bankName, boldFont());
        m_subtitle = elidedLine(proDescription->email(), normalFont());
        m_subtitle->setObjectName(QStringLiteral("vaultEmail"));
        column->addWidget(m_title);
        column->addWidget(m_subtitle);
    } else {
        m_title = elidedLine(std::get<PersoVaultPublicDescription>(m_description).name, boldFont());
        column->addWidget(m_title);
    }
    m_title->setObjectName(QStringLiteral("vaultTitle"));
    column->addStretch(1);
    row->addLayout(column, 1);

    m_menuButton = new IconButton([this] { openMenu(); });
    static_cast<IconButton*>(m_menuButton)
        ->setIconOnly(Icons::icon(u"more_vert", TessarynColors::icon), tr("More options"));
    m_menuButton->setFocusPolicy(Qt::NoFocus);  // the row's Menu key opens the same menu
    row->addWidget(m_menuButton, 0, Qt::AlignVCenter);

    // The row menus' one look: a red delete glyph and "Delete" in red, 48 high.
    m_menu = new ActionMenu(this);
    QAction* remove = m_menu->addEntry({QStringLiteral("delete"), tr("Delete"), true, true, [this] {
                                            if (m_onDelete) m_onDelete();
                                        }});
    remove->setData(static_cast<int>(VaultMenuAction::deleteVault));
}

QSize VaultTile::sizeHint() const { return {kMaxWidth, kMaxHeight}; }

// Mouse, keyboard and context menu requests all end here; one made while the menu is up changes
// nothing.
void VaultTile::openMenu() {
    if (m_menu->isVisible()) return;
    m_menu->popupInWindow(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

void VaultTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // In a row 65 high the shape ends at 63.5 and its shadow, 1 lower, at 64.5, still inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5), 8, 8);
    // The raised look: a soft shadow under the row.
    painter.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 28));
    QColor background = kTileBackground;
    // Pressed wins over hovered. The factor divides the brightness: 245 becomes about 227 at 108
    // and about 236 at 104.
    if (m_pressed) background = background.darker(108);
    else if (underMouse()) background = background.darker(104);
    painter.fillPath(shape, background);
    if (TessarynThemeData::showsFocusRing(this)) TessarynThemeData::drawFocusRing(painter, QRectF(rect()), 8);
}

void VaultTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

// Only a press begun on this row and released inside it counts, so dragging off cancels. Any
// button's release clears the flag.
void VaultTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = std::exchange(m_pressed, false);
    update();
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint()) &&
        m_onPressed) {
        m_onPressed();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void VaultTile::keyPressEvent(QKeyEvent* event) {
    // Number pad Enter carries the keypad modifier, which would fail the tests for no modifier
    // below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && modifiers == Qt::NoModifier &&
        !event->isAutoRepeat()) {
        if (m_onPressed) m_onPressed();
        event->accept();
        return;
    }
    if ((key == Qt::Key_Menu && modifiers == Qt::NoModifier) || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        openMenu();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VaultTile::contextMenuEvent(QContextMenuEvent* event) {
    openMenu();
    event->accept();
}

// The welcome label must exist before the first rebuild, which sets its visibility without a null
// test.
VaultListView::VaultListView(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_welcome = new QLabel(tr("Welcome to Tessaryn, the password vault for teams and families."));
    m_welcome->setObjectName(QStringLiteral("welcomeText"));
    m_welcome->setTextFormat(Qt::PlainText);
    m_welcome->setWordWrap(true);
    m_welcome->setAlignment(Qt::AlignCenter);
    m_welcome->setFont(OstrelFont::elementSubTitle().font);
    m_welcome->setContentsMargins(24, 0, 24, 0);
    m_column->addWidget(m_welcome);

    // The list passed in is ignored: rebuild reads the current value, so the first fill and later
    // changes share one path.
    m_listSubscription = vaultListOrchestrator().subscribe([this](const VaultDescriptionList&) { rebuild(); });
    rebuild();

    m_initialProVault = new UseInitialProVault(
        [this](const ProVaultPublicDescription& description) {
            // After the current frame, so that the road starts with the vault list on screen.
            QTimer::singleShot(0, this, [this, description] { pressVault(description, true); });
        },
        this);
}

void VaultListView::rebuild() {
    // The row that had the keyboard focus keeps it when its vault is still listed.
    std::optional<int64_t> focused;
    // Read before any row is hidden, because hiding the focused widget makes Qt take the focus
    // away from it.
    for (VaultTile* tile : m_tiles) {
        if (tile->hasFocus()) focused = vaultIndexOf(tile->description());
    }
    for (VaultTile* tile : m_tiles) {
        // A row whose menu is open goes too: its vault may have gone.
        tile->parentWidget()->hide();
        // The tile goes with its holder. deleteLater waits for the event loop, so a tile whose own
        // handler led here outlives that handler; hiding takes the row off the screen meanwhile.
        tile->parentWidget()->deleteLater();
    }
    m_tiles.clear();
    const VaultDescriptionList list = vaultListOrchestrator().value();
    const bool empty = !list || list->empty();
    m_welcome->setVisible(empty);
    if (empty) return;
    for (const VaultPublicDescription& description : *list) {
        auto* holder = new QWidget;
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(kRowSideMargin, kRowVerticalMargin, kRowSideMargin, kRowVerticalMargin);
        // Both callbacks carry their own copy of the description, since they run after `list` has
        // gone.
        auto* tile = new VaultTile(
            description, [this, description] { pressVault(description, false); },
            [this, description] { fireAndForget(onDeleteVaultPressed(Route::navigatorOf(this), description), QStringLiteral("onDeleteVaultPressed")); });
        line->addWidget(tile);
        m_column->addWidget(holder);
        m_tiles.push_back(tile);
    }
    // Keyboard order follows the rows.
    QWidget* previous = m_welcome;
    for (VaultTile* tile : m_tiles) {
        setTabOrder(previous, tile);
        previous = tile;
        if (focused && vaultIndexOf(tile->description()) == *focused) tile->setFocus(Qt::OtherFocusReason);
    }
}

// Starts one unlock per vault. For index 7, the first press inserts 7 and goes on; a second finds
// it there and returns; once awaitRoad erases it, a press works again.
void VaultListView::pressVault(const VaultPublicDescription& description, bool shouldSuggestBiometry) {
    const int64_t index = vaultIndexOf(description);
    // One road per row: a second press (a double click) would start a second unlock.
    if (!m_runningRoads.insert(index).second) return;
    // QCoro starts a task as soon as it is called, so the road runs up to its first suspension
    // here, its index already recorded. An exception it throws stays in the task until awaitRoad
    // awaits it.
    fireAndForget(awaitRoad(this, onSelectVault(description, shouldSuggestBiometry), index),
                  QStringLiteral("selectVaultToUnlock"));
}

// Frees the index on success and on failure alike, then passes the failure on; otherwise a failed
// unlock would leave the row deaf to presses. The view may be destroyed meanwhile, hence the
// guarded pointer.
QCoro::Task<> VaultListView::awaitRoad(QPointer<VaultListView> view, QCoro::Task<> road, int64_t vaultIndex) {
    std::exception_ptr failure;
    try {
        co_await std::move(road);
    } catch (...) {
        failure = std::current_exception();
    }
    if (view) view->m_runningRoads.erase(vaultIndex);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> VaultListView::onSelectVault(VaultPublicDescription description, bool shouldSuggestBiometry) {
    // The local copy keeps the callable in this coroutine's frame until the road ends, whatever
    // happens to the slot meanwhile.
    const SelectVaultToUnlock road = selectVaultToUnlockSlot();
    if (!road) notImplementedStory("selectVaultToUnlock");
    // The last use of `this`, placed before the first suspension: the view may be gone when the
    // coroutine resumes. The callback holds the navigator guarded too, so it reads null once
    // destroyed.
    QPointer<Navigator> navigator = Route::navigatorOf(this);
    std::function<void()> onUnlocked = [navigator, shouldSuggestBiometry] {
        pushVaultScreen(navigator, false, shouldSuggestBiometry);
    };
    // Started in a statement of its own: no temporary lives across the suspension.
    QCoro::Task<> running = road(std::move(description), std::move(onUnlocked));
    co_await std::move(running);
}

// Prepares the questions and the outcome messages, then leaves the deletion to the story. No
// dialog opens until a question is called.
QCoro::Task<> onDeleteVaultPressed(Navigator* navigator, VaultPublicDescription description) {
    const QPointer<Navigator> guarded(navigator);
    const auto confirm = [guarded](QString title, QString message) -> VaultListStories::Confirm {
        // This lambda is itself a coroutine, and its captures live in the function object, not in
        // the coroutine frame: the object has to stay alive until the answer is in.
        return [guarded, title = std::move(title), message = std::move(message)]() -> QCoro::Task<bool> {
            // Without a navigator nobody can be asked, so the answer is no.
            if (!guarded) co_return false;
            // The message goes before the title here, the reverse of `confirm`; both are QString,
            // so a swap would still compile.
            QCoro::Task<bool> dialog = showDeletionConfirmationDialog(*guarded, message, title);
            const bool confirmed = co_await std::move(dialog);
            co_return confirmed;
        };
    };
    // Both questions are built whatever the vault's kind. The texts borrow VaultListView's
    // translation context, as a free function has none of its own.
    VaultListStories::Confirm confirmPerso =
        confirm(VaultListView::tr("Remove this vault?"),
                VaultListView::tr("Your data will be erased from this device. If you have not synced your vault on "
                                  "another device, your data will be lost forever."));
    VaultListStories::Confirm confirmPro =
        confirm(VaultListView::tr("Delete vault on this device"),
                VaultListView::tr("You will lose the ability to use the password forgotten procedure if this is "
                                  "your last authorized device."));
    VaultListStories::Callback onDeleted = [] {
        TessarynNotifications::success(VaultListView::tr("Vault and associated data deleted"));
    };
    VaultListStories::Callback onError = [] {
        TessarynNotifications::error(VaultListView::tr("The vault deletion failed"));
    };
    // The arguments are moved from and must not be read below. The named task lives in this frame
    // while the await is suspended.
    QCoro::Task<> story = storyInterface<VaultListStories>().storyDeleteLockedVault(
        std::move(description), std::move(confirmPerso), std::move(confirmPro), std::move(onDeleted),
        std::move(onError));
    co_await std::move(story);
}
