/*
 * Shows the open vault as a title bar above tabbed views and keeps both in step with the shared
 * vault and selection state. Subscriptions lead to refreshBar() or refreshSelection(), which read
 * the current values again instead of using the ones passed in. A tap on a tab goes from VaultNav
 * to VaultMainContent, which makes the view on first use. The constructor also starts the vault's
 * opening tasks and queues those that must wait for the first frame. Locking logs out first and
 * unwinds the routes in the callback, and the back action takes the same way.
 */
#include "gui/pages/vault/screens/VaultScreen.h"

#include "business_logic/business_state/devices/DeviceHooks.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_values/WarningBadge.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/pages/vault/screens/CreateMasterPasswordScreen.h"
#include "gui/pages/vault/screens/OnBoardBiometryView.h"
#include "gui/pages/vault/screens/ProVaultResetPasswordScreen.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultEntranceStories.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/OfflineWarning.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/SyncButton.h"
#include "gui/widgets/TabNav.h"
#include "gui/widgets/TessarynToasts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Empty until setFrameScheduler() fills it, and an empty one makes each screen use its own queue.
// As a static inside the function it is built on first use, whatever the order in which other
// globals are set up.
VaultScreen::FrameScheduler& vaultFrameScheduler() {
    static VaultScreen::FrameScheduler scheduler;
    return scheduler;
}

// No current vault counts as not Pro, so the tabs then include the trusted contacts.
bool currentVaultIsPro() {
    const std::optional<CurrentVault> vault = currentVault().value();
    return vault && vault->isPro;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a tab is added. Contacts leaves by the final return, which also gives the function a result on
// every path.
ScreenName screenNameOfTab(Tabs tab) {
    switch (tab) {
    case Tabs::credentials: return ScreenNames::CredentialsView;
    case Tabs::payment: return ScreenNames::PaymentsView;
    case Tabs::devices: return currentVaultIsPro() ? ScreenNames::ProDeviceListView : ScreenNames::PersoDeviceListView;
    case Tabs::contacts: break;
    }
    return ScreenNames::ContactListView;
}

// Refreshes what the task refreshes; its answer is not used here.
QCoro::Task<> ignoringResult(QCoro::Task<bool> task) { co_await std::move(task); }

// The "Password locking" question: true when the user chose to define a password.
QCoro::Task<bool> askPasswordLocking() {
    // Without a navigator there is nowhere to ask, and the answer is the same as "Later".
    Navigator* navigator = Navigator::current();
    if (!navigator) co_return false;
    QCoro::Task<bool> asking = showConfirmationDialog(
        *navigator, VaultScreen::tr("Later"),
        VaultScreen::tr("To strengthen the security of your vault, we recommend you restrict its access by "
                        "setting a password."),
        VaultScreen::tr("Define a master password"), VaultScreen::tr("Password locking"));
    co_return co_await asking;
}

}  // namespace

QString toString(Tabs tab) {
    switch (tab) {
    case Tabs::credentials: return QStringLiteral("Tabs.credentials");
    case Tabs::payment: return QStringLiteral("Tabs.payment");
    case Tabs::devices: return QStringLiteral("Tabs.devices");
    case Tabs::contacts: break;
    }
    return QStringLiteral("Tabs.contacts");
}

// The devices hook is created in the initialiser list because the rebuild() at the end already
// reads its value for the badge.
VaultNav::VaultNav(Tabs active, std::function<void(Tabs)> onTab, QWidget* parent)
    : QWidget(parent), m_active(active), m_onTab(std::move(onTab)),
      m_needsMoreDevices(std::make_unique<UseNeedsMoreDevices>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_needsMoreDevices.get(), &UseNeedsMoreDevices::changed, this, &VaultNav::rebuild);
    m_subscriptions.push_back(warningBadgeState().subscribe([this](const bool&) { rebuild(); }));
    m_subscriptions.push_back(currentVault().subscribe([this](const std::optional<CurrentVault>&) { rebuild(); }));
    rebuild();
}

