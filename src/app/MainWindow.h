#pragma once

// The program's one window. It opens kDefaultSize, or as much of it as the
// available area of its screen holds with the window's frame (a small
// screen, a scaled one: 1920 x 1200 at scale 2 is 960 x 600). Whenever it
// shows again (from the tray), moves to another screen, learns its frame
// from the window manager, or its screen's available area changes, a window
// larger than that area is made to fit it (never larger than it was). When it
// shows again, changes screen, or a panel takes room (the available area
// shrinks under it), a window that then lies partly outside that area is
// also moved into it, frame and all: its title bar never stays under a
// panel. A move of the user's own (dragging the window half off the screen)
// is left as it is.
//
// A screen without an area (no monitor active: the toolkit's stand-in screen
// of no size) never shrinks the window: it keeps its size until a real
// screen exists, and shows there.
//
// Where the window system tells neither the desktop's panels nor the frame it
// draws (Wayland: the available area is the whole output), the first size
// leaves kUntoldDesktopRoom for them, so that a small output still shows the
// panels and the title bar.

#include <QMainWindow>
#include <QMargins>
#include <QMetaObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{960, 640};

    explicit MainWindow(QWidget* parent = nullptr);

    // A window of that size with that frame, made to fit the available area:
    // each side at most what the area leaves it with the frame, never less
    // than minimum. An empty area (no monitor) leaves the size as it is.
    static QSize fittedSize(QSize size, QMargins frame, QSize available, QSize minimum = {});
    // Where a window whose frame is that rectangle goes to lie within the
    // available area: moved the least, its top left corner kept inside the
    // area when the frame is larger than it. An empty area leaves it.
    static QPoint framePositionWithin(QRect frame, QRect available);

    // What the first size leaves around the window where the desktop is
    // untold: a title bar and borders, a panel above and one below.
    static constexpr QMargins kUntoldDesktopRoom{16, 64, 16, 48};
    // The frame the first size is fitted with: the window's own where the
    // desktop is told, else each side the larger of it and kUntoldDesktopRoom.
    static QMargins firstFitFrame(QMargins frame, bool desktopTold);

protected:
    bool event(QEvent* event) override;

private:
    // Makes the window fit its screen's available area (see fittedSize), and,
    // with moveIn, lie within it (framePositionWithin).
    void fitInScreen(bool moveIn);
    void followScreen(QScreen* screen);

    QMetaObject::Connection m_availableChange;
    bool m_screenFollowed = false;
    // The window manager placed the window once (a move while it was shown).
    bool m_placed = false;
    bool m_firstFitDone = false;
};
