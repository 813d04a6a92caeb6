#pragma once

// The system-tray icon and the window's close behaviour.
//
// Set-up (initSystemTrayOnDesktop), each step skipped once one has failed,
// the failure reported under "SystemTrayService.initSystemTrayOnDesktop":
//   1. the window's close requests come to the service (the application no
//      longer quits when its last window closes);
//   2. the icon "assets/app_icon128.png", tooltip "Tessaryn by Ostrel", no
//      title, shown (on a desktop without a tray: one log line, and the
//      later steps are skipped);
//   3. its menu: "Open" (focusAppWindow) and "Quit" (the ordered end,
//      AppQuit), in the language installed at set-up;
//   4. its events: a click shows, restores and focuses the window; a right
//      click opens the menu; others are ignored.
// The desktop's tray shows the menu itself when it reads it (over D-Bus, or
// Qt's fallback tray on X11). A status-notifier host that asks the item for
// its menu instead (the ContextMenu call, as swaybar does) gets it all the
// same: at the pointer, or, where a pop-up cannot open without a window of the
// program under it (Wayland, the window hidden in the tray), in a small
// window of its own ("Tessaryn", one button per entry; an entry chosen,
// Escape or leaving it closes it). So the program can always be shown and
// quit from the desktop it runs on.
// A close request hides the window (the application keeps running in the
// tray), or, when the icon could not be shown, ends the application the way
// "Quit" does: a hidden window without a tray could be neither reached nor
// ended. While the end runs, close requests go through.
//
// The service stops listening and removes the icon when it goes.
//
// TrayIcon is the small face of the desktop's tray the service needs
// (QSystemTrayIcon, which speaks the status-notifier protocol over D-Bus or
// falls back to the older tray); tests replace it (setTrayFactory).

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    enum class Activation { click, rightClick, other };

    virtual bool isSystemTrayAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Not owned: the service keeps the menu while the icon lives.
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // Opens the context menu (where the desktop does not open it itself).
    virtual void openContextMenu() = 0;

    // Shows the menu where the tray asked for it (see above); the window of
    // its own that it opens on Wayland, if any (the tests look at it).
    static QWidget* showMenu(QMenu* menu);

signals:
    void activated(TrayIcon::Activation activation);
};

class SystemTrayService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kReportContext = "SystemTrayService.initSystemTrayOnDesktop";
    static constexpr const char* kIconAsset = "assets/app_icon128.png";

    using TrayFactory = std::function<std::unique_ptr<TrayIcon>()>;
    // Tests: the tray made by the services built afterwards; empty: QSystemTrayIcon.
    static void setTrayFactory(TrayFactory factory);

    explicit SystemTrayService(QWidget& window, QObject* parent = nullptr);
    ~SystemTrayService() override;

    void initSystemTrayOnDesktop();
    // A close request of the window: hide, or the ordered end without a tray.
    void onWindowClose();

    // Whether the icon is shown (set-up reached its menu step).
    bool hasTray() const { return m_iconShown; }
    TrayIcon* tray() const { return m_tray.get(); }
    QMenu* menu() const { return m_menu.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onActivated(TrayIcon::Activation activation);

    QPointer<QWidget> m_window;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    bool m_listening = false;
    bool m_iconShown = false;
};
