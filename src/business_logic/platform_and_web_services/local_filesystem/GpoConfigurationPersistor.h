#pragma once

// The administrator's preconfiguration file "v6-gpo-configuration.json" in the
// user's application directory. The application only reads it.

#include <QCoroTask>
#include <QString>

#include <optional>

class AsyncLock;

class GpoConfigurationPersistor {
public:
    static constexpr const char* kFileName = "gpo-configuration.json";

    // The file's text, or none when there is no file.
    static QCoro::Task<std::optional<QString>> get();

    static AsyncLock& lock();
};
