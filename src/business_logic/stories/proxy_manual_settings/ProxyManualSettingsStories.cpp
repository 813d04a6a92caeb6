/*
 * Both stories hand the typed text on to ProxiedRequest unparsed and differ in what they do with a
 * failure. Saving passes it to the error reporter and completes normally; testing turns it into a
 * text for the caller to show.
 */
#include "business_logic/stories/proxy_manual_settings/ProxyManualSettingsStories.h"

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/ProxyTestError.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <exception>
#include <utility>

QCoro::Task<> storySaveManualProxyConfig(QString proxyText) {
    const QString story = QStringLiteral("storySaveManualProxyConfig");
    addLog(story);
    try {
        co_await ProxiedRequest::saveManualProxyConfig(std::move(proxyText));
    } catch (...) {
        reportException(std::current_exception(), story);
    }
}

QCoro::Task<std::optional<QString>> storyTestManualProxyConfig(QString proxyText) {
    addLog(QStringLiteral("storyTestManualProxyConfig"));
    // Kept beyond the handler so that one exception can be rethrown to sort it by type and still
    // be given to describeException.
    std::exception_ptr failure;
    try {
        co_await ProxiedRequest::testProxy(std::move(proxyText));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const ProxyTestError& error) {
        co_return QStringLiteral("Exception: ") + error.message();
    } catch (...) {
        co_return QStringLiteral("Exception: ") + describeException(failure);
    }
}
