#pragma once

// The toasts the stories show: an error, a success, a piece of information
// or a warning, one short text each. The application shell registers its toast widget in
// the service registry under this interface; while none is registered a toast
// goes nowhere. The text is shown as plain text (it may come from a server).

#include <QString>

#include <utility>
#include <vector>

class TessarynNotifications {
public:
    enum class Kind { info, success, warning, error };

    virtual ~TessarynNotifications() = default;
    virtual void show(Kind kind, const QString& text) = 0;
    // Several toasts shown together, in order, none replacing another. By
    // default each is shown in turn.
    virtual void showSeveral(const std::vector<std::pair<Kind, QString>>& entries);

    // Hand the text to the registered toasts, if any. A failure of the toasts
    // is reported under "TessarynNotifications" and not passed on.
    static void error(const QString& text);
    static void success(const QString& text);
    static void info(const QString& text);
    static void warning(const QString& text);
    static void several(const std::vector<std::pair<Kind, QString>>& entries);
};
