#include "app/MainWindow.h"

#include "gui/app/Assets.h"

#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tessaryn"));
    setWindowIcon(QIcon(QPixmap::fromImage(AssetGenImage(QStringLiteral("assets/app_icon128.png")).image())));
    resize(kDefaultSize);
}

QSize MainWindow::fittedSize(QSize size, QMargins frame, QSize available, QSize minimum) {
    const QSize room = available.shrunkBy(frame);
    return size.boundedTo(room).expandedTo(minimum);
}

void MainWindow::fitInScreen() {
    const QScreen* screen = this->screen();
    if (!screen || isMaximized() || isFullScreen()) return;
    const QWindow* window = windowHandle();
    const QMargins frame = window ? window->frameMargins() : QMargins();
    const QSize fitted = fittedSize(size(), frame, screen->availableGeometry().size(), minimumSize());
    if (fitted != size()) resize(fitted);
}

void MainWindow::followScreen(QScreen* screen) {
    disconnect(m_availableChange);
    if (screen) m_availableChange = connect(screen, &QScreen::availableGeometryChanged, this, [this] { fitInScreen(); });
    fitInScreen();
}

bool MainWindow::event(QEvent* event) {
    switch (event->type()) {
    // Before the window is shown: its size as the screen holds it.
    case QEvent::Show:
        if (!m_screenFollowed && windowHandle()) {
            m_screenFollowed = true;
            connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) { followScreen(screen); });
            followScreen(windowHandle()->screen());
        } else {
            fitInScreen();
        }
        break;
    // The window manager framed and placed the window: its frame is known now.
    case QEvent::Move:
        fitInScreen();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}
