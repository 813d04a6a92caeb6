#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget> g_appWindow;

}  // namespace

void registerAppWindow(QWidget* window) { g_appWindow = window; }

void focusAppWindow() {
    QWidget* window = g_appWindow.data();
    if (!window) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
