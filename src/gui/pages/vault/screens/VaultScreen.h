#pragma once

// The main screen of an unlocked vault, personal or Pro, pushed over the
// vault list by every road that opens a vault.
//
// Top bar: the small vault badge, then the Pro organisation's name over the
// user's e-mail, or the personal vault's name (plain text); the sync button,
// "Browser extension setups", "Access settings" and "Lock vault" (32 before
// it above a 600-wide window, else 8). While a multiple selection is under
// way the bar is the selection bar (CredentialSelectionAppBar).
// Body (VaultMainContent): the offline warning, the Shamir approvals, the tab
// bar (VaultNav) and the active tab's view; each view, once made, lives as
// long as the screen (the payment tab survives a visit to the settings). A new
// screen opens on the credentials.
//
// Opening, once: the screen-side state of the vault is loaded (lock with the
// desktop, folded folders, biometry flag, website list, the personal
// auto-lock delay); after the first frame the synchronisation starts, then
// the "Password locking" prompt (asked once) or the rating suggestion, then
// the biometry sheet when offered and available. While the screen lives it is
// the auto-lock's way back: a lock pops every route down to the vault list.
// The multiple selection is reset at opening and at closing.
//
// Leaving: "Lock vault", Ctrl+L, Alt+Left and the mouse Back button call
// storyLogout (also while a synchronisation runs: the story locks after it),
// whose logged-out callback pops to the vault list while the screen lives.
// Escape does not lock (it belongs to fields, menus and toasts). Ctrl+F puts
// the focus in the active tab's search field.

#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/app/Route.h"
#include "gui/widgets/ElidedLabel.h"

#include <QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSpacerItem;
class QStackedWidget;
class QHBoxLayout;

class QLabel;
class TabNav;
class UseNeedsMoreDevices;

enum class Tabs { credentials, payment, devices, contacts };
// "Tabs.credentials", ...
QString toString(Tabs tab);

// The tab bar: credentials, payment methods, devices and, for a personal
// vault, trusted contacts; compact below 450 (Pro) or 650 (personal). The
// devices badge follows UseNeedsMoreDevices, the contacts badge warningBadgeState.
class VaultNav : public QWidget {
    Q_OBJECT
public:
    VaultNav(Tabs active, std::function<void(Tabs)> onTab, QWidget* parent = nullptr);
    ~VaultNav() override;

    void setActive(Tabs tab);
    TabNav* tabNav() const { return m_tabNav; }
    std::vector<Tabs> tabs() const;

private:
    void rebuild();

    Tabs m_active;
    std::function<void(Tabs)> m_onTab;
    TabNav* m_tabNav = nullptr;
    std::unique_ptr<UseNeedsMoreDevices> m_needsMoreDevices;
    std::vector<Subscription> m_subscriptions;
};

class VaultMainContent : public QWidget {
    Q_OBJECT
public:
    explicit VaultMainContent(QWidget* parent = nullptr);

    Tabs activeTab() const { return m_active; }
    void setActiveTab(Tabs tab);
    VaultNav* nav() const { return m_nav; }
    // The view of the tab, made on its first showing (nullptr before).
    QWidget* viewOf(Tabs tab) const;
    QWidget* activeView() const { return viewOf(m_active); }

private:
    Tabs m_active = Tabs::credentials;
    VaultNav* m_nav;
    QStackedWidget* m_views;
    std::map<Tabs, QWidget*> m_made;
};

class VaultScreen : public Route {
    Q_OBJECT
public:
    using FrameScheduler = std::function<void(std::function<void()>)>;

    explicit VaultScreen(bool shouldPromptPasswordSetup = false, bool shouldSuggestBiometry = false,
                         QWidget* parent = nullptr);
    ~VaultScreen() override;

    // How callbacks are run after the first frame (tests); none: the event loop's next turn after the first show.
    static void setFrameScheduler(FrameScheduler scheduler);

    VaultMainContent* content() const { return m_content; }
    QWidget* vaultBar() const { return m_vaultBar; }
    // The selection bar while a selection is under way, else nullptr.
    QWidget* selectionBar() const { return m_selectionBar; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* emailLabel() const { return m_email; }
    QWidget* lockButton() const { return m_lock; }
    int lockGap() const;

    void lock();
    void forceSync();
    bool allowsBackAction() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleAfterFirstFrame(std::function<void()> callback);
    void refreshBar();
    void refreshSelection();
    void focusSearch();
    QCoro::Task<> promptPasswordSetup();

    bool m_shouldPromptPasswordSetup;
    bool m_biometrySuggested = false;
    bool m_passwordSetupAsked = false;
    bool m_shown = false;
    std::vector<std::function<void()>> m_afterFirstFrame;
    QWidget* m_vaultBar = nullptr;
    QWidget* m_selectionBar = nullptr;
    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_email = nullptr;
    QWidget* m_badgeSlot = nullptr;
    QWidget* m_lock = nullptr;
    QHBoxLayout* m_barLayout = nullptr;
    QSpacerItem* m_lockSpacer = nullptr;
    VaultMainContent* m_content = nullptr;
    std::unique_ptr<QObject> m_autolock;
    std::vector<Subscription> m_subscriptions;
};

// Registers this group's screens in the ScreenFactory.
void registerVaultScreens();
