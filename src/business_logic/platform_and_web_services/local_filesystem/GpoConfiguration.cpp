/*
 * Turns the persistor's text into a model, and falls back to the empty model when that text is not
 * usable JSON.
 */
#include "business_logic/platform_and_web_services/local_filesystem/GpoConfiguration.h"

#include "business_logic/platform_and_web_services/local_filesystem/GpoConfigurationPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <exception>

GpoConfigurationModel GpoConfiguration::fromText(const QString& text) {
    const Json json = parseJson(text.toStdString());
    return GpoConfigurationModel{jsonread::optionalString(jsonread::object(json), "proConfigUrl")};
}

QCoro::Task<GpoConfigurationModel> GpoConfiguration::get() {
    const std::optional<QString> text = co_await GpoConfigurationPersistor::get();
    if (!text) co_return GpoConfigurationModel{};
    // Only JsonError is absorbed here. Any other exception, including one from the read above,
    // which is outside the try, reaches the awaiting caller.
    try {
        co_return fromText(*text);
    } catch (const JsonError&) {
        QString line = QString::fromLatin1(kLogPrefix) + describeException(std::current_exception());
        // tryWrite is noexcept, so a failing log cannot keep the caller from the empty model.
        LocalLogger::shared().tryWrite(line);
    }
    co_return GpoConfigurationModel{};
}