// Defined here because the unique_ptr needs the complete UseNeedsMoreDevices type to delete it.
VaultNav::~VaultNav() = default;

// The order has to agree with the add() calls in rebuild(), which lists the tabs for itself and
// does not use this function.
std::vector<Tabs> VaultNav::tabs() const {
    if (currentVaultIsPro()) return {Tabs::credentials, Tabs::payment, Tabs::devices};
    return {Tabs::credentials, Tabs::payment, Tabs::devices, Tabs::contacts};
}

// The early return also ends the round trip of a tap: the bar marks the tab, tells its owner, and
// the owner calls back with the same tab, which needs no second rebuild.
void VaultNav::setActive(Tabs tab) {
    if (m_active == tab) return;
    m_active = tab;
    rebuild();
}

// Replaces the whole bar instead of changing its items. Keyboard focus would be lost with the old
// items, so its position is noted first and given to the item at the same index afterwards.
void VaultNav::rebuild() {
    const bool hadFocus = m_tabNav && m_tabNav->isAncestorOf(QApplication::focusWidget());
    int focused = -1;
    if (hadFocus) {
        for (size_t i = 0; i < m_tabNav->items().size(); ++i)
            if (m_tabNav->items()[i]->hasFocus()) focused = static_cast<int>(i);
    }
    std::vector<NavItemDescriptor> items;
    const auto add = [&](Tabs tab, const QString& label, const char* icon, bool badge) {
        NavItemDescriptor item;
        item.label = label;
        item.icon = Icons::icon(QString::fromLatin1(icon), TessarynColors::icon, 24);
        item.selected = m_active == tab;
        item.badge = badge;
        item.onTap = [this, tab] {
            // After the tap: the bar is rebuilt, the tapped tab with it.
            QTimer::singleShot(0, this, [this, tab] {
                // The timer has this as its context, so it is dropped if the bar is destroyed
                // before it fires. The bar marks the tab before the owner is told to change the
                // view.
                setActive(tab);
                if (m_onTab) m_onTab(tab);
            });
        };
        items.push_back(std::move(item));
    };
    add(Tabs::credentials, tr("Credentials"), "vpn_key", false);
    add(Tabs::payment, tr("Payment methods"), "credit_card", false);
    add(Tabs::devices, tr("Devices"), "devices", m_needsMoreDevices->value());
    const bool pro = currentVaultIsPro();
    if (!pro) add(Tabs::contacts, tr("Trusted contacts"), "group", warningBadgeState().value());
    auto* next = new TabNav(std::move(items), pro ? 450 : 650);
    if (m_tabNav) {
        // replaceWidget() returns the layout item of the old widget and leaves both to the caller:
        // the item is deleted at once, the widget below.
        delete layout()->replaceWidget(m_tabNav, next);
        // A rebuild can be set off while the old bar is still handling an event, so its deletion
        // waits for the event loop. Hiding it keeps it from showing beside the new bar until then.
        m_tabNav->deleteLater();
        m_tabNav->hide();
    } else {
        layout()->addWidget(next);
    }
    m_tabNav = next;
    // The new bar may be shorter: with the focus on the fourth item (index 3) and a change to a
    // Pro vault's three tabs, no item takes the focus.
    if (focused >= 0 && focused < static_cast<int>(next->items().size())) next->items()[focused]->setFocus();
}

VaultMainContent::VaultMainContent(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(4);
    column->addWidget(new OfflineWarning);
    column->addWidget(ScreenFactory::create(ScreenNames::ShamirRequestsToApprove));
    m_nav = new VaultNav(m_active, [this](Tabs tab) { setActiveTab(tab); });
    column->addWidget(m_nav);
    column->addSpacing(4);
    m_views = new QStackedWidget;
    column->addWidget(m_views, 1);
    // Comes last because setActiveTab() uses both m_nav and m_views.
    setActiveTab(Tabs::credentials);
}

