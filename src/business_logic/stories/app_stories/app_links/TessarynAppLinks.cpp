/*
 * Sorts the links the application is opened with by kind and starts the handler of that kind. The
 * story takes the initial link, listens for later ones, and only then handles the initial one;
 * both paths meet in _handleAppLink, which drops a link that is too long, repeats a parameter or
 * has a kind still running. Handlers run as tasks nobody waits for, and the set-up and pairing
 * kinds start only after the user confirms. The handler table, the in-progress marks and the
 * listening connection are statics that last as long as the process.
 */
#include "business_logic/stories/app_stories/app_links/TessarynAppLinks.h"

#include "business_logic/platform_and_web_services/platform/AppLinkScheme.h"
#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/totp/TotpStories.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/connector/ConnectorStories.h"
#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"
#include "business_logic/stories/pro_setup/ProSetupStory.h"
#include "business_logic/stories/sso/SSO.h"
#include "business_logic/stories/totp/TotpLinkStory.h"
#include "business_logic/stories/trusted_contacts/ContactProtocolStories.h"

#include <QSet>
#include <QUrlQuery>

#include <stdexcept>
#include <utility>

namespace {

const QString kStoryContext = QStringLiteral("storyReadInitialAppLinkAndListen");
const QString kHandleContext = QStringLiteral("_handleAppLink");

std::size_t indexOf(AppLinkKind kind) { return static_cast<std::size_t>(kind); }

// One mark per kind, all false at the start. A running handler holds back links of its own kind
// only; other kinds may run beside it.
std::array<bool, kAppLinkKindCount>& inProgress() {
    static std::array<bool, kAppLinkKindCount> running{};
    return running;
}

// Kept between runs of the story so that a new run can drop the listener of the previous one.
// Until the first run it is an empty connection, which disconnect accepts without effect.
QMetaObject::Connection& laterLinksConnection() {
    static QMetaObject::Connection connection;
    return connection;
}

bool isOwnScheme(const QUrl& uri) { return uri.scheme() == kAppLinkScheme; }

// Names are compared decoded, so "code" and "c%6Fde" count as the same parameter. queryItemValue
// returns the first of several values; refusing repeats keeps the value shown in the confirmation
// from differing from one read elsewhere.
bool hasRepeatedParameter(const QUrl& uri) {
    QSet<QString> seen;
    for (const auto& [key, value] : QUrlQuery(uri).queryItems(QUrl::FullyDecoded)) {
        if (seen.contains(key)) return true;
        seen.insert(key);
    }
    return false;
}

bool asksConfirmation(AppLinkKind kind) {
    return kind == AppLinkKind::proSetup || kind == AppLinkKind::devicePairing;
}

// What the confirmation shows: the host of a set-up link's server; the first
// part of a pairing link's code (the transfer's identifier, which the inviting
// device shows too; the parts that open the transfer are never shown).
QString shownText(AppLinkKind kind, const QUrl& uri) {
    if (kind == AppLinkKind::devicePairing) {
        const QString code = QUrlQuery(uri).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        // A code of 1234-ab-cd shows 1234.
        return code.section(u'-', 0, 0);
    }
    if (kind != AppLinkKind::proSetup) return {};
    const std::optional<QString> serverUrl = ProSetupLinks::serverUrlParameter(uri);
    if (!serverUrl) return {};
    // An address that fails the strict parse gives an invalid QUrl, whose host is empty, so the
    // text is empty too. Path and port are left out of what is shown.
    return QUrl(serverUrl->trimmed(), QUrl::StrictMode).host();
}

QString slotName(AppLinkKind kind) { return QStringLiteral("TessarynAppLinks.handler(") + appLinkKindName(kind) + u')'; }

// The co_return makes the lambda a coroutine, so an exception from handle is kept in the task and
// comes out at the co_await in runHandler, as it does for the asynchronous handlers.
TessarynAppLinks::LinkHandler fromSync(void (*handle)(const QUrl&)) {
    return [handle](QUrl uri) -> QCoro::Task<> {
        handle(uri);
        co_return;
    };
}

std::array<TessarynAppLinks::LinkHandler, kAppLinkKindCount> defaultHandlers() {
    std::array<TessarynAppLinks::LinkHandler, kAppLinkKindCount> handlers;
    handlers[indexOf(AppLinkKind::contactProtocol)] = [](QUrl uri) {
        return ContactProtocolStories::handleContactProtocolLink(std::move(uri));
    };
    handlers[indexOf(AppLinkKind::connector)] = [](QUrl uri) {
        return ConnectorStories::handleConnectorLink(std::move(uri));
    };
    handlers[indexOf(AppLinkKind::totp)] = [](QUrl uri) { return TotpLinkStory::handleTotpLink(std::move(uri)); };
    handlers[indexOf(AppLinkKind::browserSetup)] = [](QUrl) -> QCoro::Task<> {
        // The slot is read when a link arrives, not when the table is built, so a callback set
        // later is still found.
        const auto& show = BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog;
        if (!show) throw UnsetCallbackSlotError(QStringLiteral("BrowserExtensionConfigStories.showBrowserExtensionSetupsDialog"));
        show();
        co_return;
    };
    handlers[indexOf(AppLinkKind::proSetup)] = fromSync(&ProSetupStory::handleProSetupLink);
    handlers[indexOf(AppLinkKind::devicePairing)] = fromSync(&PersoPairingStories::handlePersoDevicePairingLink);
    handlers[indexOf(AppLinkKind::openidRedirect)] = [](QUrl uri) { return SSO::onOpenidRedirect(std::move(uri)); };
    return handlers;
}

std::array<TessarynAppLinks::LinkHandler, kAppLinkKindCount>& handlers() {
    // Filled on first use. handler() gives out references into this table, so a handler assigned
    // there stays in place for later links.
    static std::array<TessarynAppLinks::LinkHandler, kAppLinkKindCount> table = defaultHandlers();
    return table;
}

// Clears the kind's in-progress mark when the handler ends, however it ends.
class InProgressMark {
public:
    explicit InProgressMark(AppLinkKind kind) : m_kind(kind) { inProgress()[indexOf(kind)] = true; }
    ~InProgressMark() { inProgress()[indexOf(m_kind)] = false; }
    // Not copyable: the end of a copy would clear the mark while the handler still runs.
    InProgressMark(const InProgressMark&) = delete;
    InProgressMark& operator=(const InProgressMark&) = delete;

private:
    AppLinkKind m_kind;
};

// uri and handler are taken by value because the task may outlive the caller. The mark lives in
// the coroutine's frame, so it also covers the time the confirmation is open and is cleared on
// refusal or exception.
QCoro::Task<> runHandler(AppLinkKind kind, QUrl uri, TessarynAppLinks::LinkHandler handler) {
    const InProgressMark mark(kind);
    if (asksConfirmation(kind)) {
        // Stays false when no confirmation callback is set, so a link that needs one is then
        // dropped.
        bool confirmed = false;
        // A copy, so that replacing the callback while the question is open does not destroy the
        // one being awaited.
        if (const TessarynAppLinks::ConfirmLinkAction confirm = TessarynAppLinks::confirmLinkAction) {
            confirmed = co_await confirm(kind, shownText(kind, uri));
        }
        if (!confirmed) {
            addLog(QStringLiteral("AppLink ignored: ") + appLinkKindName(kind) + QStringLiteral(" not confirmed"));
            co_return;
        }
    }
    co_await handler(std::move(uri));
}

void onLaterLink(const QUrl& uri) {
    addLog(QStringLiteral("AppLink = ") + TessarynAppLinks::loggedLink(uri));
    TessarynAppLinks::_handleAppLink(uri);
    // Reached for ignored links as well, since _handleAppLink catches what it raises.
    if (TessarynAppLinks::bringWindowForward) TessarynAppLinks::bringWindowForward();
    else focusAppWindow();
}

}  // namespace

