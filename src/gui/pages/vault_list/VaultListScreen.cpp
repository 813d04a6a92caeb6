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
#include <QVBoxLayout>

namespace {

constexpr int kTopGap = 128;
constexpr int kMakerLogoHeight = 50;
constexpr int kGap = 48;
constexpr int kSideMargin = 16;
constexpr int kCornerMargin = 12;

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

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(kTopGap);
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("makerLogo"));
    logo->setPixmap(SvgGenImage(QStringLiteral("assets/byOstrelLogo.svg"))
                        .svg(std::nullopt, kMakerLogoHeight, std::nullopt, devicePixelRatioF()));
    logo->setAlignment(Qt::AlignHCenter);
    column->addWidget(logo);
    column->addSpacing(kGap);
    column->addWidget(new Ios16PreventBiometry);
    if (const auto& build = proVaultShamirRecoveriesBuilder()) {
        if (QWidget* block = build()) column->addWidget(new ShamirRecoveriesSlot(block));
    }
    m_list = new VaultListView;
    column->addWidget(m_list);
    column->addSpacing(kGap);
    m_addVault = new TessarynButton("", [this] { push(ScreenNames::CreateVaultScreen); }, tr("Add a vault"));
    m_addVault->setObjectName(QStringLiteral("addVaultButton"));
    m_addVault->setIcon(Icons::icon(u"add_circle_outline", TessarynColors::onPrimary));
    m_addVault->setIconSize(QSize(24, 24));
    m_addVault->setStyleSheet(QStringLiteral("QPushButton { padding-left: 16px; padding-right: 24px; }"));
    column->addWidget(m_addVault, 0, Qt::AlignHCenter);
    column->addSpacing(kGap);
    m_illustration = new WelcomeIlustration;
    column->addWidget(m_illustration, 1);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(content);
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
