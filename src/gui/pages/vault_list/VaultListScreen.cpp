#include "gui/pages/vault_list/VaultListScreen.h"

#include "gui/app/Assets.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault_list/VaultListView.h"
#include "gui/pages/vault_list/WelcomeIlustration.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultListStories.h"
#include "gui/theme/Icons.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TessarynToasts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kTopGap = 128;
constexpr int kSmallestTopGap = 24;
constexpr int kMakerLogoHeight = 50;
constexpr int kGap = 48;
constexpr int kSmallestGap = 24;
constexpr int kSideMargin = 16;
constexpr int kCornerMargin = 12;
// The rows scroll down to one row (its 65 and the 10 above and below it).
constexpr int kSmallestListHeight = VaultTile::kMaxHeight + 2 * VaultListView::kRowVerticalMargin;
// The rows' column: the widest row and the 60 on each side of it.
constexpr int kListWidth = VaultTile::kMaxWidth + 2 * VaultListView::kRowSideMargin;

// Holds the Shamir recovery blocks and the 48 after them, shown only while the blocks are.
class ShamirRecoveriesSlot : public QWidget {
public:
    explicit ShamirRecoveriesSlot(QWidget* block) : m_block(block) {
        auto* column = new QVBoxLayout(this);
        // The blocks are bordered cards: kept off the window's edges and the scroll bar.
        column->setContentsMargins(kSideMargin, 0, kSideMargin, kGap);
        column->setSpacing(0);
        column->addWidget(block);
        block->installEventFilter(this);
        setVisible(!block->isHidden());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_block && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
            setVisible(!m_block->isHidden());
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget* m_block;
};

}  // namespace

// The page's column, its parts placed by VaultListScreen::planColumn at each
// resize and each change of the rows.
class VaultListBody : public QWidget {
public:
    VaultListBody(QWidget* logo, QWidget* biometry, QScrollArea* list, QPushButton* button,
                  WelcomeIlustration* illustration)
        : m_logo(logo), m_biometry(biometry), m_list(list), m_button(button), m_illustration(illustration) {
        for (QWidget* part : {logo, biometry, static_cast<QWidget*>(list), static_cast<QWidget*>(button),
                              static_cast<QWidget*>(illustration)})
            part->setParent(this);
        list->widget()->installEventFilter(this);
    }

