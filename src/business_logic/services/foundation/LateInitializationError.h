#pragma once

// A value that is fixed once during start-up was set a second time, or read
// before it was set. The message names the value.

#include <QString>

#include <stdexcept>

class LateInitializationError : public std::logic_error {
public:
    // "Field '<name>' has already been initialized."
    static LateInitializationError alreadyInitialized(const QString& name) {
        return LateInitializationError(QStringLiteral("Field '%1' has already been initialized.").arg(name));
    }
    // "Field '<name>' has not been initialized."
    static LateInitializationError notInitialized(const QString& name) {
        return LateInitializationError(QStringLiteral("Field '%1' has not been initialized.").arg(name));
    }

private:
    explicit LateInitializationError(const QString& message) : std::logic_error(message.toStdString()) {}
};
