#pragma once

// The proxy test's own failures (the proxy works but the answer is not the
// expected one, or the certificate seen through it is refused). The message
// is shown to the user as it is; it names the personal service, never the
// proxy setting.

#include <QString>

#include <stdexcept>

class ProxyTestError final : public std::runtime_error {
public:
    explicit ProxyTestError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
