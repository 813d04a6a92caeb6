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

#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

// false until start(). UI thread only.
ObservableValue<bool>& isAppVisibleNotifier();

class AppVisibilityListener final : public QObject {
    Q_OBJECT

public:
    explicit AppVisibilityListener(ObservableValue<bool>& visible, QObject* parent = nullptr);

    // Sets visible, then visible := the window is not minimised, then watches
    // the window's events. A second call moves the watch to the new window.
    void start(QWidget* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ObservableValue<bool>& m_visible;
    QPointer<QWidget> m_window;
};

// The listener of the whole run (over isAppVisibleNotifier()), created at first use.
AppVisibilityListener& appVisibilityListener();