// A view is made when its tab is first opened and then kept in m_made, so coming back to a tab
// finds it as it was left. Going from credentials to devices and back makes two views, not three.
void VaultMainContent::setActiveTab(Tabs tab) {
    m_active = tab;
    m_nav->setActive(tab);
    QWidget* view = viewOf(tab);
    if (!view) {
        view = ScreenFactory::create(screenNameOfTab(tab));
        m_made.emplace(tab, view);
        m_views->addWidget(view);
    }
    m_views->setCurrentWidget(view);
}

// Null means the tab has not been opened yet, which setActiveTab() takes as the sign to create its
// view.
QWidget* VaultMainContent::viewOf(Tabs tab) const {
    const auto found = m_made.find(tab);
    return found == m_made.end() ? nullptr : found->second;
}

VaultScreen::VaultScreen(bool shouldPromptPasswordSetup, bool shouldSuggestBiometry, QWidget* parent)
    : Route(Kind::page, parent), m_shouldPromptPasswordSetup(shouldPromptPasswordSetup) {
    // A selection of another vault never reaches this one.
    selectedCredentials().reset();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_vaultBar = new QWidget;
    m_vaultBar->setProperty("appBar", true);
    m_vaultBar->setAttribute(Qt::WA_StyledBackground);
    m_vaultBar->setMinimumHeight(56);
    m_barLayout = new QHBoxLayout(m_vaultBar);
    m_barLayout->setContentsMargins(16, 4, 8, 4);
    m_barLayout->setSpacing(8);
    // The badge has a slot of its own, so refreshBar() can exchange it without disturbing its
    // place in the row.
    m_badgeSlot = new QWidget;
    auto* badgeLayout = new QHBoxLayout(m_badgeSlot);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    m_barLayout->addWidget(m_badgeSlot);
    m_barLayout->addSpacing(4);  // 12 with the row's spacing
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new ElidedLabel;
    m_title->setFont(OstrelFont::elementTitle().font);
    m_title->setStyleSheet(QStringLiteral("color: #111111;"));
    m_title->setObjectName(QStringLiteral("vaultTitle"));
    titles->addWidget(m_title);
    m_email = new ElidedLabel;
    m_email->setFont(OstrelFont::hintRegular().font);
    m_email->setObjectName(QStringLiteral("vaultEmail"));
    titles->addWidget(m_email);
    // Long names give way to the buttons (cut with an ellipsis).
    m_barLayout->addLayout(titles, 1);

    const QColor iconColour(0x32, 0x32, 0x32);
    m_barLayout->addWidget(new SyncButton([this] { forceSync(); }));
    // This call is made directly and not as a task, so an exception would escape into Qt's event
    // handling; it is caught and shown as a toast instead.
    auto* extension = new IconButton([] {
        try {
            storyInterface<VaultEntranceStories>().showBrowserExtensionSetupsDialog();
        } catch (...) {
            showErrorToast(std::current_exception());
        }
    });
    extension->setIconOnly(Icons::icon(u"extension", iconColour), tr("Browser extension setups"));
    m_barLayout->addWidget(extension);
    auto* settings = new IconButton([this] {
        if (navigator()) navigator()->push(ScreenFactory::create(ScreenNames::VaultSettingsScreen));
    });
    settings->setIconOnly(Icons::icon(u"settings", iconColour), tr("Access settings"));
    m_barLayout->addWidget(settings);
    // Starts with no width; resizeEvent() sets the real one once the window's width is known.
    m_lockSpacer = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_barLayout->addSpacerItem(m_lockSpacer);
    auto* lockButton = new IconButton([this] { lock(); });
    lockButton->setIconOnly(Icons::icon(u"lock", iconColour), tr("Lock vault"));
    m_lock = lockButton;
    m_barLayout->addWidget(lockButton);
    page->addWidget(m_vaultBar);

    m_content = new VaultMainContent;
    page->addWidget(m_content, 1);

    auto* lockShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this, [this] { lock(); });
    // With this context the shortcut works only while the focus is in this screen or in a widget
    // inside it.
    lockShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    auto* searchShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this, [this] { focusSearch(); });
    searchShortcut->setContext(Qt::WidgetWithChildrenShortcut);

    m_subscriptions.push_back(currentVault().subscribe([this](const std::optional<CurrentVault>&) { refreshBar(); }));
    m_subscriptions.push_back(currentVaultNameState().subscribe([this](const QString&) { refreshBar(); }));
    m_subscriptions.push_back(currentVaultDescriptionState().subscribe(
        [this](const std::optional<VaultPublicDescription>&) { refreshBar(); }));
    m_subscriptions.push_back(
        selectedCredentials().valueNotifier.subscribe([this](const CredentialSelection&) { refreshSelection(); }));
    // Fills the bar from the values already present, without waiting for one of them to change.
    refreshBar();

    // Once on opening, in this order.
    VaultEntranceStories& stories = storyInterface<VaultEntranceStories>();
    // Queued before the other callbacks, so the sync is started ahead of the password question,
    // the rating and the biometry sheet.
    scheduleAfterFirstFrame([this] { forceSync(); });
    // These tasks concern the current vault and are skipped without one. They are started one
    // after another without being awaited, so the order of the lines is the order of their starts,
    // not of their ends.
    if (const std::optional<CurrentVault> vault = currentVault().value()) {
        fireAndForget(stories.storyInitShouldAutolockWithSession(), QStringLiteral("storyInitShouldAutolockWithSession"));
        fireAndForget(stories.initFoldedFoldersForCurrentVault(), QStringLiteral("FoldedFolders.initForCurrentVault"));
        fireAndForget(ignoringResult(stories.isBiometryEnabledForVault(*vault)), QStringLiteral("isBiometryEnabledForVault"));
        fireAndForget(stories.initWWebsiteList(), QStringLiteral("initWWebsiteList"));
        if (!vault->isPro) fireAndForget(stories.storyInitAutolockDelay(), QStringLiteral("storyInitAutolockDelay"));
        // A vault gets either the password question or the rating suggestion on opening, not both.
        if (m_shouldPromptPasswordSetup) {
            scheduleAfterFirstFrame([this] {
                fireAndForget(promptPasswordSetup(), QStringLiteral("VaultScreen.promptPasswordSetup"));
            });
        } else {
            scheduleAfterFirstFrame([] { storyInterface<VaultEntranceStories>().suggestAppRatingIfNeeded(); });
        }
    }
    // The auto-lock's way back: every route down to the vault list, whatever lies above.
    m_autolock = stories.useAutolockWithTimer([] {
        if (Navigator* root = Navigator::current()) root->popToFirst();
    });
    if (shouldSuggestBiometry && !m_biometrySuggested && stories.biometryAvailable()) {
        m_biometrySuggested = true;
        // Waits for the first frame because a screen still in its constructor has not been put on
        // a navigator to push from.
        scheduleAfterFirstFrame([this] {
            if (navigator()) navigator()->push(new OnBoardBiometryView);
        });
    }
}

