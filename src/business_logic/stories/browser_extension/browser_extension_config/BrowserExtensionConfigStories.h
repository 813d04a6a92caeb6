#pragma once

// The pairing of browser extensions with the local WebSocket bridge, the lists
// of authorised browsers the screens show, their disconnection, and the
// quick-mode sessions remembered across restarts. UI thread only.
//
// Quick set-up: a new session (version 4 UUID, 32 random bytes, 64 for
// Safari) keyed in the server and handed to the browser in a link on the web
// application's origin ("/browser-channel-setup?port&sessionId&browser&key&deviceUuid").
// Such sessions are remembered (BrowserExtensionUnsafeConfigPersistor) while
// no vault asks for the strengthened mode.
//
// Strengthened set-up: the link carries no key; the extension sends its public
// key, receives the channel key encrypted under a 6-digit code (derived once
// per set-up, in a worker, at most one derivation at a time in the process)
// and sealed to that public key, then proves within 10 seconds that it opened
// it. One first message is accepted per set-up; once the set-up is done or
// reset, its messages are refused.

#include "business_logic/external_models/browsers/BrowserApp.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class SocketServer;
class TessarynException;

enum class BrowserSetupSteps {
    notStarted,
    generatingSecrets,
    waitingForUserReadiness,
    waitingForExtensionToOpenSocket,
    encryptingSecret,
    waitingForAuthCodeOnExtension,
    verifyingExtension,
    timerExpired,
    errored,
    hackDetected,
    done,
};

// The authorised session of each listed browser, in the order they were set up.
using AuthorizedBrowserChannels = std::vector<std::pair<BrowserApp, QString>>;

class BrowserExtensionConfigStories {
public:
    // Opens the browser-extension set-up page on the current screen; set once
    // at start-up by the screens, empty until then.
    static inline std::function<void()> showBrowserExtensionSetupsDialog;

    // A set-up link: scheme "tessaryn" and host "browser-setup" (its query is
    // not read). The same host under another scheme is not one.
    static bool isBrowserSetupLink(const QUrl& uri);

    static ObservableValue<QStringList>& openSessions();
    static ObservableValue<AuthorizedBrowserChannels>& authorizedBrowserChannelsNotifier();
    static ObservableValue<QStringList>& authorizedUnknownChannelsNotifier();
    static ObservableValue<BrowserSetupSteps>& setupCurrentStepNotifier();
    static ObservableValue<bool>& showSocketErrorBannerNotifier();

    // Restores the remembered sessions, starts the server with the request
    // dispatcher, and installs the server's session hooks. Never raises.
    // The server starts without the remembered sessions when the secret store
    // has not given their keys within secretStoreWaitAtStart(); they are keyed
    // and listed when it does (unless every session was forgotten meanwhile),
    // and the quick-mode cache is not written before.
    static QCoro::Task<> startServerSocket();

    // ---- quick set-up ----
    static QCoro::Task<> getBrowserQuickSetupUrl(BrowserApp browser, std::function<void()> onError,
                                                 std::function<void()> onUnknownBrowserConnected,
                                                 std::function<void()> onSocketServerMissing,
                                                 std::function<void(QString link)> onUrlReady);
    static QCoro::Task<> storyOpenQuickSetupUrl(BrowserApp browser, QString link);

    // ---- strengthened set-up ----
    static QCoro::Task<> browserSecureSetupInit(BrowserApp browser, std::function<void(QString code)> onCodeReady,
                                                std::function<void()> onError, std::function<void()> onSuccess);
    static QCoro::Task<> browserSecureSetupOpenBrowser(std::function<void(const TessarynException* error)> onError,
                                                       std::function<void()> onSocketServerMissing);
    static std::optional<QString> getBrowserRedirectUrlToCopyForSecureSetup(std::function<void()> onSocketServerMissing);
    static void browserSetupResetOnPageQuit();

    // ---- authorised sessions ----
    static QCoro::Task<> storyDisconnectBrowser(BrowserApp browser);
    static QCoro::Task<> storyDisconnectUnknownBrowser(QString sessionId);
    static QCoro::Task<> disconnectAndForgetAllSessions();
    static QCoro::Task<> recomputeAndPersistOrDeleteUnsafeConfig();
    // The sessions set up by the quick flow (restored or made this run)
    // revoked and forgotten, the cache deleted; strengthened ones stay.
    static QCoro::Task<> revokeQuickSetupSessions();

    // Tests: the 10-second proof window, the start's 5-second wait for the
    // secret store, and every value back to its start.
    static std::chrono::milliseconds setupProofWindow();
    static std::chrono::milliseconds secretStoreWaitAtStart();
    static void resetForTests();
};

// The Argon2 derivations of strengthened set-ups run so far in this process,
// and whether the running set-up's derivation has ended (benchmarks, tests).
uint64_t browserSetupDerivationCount();
bool browserSetupDerivationFinished();
