#pragma once

// Whether the application window is in front of the user. Visibility is
// decided by the main window's own events:
//
// - activation (the window gets the focus): visible;
// - minimising, or closing (which hides the window into the tray): hidden;
// - every other window event (deactivation, restoring without focus, moves,
//   resizes, maximising, full screen) changes nothing.
//
// The program installs the listener on its main window with start(), once,
// before the business logic starts. Readers: the auto-lock timer, the
// emergency-message fetch, the restored-connectivity synchronisation and the
// error reporter's sending gate (`[] { return isAppVisibleNotifier().value(); }`).
//
// Beside it, whether a window of the application is the active one (the
// application's state as the desktop gives it, QGuiApplication::applicationState):
// focus moved to another application leaves the main window visible but the
// application inactive. The automatic lock counts both (see AutolockHold.h).

#include "business_logic/business_state/app_indicators/AppVisibility.h"

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

class AppVisibilityListener final : public QObject {
    Q_OBJECT

public:
    explicit AppVisibilityListener(ObservableValue<bool>& visible, QObject* parent = nullptr);
    AppVisibilityListener(ObservableValue<bool>& visible, ObservableValue<bool>& active, QObject* parent = nullptr);

    // Sets visible, then visible := the window is not minimised, then watches
    // the window's events. A second call moves the watch to the new window.
    // In a graphical application it also keeps active (isAppActiveNotifier
    // for the listener of the run) equal to "the application state is
    // Qt::ApplicationActive".
    void start(QWidget* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ObservableValue<bool>& m_visible;
    ObservableValue<bool>* m_active = nullptr;
    QPointer<QWidget> m_window;
    bool m_watchingApplicationState = false;
};

// The listener of the whole run (over isAppVisibleNotifier()), created at first use.
AppVisibilityListener& appVisibilityListener();
