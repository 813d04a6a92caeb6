/*
 * Turns outside text into links and routes them to the application. readAppLinkText is the gate
 * for command-line arguments, while deliverLink takes ready-made QUrl values. The start link waits
 * in m_initialLink until takeInitialLink empties it. Later links go through deliverLink, which
 * keeps them in m_pending until the first listen() sets m_listened and emits them as linkReceived
 * from then on.
 */
#include "business_logic/platform_and_web_services/platform/DeepLinkService.h"

#include "business_logic/services/foundation/ErrorReporter.h"

#include <QStringDecoder>
#include <QTimer>

#include <utility>

QString describeAppLinkTextError(AppLinkTextError error) {
    switch (error) {
        case AppLinkTextError::Empty:
            return QStringLiteral("empty");
        case AppLinkTextError::TooLong:
            return QStringLiteral("too long");
        case AppLinkTextError::NotUtf8:
            return QStringLiteral("not UTF-8");
        case AppLinkTextError::NotALink:
            return QStringLiteral("not a link");
    }
    // Reached for a value outside the enum; the switch has no default, so the compiler can warn
    // when a new enumerator is left out.
    return QStringLiteral("not a link");
}

// Every return sets exactly one of link and error, which lets callers dereference error once link
// is found empty.
AppLinkTextResult readAppLinkText(const QByteArray& text) {
    if (text.isEmpty()) return {std::nullopt, AppLinkTextError::Empty};
    if (text.size() > kMaxAppLinkBytes) return {std::nullopt, AppLinkTextError::TooLong};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // decode() gives a lazy result and the conversion to QString runs it, so hasError() must be
    // asked after this line.
    const QString decoded = decoder.decode(text);
    if (decoder.hasError()) return {std::nullopt, AppLinkTextError::NotUtf8};
    for (const QChar c : decoded) {
        if (c.category() == QChar::Other_Control) return {std::nullopt, AppLinkTextError::NotALink};
    }
    const QUrl link(decoded, QUrl::TolerantMode);
    // "example.com/page" parses as a valid relative address but has no scheme, so it is refused
    // here.
    if (!link.isValid() || link.scheme().isEmpty()) return {std::nullopt, AppLinkTextError::NotALink};
    // Its encoded form is what travels to the running instance.
    if (link.toEncoded().size() > kMaxAppLinkBytes) return {std::nullopt, AppLinkTextError::TooLong};
    return {link, std::nullopt};
}

DeepLinkService::DeepLinkService(std::optional<QUrl> initialLink, Log log)
    : m_initialLink(std::move(initialLink)), m_log(std::move(log)) {}

DeepLinkService& DeepLinkService::instance() {
    static DeepLinkService* const service = new DeepLinkService();  // lives as long as the process
    return *service;
}

std::optional<QUrl> DeepLinkService::initialLinkFromArguments(const QList<QByteArray>& arguments, const Log& log) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        if (argument.startsWith('-')) continue;
        AppLinkTextResult read = readAppLinkText(argument);
        if (read.link) return read.link;
        if (log) log(QStringLiteral("Command-line argument is not a link: ") + describeAppLinkTextError(*read.error));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QUrl>> DeepLinkService::takeInitialLink() {
    // Moving out of an optional would leave it engaged, so the exchange with nullopt is what makes
    // a second read give none.
    std::optional<QUrl> link = std::exchange(m_initialLink, std::nullopt);
    co_return link;
}

QMetaObject::Connection DeepLinkService::listen(QObject* receiver, std::function<void(const QUrl&)> onLink) {
    QMetaObject::Connection connection = connect(this, &DeepLinkService::linkReceived, receiver, onLink);
    if (!m_listened) {
        // Not set back to false: after the first listen() links are no longer kept, even if that
        // listener has gone.
        m_listened = true;
        if (!m_pending.isEmpty()) {
            // Deferred so that the caller holds the returned connection before the first kept link
            // reaches its handler.
            QTimer::singleShot(0, this, [this] {
                const QList<QUrl> pending = std::exchange(m_pending, {});
                for (const QUrl& link : pending) emit linkReceived(link);
            });
        }
    }
    return connection;
}

void DeepLinkService::deliverLink(const QUrl& link) {
    if (m_listened) {
        emit linkReceived(link);
        return;
    }
    // The oldest links win: with eight kept, a ninth is logged without its address and dropped.
    if (m_pending.size() >= kMaxPendingLinks) {
        log(QStringLiteral("AppLink dropped: too many links before the application listens"));
        return;
    }
    m_pending.append(link);
}

void DeepLinkService::log(const QString& line) const {
    if (m_log) m_log(line);
    else addLog(line);
}