// The subscriptions go first: resetting the selection could otherwise notify refreshSelection() on
// a screen that is being destroyed.
VaultScreen::~VaultScreen() {
    m_subscriptions.clear();
    selectedCredentials().reset();
}

// Applies to the whole process, not to one screen. An empty scheduler brings back the queue that
// showEvent() runs.
void VaultScreen::setFrameScheduler(FrameScheduler scheduler) { vaultFrameScheduler() = std::move(scheduler); }

// The callback is wrapped in a check of the screen because a scheduler from outside may run it
// after the screen is gone. Callers can therefore capture this without a check of their own.
void VaultScreen::scheduleAfterFirstFrame(std::function<void()> callback) {
    QPointer<VaultScreen> self(this);
    auto guarded = [self, callback = std::move(callback)] {
        if (self) callback();
    };
    if (const FrameScheduler& scheduler = vaultFrameScheduler()) scheduler(std::move(guarded));
    else m_afterFirstFrame.push_back(std::move(guarded));
}

// Only the first showing runs the queue; a screen that is hidden and shown again does not repeat
// its opening work.
void VaultScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    // After the first frame, in the order they were scheduled.
    QTimer::singleShot(0, this, [this] {
        // The list is moved out of the member before the loop, so a callback that schedules
        // something, or destroys the screen, cannot change the list being walked.
        for (const std::function<void()>& callback : std::exchange(m_afterFirstFrame, {})) callback();
    });
}

