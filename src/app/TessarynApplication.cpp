/*
 * Passes events on to Qt and turns an escaping exception into a report.
 */
#include "app/TessarynApplication.h"

#include "app/AppInitializer.h"

#include <exception>

// By reference: QApplication keeps referring to argc, so a by-value parameter would dangle.
TessarynApplication::TessarynApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TessarynApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Captured here, while the exception is still being handled.
        AppInitializer::onToolkitError(std::current_exception());
        return false;
    }
}