QString appLinkKindName(AppLinkKind kind) {
    switch (kind) {
        case AppLinkKind::contactProtocol:
            return QStringLiteral("contactProtocol");
        case AppLinkKind::connector:
            return QStringLiteral("connector");
        case AppLinkKind::browserSetup:
            return QStringLiteral("browserSetup");
        case AppLinkKind::proSetup:
            return QStringLiteral("proSetup");
        case AppLinkKind::devicePairing:
            return QStringLiteral("devicePairing");
        case AppLinkKind::totp:
            return QStringLiteral("totp");
        case AppLinkKind::openidRedirect:
            return QStringLiteral("openidRedirect");
    }
    return {};
}

TessarynAppLinks::LinkHandler& TessarynAppLinks::handler(AppLinkKind kind) { return handlers()[indexOf(kind)]; }

// Only the path is added to the origin: the query can hold values such as the pairing code, which
// must stay out of the log.
QString TessarynAppLinks::loggedLink(const QUrl& uri) { return getSafeOrigin(uri) + u'/' + uri.path(); }

// The first test that matches decides, so reordering them can change the kind of a link that two
// of them accept. An invalid or empty link has no kind.
std::optional<AppLinkKind> TessarynAppLinks::appLinkKind(const QUrl& uri) {
    if (!uri.isValid() || uri.isEmpty()) return std::nullopt;
    if (ContactProtocolStories::isContactProcotol(uri)) return AppLinkKind::contactProtocol;
    if (isOwnScheme(uri) && ConnectorStories::isConnectorProcotolLink(uri)) return AppLinkKind::connector;
    if (isOwnScheme(uri) && BrowserExtensionConfigStories::isBrowserSetupLink(uri)) return AppLinkKind::browserSetup;
    if (ProSetupStory::isProSetupLink(uri)) return AppLinkKind::proSetup;
    if (isOwnScheme(uri) && PersoPairingStories::isDevicePairingLink(uri)) return AppLinkKind::devicePairing;
    if (TotpStories::validateTotpUri(uri)) return AppLinkKind::totp;
    if (SSO::isOpenidRedirectLink(uri)) return AppLinkKind::openidRedirect;
    return std::nullopt;
}