void VaultScreen::resizeEvent(QResizeEvent* event) {
    Route::resizeEvent(event);
    // The row's spacing (8) and the spacer make the gap before the lock button.
    m_lockSpacer->changeSize(lockGap() - 8, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A layout does not notice changeSize() on a spacer by itself and would go on using the cached
    // width. In a window 800 wide the spacer becomes 32 - 8 = 24, in one 500 wide it becomes 0.
    m_barLayout->invalidate();
}

// Measures the window, not this screen, and the limit itself counts as narrow: 600 gives 8, 601
// gives 32.
int VaultScreen::lockGap() const { return window()->width() > 600 ? 32 : 8; }

// The vault, its name and its description come from separate states that can change one at a time.
// Bar and content are shown only when all three are there, so a half-changed vault is not
// displayed.
void VaultScreen::refreshBar() {
    const std::optional<CurrentVault> vault = currentVault().value();
    const QString name = currentVaultNameState().value();
    const std::optional<VaultPublicDescription> description = currentVaultDescriptionState().value();
    // Between a lock and the next vault: nothing to show for a moment.
    const bool shown = vault && !name.isEmpty() && description;
    // The selection bar takes this bar's place, so a refresh during a selection must not bring it
    // back.
    m_vaultBar->setVisible(shown && !m_selectionBar);
    m_content->setVisible(shown);
    if (!shown) return;
    QLayout* badge = m_badgeSlot->layout();
    // takeAt() passes the item to the caller, and deleting a layout item does not delete its
    // widget, so each is deleted separately. Without this a new badge would be added beside the
    // old one at every refresh.
    while (QLayoutItem* item = badge->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto* pro = std::get_if<ProVaultPublicDescription>(&*description);
    // Both states have to agree. A vault marked as Pro whose description is of another kind is
    // shown with the personal label and its name, with no email line.
    if (vault->isPro && pro) {
        badge->addWidget(new ProVaultLabel);
        m_title->setOneLineText(externalDisplayText(pro->config().bankName));
        m_email->setOneLineText(externalDisplayText(pro->email()));
        m_email->show();
    } else {
        badge->addWidget(new PersoVaultLabel);
        m_title->setOneLineText(externalDisplayText(name));
        m_email->clear();
        m_email->hide();
    }
}

// The bar is made when a selection begins, stays the same while it changes, and is removed when it
// ends. The closing refreshBar() then shows or hides the vault's bar according to m_selectionBar.
void VaultScreen::refreshSelection() {
    const bool selecting = static_cast<bool>(selectedCredentials().valueNotifier.value());
    if (selecting && !m_selectionBar) {
        m_selectionBar = ScreenFactory::create(ScreenNames::CredentialSelectionAppBar);
        m_selectionBar->setMaximumHeight(96);
        // The cast holds because the constructor gives this screen a QVBoxLayout. Index 0 places
        // the selection bar above the hidden vault bar.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_selectionBar);
    } else if (!selecting && m_selectionBar) {
        // Hidden at once so that it takes no space until the event loop deletes it. The pointer is
        // cleared before refreshBar(), which tests it.
        m_selectionBar->hide();
        m_selectionBar->deleteLater();
        m_selectionBar = nullptr;
    }
    refreshBar();
}

void VaultScreen::forceSync() {
    fireAndForget(storyInterface<VaultEntranceStories>().storyForceSync(
                      [](std::exception_ptr error) { showErrorToast(error); }),
                  QStringLiteral("storyForceSync"));
}

// Serves the button, Ctrl+L and the back action. The routes are unwound only in the story's
// callback, and by then the screen may be gone, hence the guarded pointer.
void VaultScreen::lock() {
    QPointer<VaultScreen> self(this);
    fireAndForget(storyInterface<VaultEntranceStories>().storyLogout([self] {
                      if (self && self->navigator()) self->navigator()->popToFirst();
                  }),
                  QStringLiteral("storyLogout"));
}

// Returns false so that the back action does not remove the screen itself; the callback in lock()
// does that after the logout.
bool VaultScreen::allowsBackAction() {
    // Leaving the vault's screen locks the vault.
    lock();
    return false;
}

void VaultScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Not a back action here: it would end the session.
        event->accept();
        return;
    }
    Route::keyPressEvent(event);
}