    QSize minimumSizeHint() const override {
        const int rows = std::min(listHeight(), kSmallestListHeight);
        return {0, kSmallestTopGap + kMakerLogoHeight + 3 * kSmallestGap + rows + m_button->sizeHint().height()};
    }
    QSize sizeHint() const override { return {VaultTile::kMaxWidth, minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A row added or gone, a Shamir block shown: the column is planned again.
        if (watched == m_list->widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    int listHeight() const {
        const QWidget* column = m_list->widget();
        const int columnWidth = std::min(std::max(width(), 1), kListWidth);
        return column->hasHeightForWidth() ? column->heightForWidth(columnWidth) : column->sizeHint().height();
    }

    void place() {
        const int buttonHeight = m_button->sizeHint().height();
        const VaultListScreen::ColumnPlan plan =
            VaultListScreen::planColumn(height(), listHeight(), buttonHeight, WelcomeIlustration::wantedHeight(width()));
        int y = plan.topGap;
        m_logo->setGeometry(0, y, width(), kMakerLogoHeight);
        y += kMakerLogoHeight + plan.logoGap;
        m_biometry->move(0, y);
        // The rows' column, centred as "Add a vault" is, and, when the rows
        // scroll, their scroll bar beside it.
        const int rowsWidth = std::min(width(), kListWidth);
        const int bar = plan.list < listHeight() ? m_list->verticalScrollBar()->sizeHint().width() : 0;
        const int left = (width() - rowsWidth) / 2;
        m_list->setGeometry(left, y, std::min(width() - left, rowsWidth + bar), plan.list);
        y += plan.list + plan.buttonGap;
        const int buttonWidth = std::min(width(), m_button->sizeHint().width());
        m_button->setGeometry((width() - buttonWidth) / 2, y, buttonWidth, buttonHeight);
        y += buttonHeight + plan.buttonGap;
        m_illustration->setVisible(plan.illustration > 0);
        if (plan.illustration > 0) m_illustration->setGeometry(0, y, width(), plan.illustration);
    }

    QWidget* m_logo;
    QWidget* m_biometry;
    QScrollArea* m_list;
    QPushButton* m_button;
    WelcomeIlustration* m_illustration;
};

VaultListScreen::ColumnPlan VaultListScreen::planColumn(int height, int listHeight, int buttonHeight,
                                                        int pictureHeight) {
    ColumnPlan plan{kTopGap, kGap, listHeight, kGap, pictureHeight};
    const int total = plan.topGap + kMakerLogoHeight + plan.logoGap + plan.list + 2 * plan.buttonGap + buttonHeight +
                      plan.illustration;
    if (height >= total) {
        plan.illustration += height - total;
        return plan;
    }
    int deficit = total - height;
    const auto yield = [&deficit](int& part, int smallest) {
        const int given = std::clamp(deficit, 0, std::max(0, part - smallest));
        part -= given;
        deficit -= given;
    };
    yield(plan.topGap, kSmallestTopGap);
    int gaps = 3 * kGap;
    yield(gaps, 3 * kSmallestGap);
    yield(plan.illustration, WelcomeIlustration::kSmallestHeight);
    if (deficit > 0) {
        // The rows need the picture's room: it goes whole, and what the rows
        // do not take goes back to the gaps (the 48s first, then the top).
        deficit -= plan.illustration;
        plan.illustration = 0;
        int spare = std::max(0, -deficit);
        deficit = std::max(0, deficit);
        const int toGaps = std::min(spare, 3 * kGap - gaps);
        gaps += toGaps;
        spare -= toGaps;
        plan.topGap += std::min(spare, kTopGap - plan.topGap);
    }
    plan.buttonGap = gaps / 3;
    plan.logoGap = gaps - 2 * plan.buttonGap;
    yield(plan.list, std::min(listHeight, kSmallestListHeight));
    // Rows short of room take first the blank above the first row and below
    // the last (no row's own pixels) from the gaps above them, which that
    // blank then stands for; only what they lack beyond it scrolls. One pixel
    // less of window is one pixel less of gap, then one more of scrolling:
    // the rows never jump.
    if (const int shortBy = listHeight - plan.list; shortBy > 0) {
        const int blank = std::min(shortBy, 2 * VaultListView::kRowVerticalMargin);
        const int fromLogoGap = std::min({blank, VaultListView::kRowVerticalMargin, plan.logoGap});
        const int fromTopGap = std::min(blank - fromLogoGap, plan.topGap);
        plan.logoGap -= fromLogoGap;
        plan.topGap -= fromTopGap;
        plan.list += fromLogoGap + fromTopGap;
    }
    return plan;
}

std::function<QWidget*()>& VaultListScreen::proVaultShamirRecoveriesBuilder() {
    static std::function<QWidget*()> builder;
    return builder;
}

VaultListScreen::VaultListScreen(QWidget* parent) : Route(Kind::page, parent) {
    setBackgroundRole(QPalette::Base);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);

    // The corner buttons come first in the keyboard order (reading order: they sit at the top).
    m_extension = new IconButton([] {
        try {
            storyInterface<VaultListStories>().showBrowserExtensionSetupsDialog();
        } catch (...) {
            showErrorToast(std::current_exception());
        }
    }, this);
    static_cast<IconButton*>(m_extension)
        ->setIconOnly(Icons::icon(u"extension", TessarynColors::icon), tr("Browser extension setups"));
    m_extension->setObjectName(QStringLiteral("extensionButton"));
    m_settings = new IconButton([this] { push(ScreenNames::SettingsScreen); }, this);
    static_cast<IconButton*>(m_settings)
        ->setIconOnly(Icons::icon(u"settings", TessarynColors::icon), tr("Access global settings"));
    m_settings->setObjectName(QStringLiteral("settingsButton"));

    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("makerLogo"));
    logo->setPixmap(SvgGenImage(QStringLiteral("assets/byOstrelLogo.svg"))
                        .svg(std::nullopt, kMakerLogoHeight, std::nullopt, devicePixelRatioF()));
    logo->setAlignment(Qt::AlignHCenter);
    auto* biometry = new Ios16PreventBiometry;

    // The blocks and rows: the part of the column that scrolls by itself.
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (const auto& build = proVaultShamirRecoveriesBuilder()) {
        if (QWidget* block = build()) column->addWidget(new ShamirRecoveriesSlot(block));
    }
    m_list = new VaultListView;
    column->addWidget(m_list);
    column->addStretch(1);
    m_listScroll = new QScrollArea;
    m_listScroll->setObjectName(QStringLiteral("vaultRows"));
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listScroll->setFocusPolicy(Qt::NoFocus);
    m_listScroll->setWidget(rows);

    m_addVault = new TessarynButton("", [this] { push(ScreenNames::CreateVaultScreen); }, tr("Add a vault"));
    m_addVault->setObjectName(QStringLiteral("addVaultButton"));
    m_addVault->setIcon(Icons::icon(u"add_circle_outline", TessarynColors::onPrimary));
    m_addVault->setIconSize(QSize(24, 24));
    m_addVault->setStyleSheet(QStringLiteral("QPushButton { padding-left: 16px; padding-right: 24px; }"));
    // The page's main action: a toast never covers it.
    TessarynToasts::keepClear(m_addVault);
    m_illustration = new WelcomeIlustration;

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(new VaultListBody(logo, biometry, m_listScroll, m_addVault, m_illustration));
    page->addWidget(m_scroll);

    placeTopButtons();
}

void VaultListScreen::push(ScreenName screenName) {
    if (Navigator* navigator = this->navigator()) navigator->push(ScreenFactory::create(screenName));
}

void VaultListScreen::placeTopButtons() {
    const QSize settings = m_settings->sizeHint();
    const QSize extension = m_extension->sizeHint();
    m_settings->setGeometry(width() - kCornerMargin - settings.width(), kCornerMargin, settings.width(),
                            settings.height());
    m_extension->setGeometry(m_settings->x() - kCornerMargin - extension.width(), kCornerMargin, extension.width(),
                             extension.height());
    m_extension->raise();
    m_settings->raise();
}

void VaultListScreen::resizeEvent(QResizeEvent* event) {
    Route::resizeEvent(event);
    placeTopButtons();
}
