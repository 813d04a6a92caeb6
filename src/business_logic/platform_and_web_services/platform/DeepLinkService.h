#pragma once

// The links the desktop hands the application: the one it was started with
// (the command line) and those of later starts, which the running instance
// receives (app/SingleInstance.h) and passes on here.
//
// A link is outside text from any web page or file: readAppLinkText checks
// its size, its encoding and that it reads as an address with a scheme, and
// says why it refused it without quoting it (its query may hold codes, keys
// and server addresses).
//
// Later links delivered before anyone listens (a second start while the
// first one is still starting) are kept, up to kMaxPendingLinks, and handed
// to the first listener from the event loop; further ones are dropped with a
// log line.
//
// Event-loop thread only.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Why a text was not taken as a link.
enum class AppLinkTextError {
    Empty,
    TooLong,      // over kMaxAppLinkBytes
    NotUtf8,
    NotALink,     // no address with a scheme
};

// "empty", "too long", "not UTF-8", "not a link".
QString describeAppLinkTextError(AppLinkTextError error);

struct AppLinkTextResult {
    std::optional<QUrl> link;
    std::optional<AppLinkTextError> error;
};

// The most bytes a link may have (command line and local socket alike).
inline constexpr qsizetype kMaxAppLinkBytes = 8192;

// The link of a text: not empty, at most kMaxAppLinkBytes bytes of UTF-8,
// no control character, read (tolerantly, as QUrl does) as an address with a
// scheme whose encoded form also holds in kMaxAppLinkBytes.
AppLinkTextResult readAppLinkText(const QByteArray& text);

class DeepLinkService final : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxPendingLinks = 8;
    using Log = std::function<void(const QString&)>;

    // log defaults to the error reporter's addLog.
    explicit DeepLinkService(std::optional<QUrl> initialLink = std::nullopt, Log log = {});

    // The process-wide service, created on first use (with no initial link
    // unless setInitialLink was called before anyone read it).
    static DeepLinkService& instance();

    // The first command-line argument (after the program's name) that is not
    // an option ("-..."), when readAppLinkText takes it; arguments it refuses
    // are skipped with a log line naming the reason only.
    static std::optional<QUrl> initialLinkFromArguments(const QList<QByteArray>& arguments, const Log& log = {});

    void setInitialLink(std::optional<QUrl> link) { m_initialLink = std::move(link); }

    // The link the application was started with, once: later reads give none.
    QCoro::Task<std::optional<QUrl>> takeInitialLink();

    // Calls onLink for each later link, in order, until receiver is destroyed
    // or the connection is dropped; links kept before the first listener come
    // from the event loop.
    QMetaObject::Connection listen(QObject* receiver, std::function<void(const QUrl&)> onLink);

public slots:
    // A later link (from the running instance's socket).
    void deliverLink(const QUrl& link);

signals:
    void linkReceived(const QUrl& link);

private:
    void log(const QString& line) const;

    std::optional<QUrl> m_initialLink;
    Log m_log;
    QList<QUrl> m_pending;
    bool m_listened = false;
};