// Takes the first visible line edit of the active view and skips hidden ones. A view without any
// leaves the focus where it was.
void VaultScreen::focusSearch() {
    QWidget* view = m_content->activeView();
    if (!view) return;
    for (QLineEdit* field : view->findChildren<QLineEdit*>()) {
        if (field->isVisible()) {
            field->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

QCoro::Task<> VaultScreen::promptPasswordSetup() {
    if (m_passwordSetupAsked) co_return;
    // Set before the first co_await, so a second call made while the question is still open
    // returns at once.
    m_passwordSetupAsked = true;
    QPointer<VaultScreen> self(this);
    const bool define = co_await askPasswordLocking();
    // The screen may have been destroyed while the question was open. From here on self is tested
    // first, and no member is touched without it.
    if (!define || !self || !self->navigator()) co_return;
    co_await storyInterface<VaultEntranceStories>().onDefinePasswordPressed([] {});
}

// Links screen names to constructors for the factory. The arguments are looked up by name and may
// be missing, so each lambda supplies its own default.
void registerVaultScreens() {
    ScreenFactory::registerScreen(QStringLiteral("VaultScreen"), [](const ScreenArguments& arguments) -> Route* {
        const bool* prompt = arguments.get<bool>(QStringLiteral("shouldPromptPasswordSetup"));
        const bool* biometry = arguments.get<bool>(QStringLiteral("shouldSuggestBiometry"));
        // A missing flag counts as false: neither the password question nor the biometry offer
        // appears unless asked for.
        return new VaultScreen(prompt && *prompt, biometry && *biometry);
    });
    ScreenFactory::registerScreen(QStringLiteral("CreateMasterPasswordScreen"), [](const ScreenArguments& arguments) -> Route* {
        const QString* title = arguments.get<QString>(QStringLiteral("title"));
        const bool* strict = arguments.get<bool>(QStringLiteral("requireSpecialCharacters"));
        QWidget* const* header = arguments.get<QWidget*>(QStringLiteral("header"));
        // Here a missing flag means the strict rules, and only an explicit false relaxes them. A
        // missing title gives an empty one, a missing header leaves out the divider too.
        return new CreateMasterPasswordScreen(title ? *title : QString(), !strict || *strict, header ? *header : nullptr);
    });
    ScreenFactory::registerScreen(QStringLiteral("ProVaultResetPasswordScreen"), [](const ScreenArguments& arguments) -> Route* {
        const int64_t* index = arguments.get<int64_t>(QStringLiteral("vaultIndex"));
        return new ProVaultResetPasswordScreen(index ? *index : 0);
    });
    ScreenFactory::registerScreen(QStringLiteral("OnBoardBiometryView"),
                                  [](const ScreenArguments&) -> Route* { return new OnBoardBiometryView; });
}
