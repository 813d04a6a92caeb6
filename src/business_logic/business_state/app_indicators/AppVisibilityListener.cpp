#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"

#include "business_logic/business_state/UiThread.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

AppVisibilityListener::AppVisibilityListener(ObservableValue<bool>& visible, QObject* parent)
    : QObject(parent), m_visible(visible) {}

AppVisibilityListener::AppVisibilityListener(ObservableValue<bool>& visible, ObservableValue<bool>& active,
                                             QObject* parent)
    : QObject(parent), m_visible(visible), m_active(&active) {}

void AppVisibilityListener::start(QWidget* window) {
    assertUiThread();
    if (m_active && !m_watchingApplicationState && qGuiApp) {
        m_watchingApplicationState = true;
        m_active->setValue(QGuiApplication::applicationState() == Qt::ApplicationActive);
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { m_active->setValue(state == Qt::ApplicationActive); });
    }
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    m_visible.setValue(true);
    if (!window) return;
    m_visible.setValue(!window->isMinimized());
    window->installEventFilter(this);
}

bool AppVisibilityListener::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            m_visible.setValue(true);
            break;
        case QEvent::WindowStateChange:
            // Only minimising counts; restoring or maximising waits for the activation.
            if (m_window->isMinimized()) m_visible.setValue(false);
            break;
        case QEvent::Close:
            m_visible.setValue(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);  // the window still gets every event
}

AppVisibilityListener& appVisibilityListener() {
    static AppVisibilityListener listener(isAppVisibleNotifier(), isAppActiveNotifier());
    return listener;
}

// Compiled here rather than with the layer's other meta-objects, so that
// a program that never uses the listener does not link it (nor Qt Widgets).
#include "moc_AppVisibilityListener.cpp"
