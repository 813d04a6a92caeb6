#include "app/MainWindow.h"

#include "gui/app/Assets.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <utility>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tessaryn"));
    setWindowIcon(QIcon(QPixmap::fromImage(AssetGenImage(QStringLiteral("assets/app_icon128.png")).image())));
    resize(kDefaultSize);
}

QSize MainWindow::fittedSize(QSize size, QMargins frame, QSize available, QSize minimum) {
    if (available.isEmpty()) return size;
    const QSize room = available.shrunkBy(frame);
    return size.boundedTo(room).expandedTo(minimum);
}

QPoint MainWindow::framePositionWithin(QRect frame, QRect available) {
    if (available.isEmpty()) return frame.topLeft();
    const int x = std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
    const int y = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
    return {x, y};
}

QMargins MainWindow::firstFitFrame(QMargins frame, bool desktopTold) {
    if (desktopTold) return frame;
    return QMargins(std::max(frame.left(), kUntoldDesktopRoom.left()), std::max(frame.top(), kUntoldDesktopRoom.top()),
                    std::max(frame.right(), kUntoldDesktopRoom.right()),
                    std::max(frame.bottom(), kUntoldDesktopRoom.bottom()));
}

void MainWindow::fitInScreen(bool moveIn) {
    const QScreen* screen = this->screen();
    if (!screen || isMaximized() || isFullScreen()) return;
    const QRect available = screen->availableGeometry();
    if (available.isEmpty()) return;
    const QWindow* window = windowHandle();
    const QMargins frame = window ? window->frameMargins() : QMargins();
    // The first size: with room for what the desktop does not tell.
    const QMargins sizedWith = std::exchange(m_firstFitDone, true)
                                   ? frame
                                   : firstFitFrame(frame, !QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
    const QSize fitted = fittedSize(size(), sizedWith, available.size(), minimumSize());
    if (fitted != size()) resize(fitted);
    // Only a window the window manager already placed is moved: it places a new one.
    if (!moveIn || !m_placed || !isVisible()) return;
    const QRect framed(pos(), fitted.grownBy(frame));
    const QPoint within = framePositionWithin(framed, available);
    if (within != framed.topLeft()) move(within);
}

void MainWindow::followScreen(QScreen* screen) {
    disconnect(m_availableChange);
    if (screen) {
        // A panel that takes room moves the window out from under it.
        m_availableChange = connect(screen, &QScreen::availableGeometryChanged, this, [this] { fitInScreen(true); });
    }
    fitInScreen(true);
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
            fitInScreen(true);
        }
        break;
    // The window manager framed and placed the window (or the user moved it):
    // its frame is known now; where it lies is left as it is.
    case QEvent::Move:
        if (isVisible()) m_placed = true;
        fitInScreen(false);
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}
