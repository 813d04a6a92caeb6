#pragma once

// The application's root (the main window's central widget). Its layers,
// bottom to top, each covering the whole root:
//
// 1. the Navigator with the screens (first route: VaultListScreen), set below
//    the banners by their inset (BannerSlot::setScreensInset);
// 2. the BannerSlot: the banners above the screens (its content is set by the
//    banner container);
// 3. the LoadingOverlay: the loader's barrier over screens and banners;
// 4. the toast layer: toasts above everything, transparent to the mouse.
//
// While it lives, its toasts (gui/widgets/TessarynToasts.h) are the state
// layer's TessarynNotifications.
//
// Building App installs the theme, makes its navigator the current one, adds
// the navigator's observers (RouteStackMonitor, which refills an emptied stack
// with a new VaultListScreen after its report; the navigation log) and starts
// the app services (AppServicesWrapper). The jailbreak check has no layer: it
// runs in the start sequence and never shows anything on this platform.

#include <QWidget>

#include <memory>

class AppServicesWrapper;
class LoadingOverlay;
class NavigationLogObserver;
class Navigator;
class RouteStackMonitor;
class ShellToastsRegistration;

class BannerSlot : public QWidget {
    Q_OBJECT

public:
    explicit BannerSlot(QWidget* parent = nullptr);

    // The banners' widget (owned); nullptr removes it. It is laid out at the
    // top of the root, as high as its height for the root's width.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // How far the screens are pushed down below the top (0: not at all).
    void setScreensInset(int inset);
    int screensInset() const { return m_screensInset; }

signals:
    void geometryNeeded();

private:
    QWidget* m_content = nullptr;
    int m_screensInset = 0;
};

class App : public QWidget {
    Q_OBJECT

public:
    explicit App(QWidget* parent = nullptr);
    ~App() override;

    // The App built last that still exists; nullptr when none.
    static App* instance();

    Navigator& navigator() const { return *m_navigator; }
    BannerSlot& bannerSlot() const { return *m_bannerSlot; }
    LoadingOverlay& loadingOverlay() const { return *m_loadingOverlay; }
    QWidget& toastLayer() const { return *m_toastLayer; }
    ShellToastsRegistration& toasts() const { return *m_toasts; }
    AppServicesWrapper& services() const { return *m_services; }

    // The end of the run has begun (AppQuit): from now on nothing of the
    // vaults shows. The screens (their dialogs are routes), the banners and the
    // toasts are hidden, open menus closed, and the loader's layer covers the
    // whole root, opaque, above every layer, its spinner over "Closing
    // Tessaryn...".
    void showQuitting();
    static QString quittingText();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutLayers();

    Navigator* m_navigator;
    BannerSlot* m_bannerSlot;
    LoadingOverlay* m_loadingOverlay;
    QWidget* m_toastLayer;
    std::unique_ptr<ShellToastsRegistration> m_toasts;
    std::unique_ptr<RouteStackMonitor> m_monitor;
    std::unique_ptr<NavigationLogObserver> m_navigationLog;
    AppServicesWrapper* m_services;
};
