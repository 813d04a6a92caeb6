#include "gui/services/SystemTray.h"

#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"
#include "business_logic/platform_and_web_services/platform/WindowActivation.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "gui/app/Assets.h"
#include "gui/services/AppQuit.h"
#include "gui/theme/TessarynThemeData.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon() {
        connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
                case QSystemTrayIcon::Trigger: emit activated(Activation::click); break;
                case QSystemTrayIcon::Context: emit activated(Activation::rightClick); break;
                default: emit activated(Activation::other); break;
            }
        });
    }
    bool isSystemTrayAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setIcon(const QIcon& icon) override { m_icon.setIcon(icon); }
    void setToolTip(const QString& text) override { m_icon.setToolTip(text); }
    void setContextMenu(QMenu* menu) override { m_icon.setContextMenu(menu); }
    void show() override { m_icon.show(); }
    void hide() override { m_icon.hide(); }
    bool isVisible() const override { return m_icon.isVisible(); }
    // Qt's fallback tray (X11) has opened the menu already when it reports a
    // right click; over D-Bus, Qt reports the host's ContextMenu call and
    // shows nothing.
    void openContextMenu() override {
        QMenu* menu = m_icon.contextMenu();
        if (menu && !menu->isVisible()) showMenu(menu);
    }

private:
    QSystemTrayIcon m_icon;
};

// The tray's menu where no pop-up can open without a window of the program
// under it: a small window of its own, one button per entry.
class TrayMenuWindow final : public QWidget {
public:
    explicit TrayMenuWindow(QMenu* menu) : QWidget(nullptr, Qt::Window) {
        setWindowTitle(QStringLiteral("Tessaryn"));
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(0);
        // Its size is its content's: window managers float a window they cannot resize.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // Entries of a menu's size (the style sheet's own minimums win over the widgets').
        setStyleSheet(QStringLiteral("QPushButton { min-width: 200px; min-height: 40px; }"));
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            auto* button = new QPushButton(action->text(), this);
            TessarynThemeData::setButtonStyle(button, ButtonStyle::text);
            button->setAutoDefault(true);  // Enter presses the focused entry
            button->setEnabled(action->isEnabled());
            connect(button, &QPushButton::clicked, this, [this, entry = QPointer<QAction>(action)] {
                close();
                if (entry) entry->trigger();
            });
            layout->addWidget(button);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) close();
        else QWidget::keyPressEvent(event);
    }
    bool event(QEvent* event) override {
        // Left for another window: gone, as a menu goes.
        if (event->type() == QEvent::WindowDeactivate) close();
        return QWidget::event(event);
    }
};

SystemTrayService::TrayFactory& systemTrayFactory() {
    static SystemTrayService::TrayFactory factory;
    return factory;
}

}  // namespace

void SystemTrayService::setTrayFactory(TrayFactory factory) { systemTrayFactory() = std::move(factory); }

QWidget* TrayIcon::showMenu(QMenu* menu) {
    if (!menu) return nullptr;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        menu->popup(QCursor::pos());
        return nullptr;
    }
    // One at a time: asked again, the one shown comes forward.
    static QPointer<TrayMenuWindow> shown;
    if (!shown) shown = new TrayMenuWindow(menu);
    shown->show();
    shown->raise();
    WindowActivation::activate(shown->windowHandle(), {});
    return shown.data();
}

SystemTrayService::SystemTrayService(QWidget& window, QObject* parent)
    : QObject(parent), m_window(&window),
      m_tray(systemTrayFactory() ? systemTrayFactory()() : std::unique_ptr<TrayIcon>(std::make_unique<QtTrayIcon>())) {}

SystemTrayService::~SystemTrayService() {
    if (m_listening && m_window) m_window->removeEventFilter(this);
    if (m_tray) {
        m_tray->setContextMenu(nullptr);
        m_tray->hide();
    }
    m_tray.reset();
    m_menu.reset();
}

void SystemTrayService::initSystemTrayOnDesktop() {
    try {
        // 1. The close requests come here; the run no longer ends with its last window.
        if (!m_window) throw std::runtime_error("the application window is gone");
        QApplication::setQuitOnLastWindowClosed(false);
        m_window->installEventFilter(this);
        m_listening = true;

        // 2. The icon. A desktop without a tray is no fault: closing the window then ends the run.
        if (!m_tray->isSystemTrayAvailable()) {
            addLog(QStringLiteral("SystemTrayService: no system tray on this desktop"));
            return;
        }
        const QImage image = AssetGenImage(QString::fromLatin1(kIconAsset)).image();
        if (image.isNull()) throw std::runtime_error("the tray icon's picture cannot be read");
        m_tray->setIcon(QIcon(QPixmap::fromImage(image)));
        m_tray->setToolTip(QStringLiteral("Tessaryn by Ostrel"));
        m_tray->show();
        m_iconShown = true;

        // 3. The menu, in the language of the set-up.
        m_menu = std::make_unique<QMenu>();
        QAction* open = m_menu->addAction(tr("Open"));
        connect(open, &QAction::triggered, this, [] { focusAppWindow(); });
        QAction* quit = m_menu->addAction(tr("Quit"));
        connect(quit, &QAction::triggered, this, [] { AppQuit::requestQuit(); });
        m_tray->setContextMenu(m_menu.get());

        // 4. The icon's events.
        connect(m_tray.get(), &TrayIcon::activated, this, &SystemTrayService::onActivated);
    } catch (...) {
        reportCurrentException(QString::fromLatin1(kReportContext));
    }
}

void SystemTrayService::onWindowClose() {
    if (!m_iconShown) {
        AppQuit::requestQuit();
        return;
    }
    if (m_window) m_window->hide();
}

bool SystemTrayService::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close && !AppQuit::isQuitting()) {
        event->ignore();
        onWindowClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void SystemTrayService::onActivated(TrayIcon::Activation activation) {
    switch (activation) {
        case TrayIcon::Activation::click:
            focusAppWindow();
            break;
        case TrayIcon::Activation::rightClick:
            m_tray->openContextMenu();
            break;
        case TrayIcon::Activation::other:
            break;
    }
}
