#pragma once

// The proxy settings screen: storing the manual HTTPS proxy, and testing a
// request through a proxy before it is stored.

#include <QCoroTask>
#include <QString>

#include <optional>

// Logs "storySaveManualProxyConfig"; ProxiedRequest::saveManualProxyConfig
// (an empty text, or the detected proxy, clears the manual setting). A
// failure is reported under "storySaveManualProxyConfig".
QCoro::Task<> storySaveManualProxyConfig(QString proxyText);

// Logs "storyTestManualProxyConfig"; ProxiedRequest::testProxy through that
// proxy ("DIRECT" when empty). Completes with none when the test passed, else
// with "Exception: " followed by the failure's message (for the test's own
// failures: "Request to <origin> returned a status <n> instead of 200." or
// "Bad certificate for <host>."). Nothing is reported.
QCoro::Task<std::optional<QString>> storyTestManualProxyConfig(QString proxyText);
