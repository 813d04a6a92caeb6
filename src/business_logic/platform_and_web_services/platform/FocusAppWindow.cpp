#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"

#include "business_logic/platform_and_web_services/platform/WindowActivation.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

QPointer<QWidget> g_appWindow;
QString g_activationToken;
WindowActivator g_activator;

}  // namespace

void registerAppWindow(QWidget* window) { g_appWindow = window; }

void handActivationToken(const QString& token) { g_activationToken = token; }

bool hasActivationToken() { return !g_activationToken.isEmpty(); }

void setWindowActivatorForTests(WindowActivator activator) { g_activator = std::move(activator); }

void focusAppWindow() {
    // Used once, whatever happens to it.
    const QString token = std::exchange(g_activationToken, QString());
    QWidget* window = g_appWindow.data();
    if (!window) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    const bool asked = g_activator ? g_activator(window->windowHandle(), token)
                                   : WindowActivation::activate(window->windowHandle(), token);
    // Where the compositor could not be asked, the window asks for attention
    // as the platform lets it (on X11 the window manager has activated it).
    if (!asked && !QGuiApplication::platformName().startsWith(QLatin1String("xcb"))) QApplication::alert(window);
}
