#pragma once

// The links the desktop hands the application (the "tessaryn" scheme, the
// "otpauth" one-time-password links, and the https forms of the web
// application that arrive on the command line): read from the deep-link
// service, logged without their query, recognised and handed to the story of
// their kind.
//
// Kinds, tested in this order; the first that accepts a link takes it:
//   1. contactProtocol  trusted-contact invitation     ContactProtocolStories
//   2. connector        partner-site link ("tessaryn" scheme only), ConnectorStories
//   3. browserSetup     browser-extension set-up page ("tessaryn" scheme only)
//   4. proSetup         Pro vault set-up               asks confirmLinkAction first
//   5. devicePairing    personal vault pairing ("tessaryn" scheme only), asks confirmLinkAction first
//   6. totp             one-time-password key          TotpLinkStory::handleTotpLink
//   7. openidRedirect   single sign-on answer          SSO
// A link no kind accepts is ignored without a word. A link of a kind whose
// handler still runs (a chooser, a confirmation or a creation screen open) is
// dropped with the log line "AppLink ignored: <kind> in progress"; other kinds
// go on. A link longer than kMaxAppLinkBytes or whose query names a parameter
// twice is dropped with a log line (which of two values a handler would read,
// and which one a confirmation would show, must never differ).
//
// No log line or report holds a link's query: it carries codes, keys and
// server addresses.
//
// UI thread only.

#include "business_logic/platform_and_web_services/platform/DeepLinkService.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

enum class AppLinkKind { contactProtocol, connector, browserSetup, proSetup, devicePairing, totp, openidRedirect };

inline constexpr std::size_t kAppLinkKindCount = 7;

// "contactProtocol", "connector", ... as in the enumeration.
QString appLinkKindName(AppLinkKind kind);

class TessarynAppLinks {
public:
    using LinkHandler = std::function<QCoro::Task<>(QUrl uri)>;
    // Asks the user whether the link may act; shownText is the server's host
    // for a set-up link and the code's first part (up to the first "-") for a
    // pairing link. True: go on.
    using ConfirmLinkAction = std::function<QCoro::Task<bool>(AppLinkKind kind, QString shownText)>;

    // ---- slots, set by the application shell before the story starts ----

    // Asked before a Pro set-up or a device-pairing link reaches its handler;
    // unset counts as no, and the link is dropped.
    static inline ConfirmLinkAction confirmLinkAction;

    // The handler of each kind, each kind's story from the start (tests
    // replace them). An empty one is a slot never set: the link is reported
    // under "_handleAppLink" and dropped.
    static LinkHandler& handler(AppLinkKind kind);

    // Brings the window forward after each later link (focusAppWindow).
    static inline std::function<void()> bringWindowForward;

    // The service read by the story; none: the process-wide one.
    static inline DeepLinkService* deepLinkService = nullptr;

    // ---- stories ----

    // Logs "storyReadInitialAppLinkAndListen"; reads the initial link (logged
    // "initial AppLink = " + safe origin + "/" + path); listens to later links,
    // each logged "AppLink = " + safe origin + "/" + path, dispatched, then the
    // window brought forward (matched or not); then dispatches the initial
    // link, without bringing the window forward. A failure of reading or
    // listening is reported under "storyReadInitialAppLinkAndListen". Calling
    // it again replaces the previous listening.
    static QCoro::Task<> storyReadInitialAppLinkAndListen();

    // The kind of a link by the tests above, in order; none for no kind.
    static std::optional<AppLinkKind> appLinkKind(const QUrl& uri);

    // Starts the handler of the link's kind (see above) without waiting for
    // it; a null link does nothing. Never raises.
    static void _handleAppLink(const QUrl& uri);

    // Whether a handler of that kind runs now.
    static bool isInProgress(AppLinkKind kind);

    // The logged form of a link: safe origin + "/" + path (never the query).
    static QString loggedLink(const QUrl& uri);
};
