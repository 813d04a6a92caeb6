#pragma once

// The program's one window. It opens kDefaultSize, or as much of it as the
// available area of its screen holds with the window's frame (a small
// screen, a scaled one: 1920 x 1200 at scale 2 is 960 x 600). Whenever it
// shows again (from the tray), moves to another screen, learns its frame
// from the window manager, or its screen's available area shrinks, a window
// larger than that area is made to fit it (never larger than it was, never
// moved: the window manager keeps placing it).

#include <QMainWindow>
#include <QMargins>
#include <QMetaObject>
#include <QRect>
#include <QSize>

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{960, 640};

    explicit MainWindow(QWidget* parent = nullptr);

    // A window of that size with that frame, made to fit the available area:
    // each side at most what the area leaves it with the frame, never less
    // than minimum.
    static QSize fittedSize(QSize size, QMargins frame, QSize available, QSize minimum = {});

protected:
    bool event(QEvent* event) override;

private:
    // Makes the window fit its screen's available area (see fittedSize).
    void fitInScreen();
    void followScreen(QScreen* screen);

    QMetaObject::Connection m_availableChange;
    bool m_screenFollowed = false;
};