bool TessarynAppLinks::isInProgress(AppLinkKind kind) { return inProgress()[indexOf(kind)]; }

// Returns once the handler is started, without its result. Exceptions raised here are reported
// under the handler's context and do not reach the caller.
void TessarynAppLinks::_handleAppLink(const QUrl& uri) {
    if (uri.isEmpty()) return;
    try {
        const std::optional<AppLinkKind> kind = appLinkKind(uri);
        if (!kind) return;
        const QString name = appLinkKindName(*kind);
        // The encoded form is measured: an é in the query counts as six bytes, %C3%A9.
        if (uri.toEncoded().size() > kMaxAppLinkBytes) {
            addLog(QStringLiteral("AppLink ignored: ") + name + QStringLiteral(" too long"));
            return;
        }
        if (hasRepeatedParameter(uri)) {
            addLog(QStringLiteral("AppLink ignored: ") + name + QStringLiteral(" with a repeated parameter"));
            return;
        }
        // The link is dropped, not queued: a second pairing link that arrives while the first
        // waits for its confirmation is lost and must be opened again.
        if (isInProgress(*kind)) {
            addLog(QStringLiteral("AppLink ignored: ") + name + QStringLiteral(" in progress"));
            return;
        }
        // The slot is copied, so assigning another handler during the run does not affect this
        // one. An empty slot raises an error that the catch below reports.
        LinkHandler handle = handler(*kind);
        if (!handle) throw UnsetCallbackSlotError(slotName(*kind));
        fireAndForget(runHandler(*kind, uri, std::move(handle)), kHandleContext);
    } catch (...) {
        reportCurrentException(kHandleContext);
    }
}

QCoro::Task<> TessarynAppLinks::storyReadInitialAppLinkAndListen() {
    addLog(kStoryContext);
    std::optional<QUrl> initialLink;
    try {
        DeepLinkService& service = deepLinkService ? *deepLinkService : DeepLinkService::instance();
        initialLink = co_await service.takeInitialLink();
        if (initialLink) addLog(QStringLiteral("initial AppLink = ") + loggedLink(*initialLink));
        // The old listener goes before the new one is added; otherwise a second run of the story
        // would have each later link handled twice.
        QObject::disconnect(laterLinksConnection());
        laterLinksConnection() = service.listen(&service, [](const QUrl& uri) { onLaterLink(uri); });
        // A connection that could not be made converts to false. The failure is reported, and the
        // co_return in the catch then leaves the initial link unhandled too.
        if (!laterLinksConnection()) throw std::runtime_error("The deep-link service cannot be listened to");
    } catch (...) {
        reportCurrentException(kStoryContext);
        co_return;
    }
    if (initialLink) _handleAppLink(*initialLink);
}
