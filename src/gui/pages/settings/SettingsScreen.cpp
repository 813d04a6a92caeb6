/*
 * Builds the global settings page and the parts other settings pages can reuse: the block of
 * entries, the link footer and the page frame. SettingsScreen asks buildSettingsPage for a frame,
 * gets back an empty column, and fills it with the entries, the footer and a final stretch. The
 * entries act only when tapped, each through its own callback, which pushes a page, opens a dialog
 * or starts a story. The proxy entry also holds live state, read once at construction and then
 * kept up to date by a subscription.
 */
#include "gui/pages/settings/SettingsScreen.h"

#include "business_logic/platform_and_web_services/api/ProxyConfigValue.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Loader.h"
#include "gui/app/Navigator.h"
#include "gui/pages/settings/ContactSupportPage.h"
#include "gui/pages/settings/ProxyManualConfig.h"
#include "gui/pages/settings/VaultPassword.h"
#include "gui/pages/settings/VaultSettingsScreen.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/SettingsScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/LegalLinks.h"
#include "gui/widgets/TessarynToasts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

ContactSupport::ContactSupport(QWidget* parent)
    : SettingsEntry(
          u"feedback", tr("Need to be recontacted?"),
          [this] {
              // GlobalSettingsView creates the entry without a parent, so the navigator is looked
              // up at the tap, once the entry sits inside a route. Without one the tap does
              // nothing.
              if (Navigator* navigator = Route::navigatorOf(this)) navigator->push(new ContactSupportPage);
          },
          Divider::above, parent) {}

ReleaseNotes::ReleaseNotes(QWidget* parent)
    : SettingsEntry(
          u"checklist", tr("Release notes"),
          [] {
              // Catches what is thrown while the story is looked up and its task is created. An
              // exception inside a running coroutine is stored in its task instead, so it does not
              // arrive here.
              try {
                  fireAndForget(storyInterface<SettingsScreenStories>().storyOpenReleaseNotes(),
                                QStringLiteral("storyOpenReleaseNotes"));
              } catch (...) {
                  showErrorToast(std::current_exception());
              }
          },
          Divider::above, parent) {}

ProxyListTile::ProxyListTile(QWidget* parent)
    : SettingsEntry(
          u"http", tr("HTTPS proxy config"),
          [this] {
              if (Navigator* navigator = Route::navigatorOf(this))
                  fireAndForget(showProxyManualConfigDialog(*navigator), QStringLiteral("showProxyManualConfigDialog"));
          },
          Divider::above, parent) {
    // The first text is set here because the subscription below serves later values. For example,
    // "PROXY bob:secret@host:8080" shows as "PROXY bob:•••@host:8080": the port stays, as no "@"
    // follows it.
    setTrailingText(maskedProxyText(shownProxyConfig(currentProxyConfigValue())));
    m_subscription = subscribeToProxyConfig(
        [this](const ProxyConfigValue& value) { setTrailingText(maskedProxyText(shownProxyConfig(value))); });
}

GlobalSettingsView::GlobalSettingsView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_contactSupport = new ContactSupport;
    column->addWidget(m_contactSupport);
    m_releaseNotes = new ReleaseNotes;
    column->addWidget(m_releaseNotes);
    m_proxy = new ProxyListTile;
    column->addWidget(m_proxy);
    // Entries draw only the divider above themselves, so the last one needs this line to be closed
    // off below.
    column->addWidget(settingsDivider());
    column->addSpacing(24);
}

SettingsLink::SettingsLink(const QString& text, std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = OstrelFont::hintMedium().font;
    font.setUnderline(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #366CFC;"));
    m_area = new ClickableArea(std::move(onTap), label, {}, /*focusable=*/true);
    m_area->setAccessibleName(text);
    // The alignment keeps the area at its preferred size instead of the row's full width, so the
    // blank space beside the text is not clickable.
    row->addWidget(m_area, 0, Qt::AlignHCenter);
}

PrivacyPolicyLink::PrivacyPolicyLink(QWidget* parent)
    : SettingsLink(tr("Privacy policy"), [] { openPrivacyPolicy(); }, parent) {}

TermsOfServiceLink::TermsOfServiceLink(QWidget* parent)
    : SettingsLink(tr("Terms and Conditions of Use"), [] { openTOS(); }, parent) {}

void addSettingsFooter(QVBoxLayout* column) {
    column->addWidget(new PrivacyPolicyLink);
    column->addWidget(new TermsOfServiceLink);
    column->addSpacing(8);
    auto* version = new Version;
    version->setAlignment(Qt::AlignHCenter);
    column->addWidget(version);
    column->addSpacing(64);
}

// The screen must not have a layout yet, since a widget keeps its first one, and column must not
// be null, since it is written unconditionally.
QScrollArea* buildSettingsPage(QWidget* screen, const QString& title, std::function<void()> onBack,
                               QVBoxLayout** column) {
    screen->setBackgroundRole(QPalette::Base);
    screen->setAutoFillBackground(true);
    auto* page = new QVBoxLayout(screen);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(makePageAppBar(title, std::move(onBack)));
    auto* content = new QWidget;
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which suits the missing horizontal bar, and grows
    // to at least its height, which gives a stretch at the end of the column room to work.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);
    return scroll;
}

SettingsScreen::SettingsScreen(QWidget* parent) : Route(Kind::page, parent) {
    QVBoxLayout* column = nullptr;
    m_scroll = buildSettingsPage(this, tr("Global settings"), [this] { finish(); }, &column);
    m_view = new GlobalSettingsView;
    column->addWidget(m_view);
    addSettingsFooter(column);
    // Takes the height left over on a tall window, so the entries and footer stay together at the
    // top.
    column->addStretch(1);
}

// Each factory ignores its arguments and returns a new route at each call. A screen that depends
// on the vault finds it by itself, as VaultPassword does through currentVault().
void registerSettingsScreens() {
    ScreenFactory::registerScreen(QStringLiteral("SettingsScreen"),
                                  [](const ScreenArguments&) -> Route* { return new SettingsScreen; });
    ScreenFactory::registerScreen(QStringLiteral("VaultSettingsScreen"),
                                  [](const ScreenArguments&) -> Route* { return new VaultSettingsScreen; });
    ScreenFactory::registerScreen(QStringLiteral("VaultPassword"),
                                  [](const ScreenArguments&) -> Route* { return new VaultPassword; });
    ScreenFactory::registerScreen(QStringLiteral("ContactSupportPage"),
                                  [](const ScreenArguments&) -> Route* { return new ContactSupportPage; });
}
