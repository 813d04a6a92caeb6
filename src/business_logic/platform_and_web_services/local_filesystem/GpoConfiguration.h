#pragma once

// The administrator's preconfiguration: the Pro server to use when the user
// creates a Pro vault from it. Read from the per-user file of
// GpoConfigurationPersistor, a JSON object {"proConfigUrl": text}.

#include <QCoroTask>
#include <QString>

#include <optional>

struct GpoConfigurationModel {
    // The company's Pro server address; absent when not preconfigured.
    std::optional<QString> proConfigUrl;

    bool operator==(const GpoConfigurationModel&) const = default;
};

class GpoConfiguration {
public:
    static constexpr const char* kLogPrefix = "Error in GpoConfiguration.getPreconfiguredUrl: ";

    // The preconfiguration; no file gives the empty model. A file that is not a
    // JSON object, or whose "proConfigUrl" is not a text, gives the empty model
    // and the log line kLogPrefix + the error (which never quotes the file).
    static QCoro::Task<GpoConfigurationModel> get();

    // The model of a file's text; JsonFormatError / JsonTypeError when unusable.
    static GpoConfigurationModel fromText(const QString& text);
};
