#pragma once

// The application object of the program. An exception that escapes an event
// handler (a slot, a timer, a widget's event) is caught where the event is
// delivered and reported under AppInitializer::kToolkitErrorContext; the
// event counts as not handled and the program goes on.

#include <QApplication>

class TessarynApplication : public QApplication {
    Q_OBJECT
public:
    TessarynApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
