/*
 * Compares the current thread with the one the application object lives in.
 */
#include "business_logic/business_state/UiThread.h"

#include <QCoreApplication>
#include <QThread>

bool isUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}
