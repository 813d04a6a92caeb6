/*
 * Pairs browsers with the application and keeps track of their sessions. The quick flow puts a new
 * channel key in a link, authorises the session at once and remembers it for the next start. The
 * strengthened flow shows a code, sends the channel key encrypted under it and accepts the session
 * after the extension proves it could open it. Both publish into shared lists of authorised
 * sessions, and a table of quick-mode keys decides what goes into the cache. At start the
 * remembered port and keys are read back before the server listens, within a time limit. Since
 * state may change during any await, coroutines check again after resuming.
 */
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"

#include "business_logic/business_state/app_indicators/DeviceUUID.h"
#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/browsers/BrowserDetector.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/BrowserExtensionUnsafeConfigPersistor.h"
#include "business_logic/platform_and_web_services/platform/AppLinkScheme.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/TessarynPasswordGenerator.h"
#include "business_logic/services/cryptography/SafariCompatibleCryptography.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/AppTimer.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/browser_extension/CacheDeviceSocketPort.h"
#include "business_logic/stories/browser_extension/HandleBrowserExtensionMessages.h"
#include "business_logic/stories/browser_extension/browser_setup_preference_by_vault/BrowserSetupPreferenceByVault.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QCoroFuture>

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace {

using Stories = BrowserExtensionConfigStories;

// Null while no server is registered; callers test it or, when a set-up cannot go on, throw.
std::shared_ptr<SocketServer> bridgeServer() { return ServiceRegistry::instance().get<SocketServer>(); }

QString newSessionId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Safari's sessions use another cryptography class, and this choice must agree with the branches
// that encrypt the key and check the proof: a key made by one class is later handed to that same
// class.
QString newChannelKey(BrowserApp browser) {
    return browser == BrowserApp::safari ? SafariCompatibleCryptography::generateRandomDoubleSecretKey()
                                         : TessarynCryptographyV2::generateRandomSecretKey();
}

// Links, cache and key table carry the key as base64 text, while the server is given its raw
// bytes.
QByteArray decodedSessionKey(const QString& base64) { return QByteArray::fromBase64(base64.toLatin1()); }

// ---- the lists ----

void removeSessionFromList(ObservableValue<QStringList>& list, const QString& sessionId) {
    // Leaving early avoids publishing an unchanged list to the observers. A change is made on a
    // copy and published as a whole.
    if (!list.value().contains(sessionId)) return;
    QStringList copy = list.value();
    copy.removeAll(sessionId);
    list.setValue(std::move(copy));
}

void appendSessionToList(ObservableValue<QStringList>& list, const QString& sessionId) {
    if (list.value().contains(sessionId)) return;
    QStringList copy = list.value();
    copy.append(sessionId);
    list.setValue(std::move(copy));
}

std::optional<QString> sessionOf(const AuthorizedBrowserChannels& channels, BrowserApp browser) {
    for (const auto& [b, sessionId] : channels) {
        if (b == browser) return sessionId;
    }
    return std::nullopt;
}

// browser mapped to sessionId; its earlier session, still keyed, becomes an
// unidentified one that the user can see and disconnect.
void mapBrowser(AuthorizedBrowserChannels& channels, QStringList& unknown, BrowserApp browser, const QString& sessionId) {
    // Keeps at most one session for each browser. With (X, A) in the list, mapping X to B gives
    // (X, B) and adds A to the unknown ones; mapping X to A again changes nothing, thanks to the
    // comparison of ids.
    for (auto& entry : channels) {
        if (entry.first != browser) continue;
        if (entry.second != sessionId && !unknown.contains(entry.second)) unknown.append(entry.second);
        entry.second = sessionId;
        return;
    }
    channels.emplace_back(browser, sessionId);
}

// Both lists are prepared on copies and then published, because replacing a browser's session can
// change the two of them.
void mapBrowserAndPublish(BrowserApp browser, const QString& sessionId) {
    AuthorizedBrowserChannels channels = Stories::authorizedBrowserChannelsNotifier().value();
    QStringList unknown = Stories::authorizedUnknownChannelsNotifier().value();
    mapBrowser(channels, unknown, browser, sessionId);
    Stories::authorizedBrowserChannelsNotifier().setValue(std::move(channels));
    Stories::authorizedUnknownChannelsNotifier().setValue(std::move(unknown));
}

bool forgetSession(const QString& sessionId);

// ---- the quick-mode sessions of this run: their keys (base64), to remember them ----

QHash<QString, QString>& quickSessionKeys() {
    // Having a key here is what marks a session as one of the quick flow: the cache is built from
    // these entries and revokeQuickSetupSessions() goes through them. Sessions of the strengthened
    // flow are not entered.
    static QHash<QString, QString> keys;
    return keys;
}

// The session out of every list; whether it was in a list of authorised
// sessions (what the quick-mode cache is made of).
bool forgetSession(const QString& sessionId) {
    // May be called twice for a session, first by the revocation hook and then by a disconnect
    // story: the second call finds nothing and returns false. A session that was merely in
    // openSessions() also gives false, so the hook does not rewrite the cache for it.
    removeSessionFromList(Stories::openSessions(), sessionId);
    AuthorizedBrowserChannels channels = Stories::authorizedBrowserChannelsNotifier().value();
    const bool mapped = std::erase_if(channels, [&sessionId](const auto& entry) { return entry.second == sessionId; }) > 0;
    if (mapped) Stories::authorizedBrowserChannelsNotifier().setValue(std::move(channels));
    const bool unknown = Stories::authorizedUnknownChannelsNotifier().value().contains(sessionId);
    removeSessionFromList(Stories::authorizedUnknownChannelsNotifier(), sessionId);
    quickSessionKeys().remove(sessionId);
    return mapped || unknown;
}

// ---- the strengthened set-up ----

struct SecureSetup {
    // State of one strengthened set-up, shared by the server's hooks, the running coroutines and
    // runningSetup(). It can therefore outlive its time as the current set-up, which is why users
    // go through isRunning().
    BrowserApp browser;
    QString sessionId;
    // Shown to the user, who types it into the extension; the channel key leaves here encrypted
    // under it.
    QString code;
    QString channelKey;
    // Set by the setExtensionPublicKey hook; without it no proof can be checked and the proof is
    // refused.
    std::optional<QString> extensionPublicKey;
    // Also a state: set means the secret was handed out and the proof is awaited; null means too
    // early, already received or ended.
    std::unique_ptr<AppTimer> timer;
    // The channel key encrypted under the code (formatP003), derived once.
    std::optional<QFuture<QString>> protectedKey;
    bool firstMessageTaken = false;
    // Done or reset: its messages are refused from now on.
    bool over = false;
    std::function<void()> onError;
    std::function<void()> onSuccess;
};

// Holds at most one set-up. Starting another replaces it, and the older one's callbacks find out
// by comparing pointers.
std::shared_ptr<SecureSetup>& runningSetup() {
    static std::shared_ptr<SecureSetup> setup;
    return setup;
}

// Compares identity and not just presence, so a set-up replaced during an await is not mistaken
// for its successor. Call it again after each suspension.
bool isRunning(const std::shared_ptr<SecureSetup>& setup) {
    return setup && setup == runningSetup() && !setup->over;
}

// Raised when a derivation really begins, after its wait for the preceding one.
std::atomic<uint64_t> g_setupDerivations{0};

// The last derivation started: the next one waits for it, so that no more
// than one runs at a time in the process.
std::optional<QFuture<QString>>& lastDerivation() {
    static std::optional<QFuture<QString>> last;
    return last;
}

// Waits for the earlier derivation, then encrypts the channel key under the code and delivers the
// text through the promise. Its arguments are copies because the set-up may be reset and destroyed
// while this runs. A failure goes into the promise and reaches whoever awaits protectedKey.
QCoro::Task<> deriveProtectedKey(std::shared_ptr<QPromise<QString>> promise, std::optional<QFuture<QString>> before,
                                 QString channelKey, QString code) {
    if (before) {
        try {
            auto waiting = std::move(*before);
            (void)co_await waiting;
        } catch (...) {
            // The earlier set-up's failure is its own.
        }
    }
    try {
        ++g_setupDerivations;
        auto encrypting = TessarynCryptographyV2::encryptWithPassword(
            channelKey, code, false, {.useWeakPasswordSettings = true, .usesBase64Message = true});
        QString text = co_await std::move(encrypting);
        promise->addResult(std::move(text));
    } catch (...) {
        promise->setException(std::current_exception());
    }
    // Needed on both paths: the secret's sender and the next derivation wait on this future and
    // would otherwise hang.
    promise->finish();
}

// Chains the new derivation behind the last one and returns without waiting for it.
void startDerivation(SecureSetup& setup) {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    setup.protectedKey = future;
    // Must be read before the next line replaces it, or the derivation would wait for its own
    // future and never begin.
    std::optional<QFuture<QString>> before = lastDerivation();
    lastDerivation() = future;
    fireAndForget(deriveProtectedKey(std::move(promise), std::move(before), setup.channelKey, setup.code),
                  QStringLiteral("BrowserExtensionConfigStories.browserSecureSetupInit"));
}

// Ends the running set-up, if there is one, without touching the server or the published step.
// Marking it over matters because hooks and suspended coroutines still hold the object.
void clearSetupValues() {
    if (auto& setup = runningSetup()) {
        setup->over = true;
        setup->timer.reset();
    }
    runningSetup().reset();
}

// Ends the set-up and also has the server drop the connection being set up, which runs on its own
// since callers are not coroutines. The step is left to the caller.
void _resetWithError() {
    clearSetupValues();
    if (auto s = bridgeServer()) {
        fireAndForget(s->cancelConnectionBeingSetup(), QStringLiteral("SocketServer.cancelConnectionBeingSetup"));
    }
}

// Builds the link for both flows. The quick one passes the key, which adds the device's UUID too;
// the strengthened one passes none, so its link gives away no secret. The values are encoded
// because base64 may contain '+', '/' and '=', which have other meanings in a query.
QString setupLink(int port, const QString& sessionId, BrowserApp browser, const std::optional<QString>& key) {
    QString link = DeploymentSettings::fromBuild().webApplicationOrigin + QStringLiteral("/browser-channel-setup?port=") +
                   QString::number(port) + QStringLiteral("&sessionId=") + encodeUriComponent(sessionId) +
                   QStringLiteral("&browser=") + encodeUriComponent(browser.name());
    if (key) {
        link += QStringLiteral("&key=") + encodeUriComponent(*key) + QStringLiteral("&deviceUuid=") +
                encodeUriComponent(DeviceUUID::uuid());
    }
    return link;
}

// Answers the extension's first message with the channel key in two layers: encrypted under the
// code, then under the extension's public key. Opening it takes both the private key and the code
// the user types. An empty result tells the server to refuse.
QCoro::Task<std::optional<QString>> getSetupProtectedChannelSecret(std::shared_ptr<SecureSetup> setup,
                                                                   QString sessionId, QString extensionPublicKey) {
    // Another session, a finished set-up or a second first message: refused
    // (4010) without touching the running set-up.
    if (!isRunning(setup) || sessionId != setup->sessionId || setup->firstMessageTaken) co_return std::nullopt;
    // Set before the first await, so that a second message arriving during the encryption is
    // already refused.
    setup->firstMessageTaken = true;
    Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::encryptingSecret);
    try {
        QString secret;
        if (setup->browser == BrowserApp::safari) {
            // Safari's encryption under the code is done here on demand; the other browsers had
            // theirs started by browserSecureSetupInit().
            auto protecting = SafariCompatibleCryptography::encryptWithPassword(setup->channelKey, setup->code);
            const QString protectedKey = co_await std::move(protecting);
            auto sealing = SafariCompatibleCryptography::encryptWithPublicKey(protectedKey, extensionPublicKey);
            secret = co_await std::move(sealing);
        } else {
            if (!setup->protectedKey) throw std::logic_error("The set-up's key derivation did not start.");
            // Awaits a copy, so the set-up's own future stays readable for
            // browserSetupDerivationFinished(). If the derivation is done this goes straight on;
            // its failure is thrown here.
            auto deriving = *setup->protectedKey;
            const QString protectedKey = co_await deriving;
            secret = TessarynCryptographyV2::encryptWithPublicKey(protectedKey, extensionPublicKey);
        }
        // The user may have left or begun again during the encryption. Without this test the timer
        // below would be started for a dead set-up, and its expiry would reset whichever one is
        // then running.
        if (!isRunning(setup)) co_return std::nullopt;
        // Opens the window of setupProofWindow(), ten seconds, for the extension's proof. On
        // expiry the reset comes first and the step after it, so that the page ends on
        // timerExpired.
        setup->timer = startAppTimer(Stories::setupProofWindow(), AppTimer::Mode::singleShot, [] {
            _resetWithError();
            Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::timerExpired);
        });
        Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::waitingForAuthCodeOnExtension);
        co_return secret;
    } catch (...) {
        Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::errored);
        reportException(std::current_exception(),
                        QStringLiteral("BrowserExtensionConfigStories.browserSecureSetupInit.getSetupProtectedChannelSecret"));
        if (setup->onError) setup->onError();
    }
    co_return std::nullopt;
}

// Checks that the extension recovered the channel key. Its message must decrypt under that key,
// and the text inside must be the private key that matches the public key it sent first. On
// success the session is listed and the raw key returned to the server; otherwise the result is
// empty.
QCoro::Task<std::optional<QByteArray>> checkExtensionPrivateKeyAndGetChannelKey(std::shared_ptr<SecureSetup> setup,
                                                                                QString sessionId,
                                                                                QString extensionSetupCheck) {
    // A late proof, one for another session or before the secret was sent: refused (4011).
    if (!isRunning(setup) || sessionId != setup->sessionId || !setup->extensionPublicKey || !setup->timer) {
        co_return std::nullopt;
    }
    Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::verifyingExtension);
    // The proof has come, so the window must not expire while it is being verified. With the timer
    // gone a second proof is refused by the test above.
    setup->timer.reset();
    try {
        const QByteArray key = decodedSessionKey(setup->channelKey);
        DecryptionResult opened;
        bool valid = false;
        if (setup->browser == BrowserApp::safari) {
            auto opening = SafariCompatibleCryptography::decryptWithKey(extensionSetupCheck, key);
            opened = co_await std::move(opening);
            if (opened.isSuccess) {
                auto verifying = SafariCompatibleCryptography::verifyPrivateKey(opened.decryptedText.value_or(QString()),
                                                                                 *setup->extensionPublicKey);
                valid = co_await std::move(verifying);
            }
        } else {
            opened = TessarynCryptographyV2::decryptWithSecretKey(extensionSetupCheck, key);
            // The private key is compared only if the decryption succeeded; a message encrypted
            // under another key is invalid at once.
            valid = opened.isSuccess &&
                    TessarynCryptographyV2::verifyPrivateKey(opened.decryptedText.value_or(QString()), *setup->extensionPublicKey);
        }
        if (!valid) {
            // One failed proof ends the set-up: a new attempt needs a new code and a new key.
            setup->over = true;
            Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::hackDetected);
            addLog(QStringLiteral("DANGER, HACK ATTEMPT: extension check failed!"));
            co_return std::nullopt;
        }
        // Closed before the lists change and the callback runs, so messages arriving from here on
        // are refused.
        setup->over = true;
        if (setup->browser == BrowserApp::unknown) {
            // A browser that could not be identified has no name to be mapped to, so its session
            // is listed by id.
            appendSessionToList(Stories::authorizedUnknownChannelsNotifier(), sessionId);
        } else {
            mapBrowserAndPublish(setup->browser, sessionId);
        }
        Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::done);
        if (setup->onSuccess) setup->onSuccess();
        co_return key;
    } catch (...) {
        setup->over = true;
        Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::errored);
        reportException(
            std::current_exception(),
            QStringLiteral("BrowserExtensionConfigStories.browserSecureSetupInit.checkExtensionSignatureAndGetChannelKey"));
        if (setup->onError) setup->onError();
    }
    co_return std::nullopt;
}

// The link of the running set-up, the server awaiting its connection; none
// (after onSocketServerMissing) without a listening server.
std::optional<QString> prepareSecureLink(const std::function<void()>& onSocketServerMissing) {
    // Shared by opening the browser and copying the link. A missing server is an expected case,
    // told through the callback; a missing set-up is an error of the calling order,
    // browserSecureSetupInit() having to come first, and throws.
    const auto s = bridgeServer();
    const std::optional<int> port = s ? s->port() : std::nullopt;
    if (!port) {
        if (onSocketServerMissing) onSocketServerMissing();
        return std::nullopt;
    }
    const auto& setup = runningSetup();
    if (!setup) throw std::logic_error("No browser set-up is running.");
    // Before the link is handed out, because the extension may connect as soon as the page opens.
    s->setSessionIdBeingSetup(setup->sessionId);
    Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::waitingForExtensionToOpenSocket);
    return setupLink(*port, setup->sessionId, setup->browser, std::nullopt);
}

// ---- the remembered sessions ----

// The start's wait for the keys of the remembered sessions: ended by their
// arrival or by the time limit, whichever comes first.
struct RememberedKeysWait {
    // Started at construction so that the future can be awaited as soon as it is taken.
    RememberedKeysWait() { promise.start(); }
    // Called by the time limit and by the arrival of the keys; the flag makes the later call do
    // nothing, as a promise finishes once.
    void end() {
        if (ended) return;
        ended = true;
        promise.finish();
    }
    QPromise<void> promise;
    bool ended = false;
    // Tells the two endings apart: still false after the wait means that the time limit came
    // first. It is also set when reading the keys failed.
    bool keysArrived = false;
};

// The wait whose keys have not arrived yet, if any, and whether a
// recomputation of the cache waits for them.
struct RememberedSessionsRestore {
    std::shared_ptr<RememberedKeysWait> awaited;
    bool recomputeWanted = false;
};

RememberedSessionsRestore& rememberedSessionsRestore() {
    static RememberedSessionsRestore restore;
    return restore;
}

// Changes whenever every (quick-mode) session is forgotten: remembered keys
// that arrive afterwards are dropped.
uint64_t& forgetAllCount() {
    static uint64_t count = 0;
    return count;
}

// The remembered sessions keyed in the server and listed, ahead of those set
// up in this run, which keep their browser.
void enableRememberedSessions(SocketServer& s, const std::vector<AuthorizedSessions>& sessions) {
    // Starts from the remembered sessions and then maps those of this run over them. With (X, A)
    // remembered and (X, B) paired meanwhile, X ends at B and A becomes an unknown session, still
    // keyed and open to disconnection.
    AuthorizedBrowserChannels channels;
    QStringList unknown;
    for (const AuthorizedSessions& session : sessions) {
        if (session.browser == BrowserApp::unknown) {
            if (!unknown.contains(session.sessionId)) unknown.append(session.sessionId);
        } else {
            mapBrowser(channels, unknown, session.browser, session.sessionId);
        }
        // The server has the key before the lists are published, so an observer does not see a
        // session that cannot connect yet.
        s.keySession(decodedSessionKey(session.secretKeyBase64), session.sessionId);
        // Recorded as a quick-mode session; without this the next rewriting of the cache would
        // leave it out.
        quickSessionKeys().insert(session.sessionId, session.secretKeyBase64);
    }
    for (const auto& [browser, sessionId] : Stories::authorizedBrowserChannelsNotifier().value()) {
        mapBrowser(channels, unknown, browser, sessionId);
    }
    for (const QString& sessionId : Stories::authorizedUnknownChannelsNotifier().value()) {
        if (!unknown.contains(sessionId)) unknown.append(sessionId);
    }
    Stories::authorizedBrowserChannelsNotifier().setValue(std::move(channels));
    Stories::authorizedUnknownChannelsNotifier().setValue(std::move(unknown));
}

// Runs apart from the start, and may end long after it if the secret store waits for the user. It
// holds the server weakly so as not to keep it alive, and takes the counter's value at launch to
// notice a forgetting in between.
QCoro::Task<> restoreRememberedKeys(std::weak_ptr<SocketServer> server, std::vector<AuthorizedSessions> remembered,
                                    uint64_t forgetAllAtStart, std::shared_ptr<RememberedKeysWait> wait) {
    // Stays empty if the reading throws, and the function goes on: the waiting start must be
    // released and a postponed cache write must still run.
    std::vector<AuthorizedSessions> keyed;
    try {
        keyed = co_await BrowserExtensionUnsafeConfigPersistor::readKeys(std::move(remembered));
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("BrowserExtensionUnsafeConfigPersistor.getCache"));
    }
    RememberedSessionsRestore& restore = rememberedSessionsRestore();
    // False if this wait is no longer the registered one, after a reset or a newer start; the keys
    // are then dropped and the newer state is left alone.
    const bool awaited = restore.awaited == wait;
    // Cleared before the recomputation below, which would otherwise see keys still awaited and
    // postpone itself again.
    if (awaited) restore.awaited.reset();
    const std::shared_ptr<SocketServer> s = server.lock();
    // The counter must not have moved: launched at 3 and now at 4 means the sessions were
    // forgotten meanwhile, and keying them would bring them back.
    if (awaited && s && forgetAllCount() == forgetAllAtStart) {
        if (wait->ended) addLog(QStringLiteral("BrowserExtensionConfigStories: remembered sessions restored late"));
        enableRememberedSessions(*s, keyed);
    }
    // Before end(), since that may resume the waiting start, which reads this flag.
    wait->keysArrived = true;
    wait->end();
    // Carries out the write that was postponed during the wait, and clears the request at the same
    // time so that it happens once.
    if (awaited && std::exchange(restore.recomputeWanted, false)) {
        fireAndForget(Stories::recomputeAndPersistOrDeleteUnsafeConfig(),
                      QStringLiteral("BrowserExtensionConfigStories.recomputeAndPersistOrDeleteUnsafeConfig"));
    }
}

// The remembered port and sessions back in the server before it listens. The
// secret store may wait for the user (a locked keyring) or not answer at all:
// after secretStoreWaitAtStart the server starts without the sessions, which
// are keyed when their keys come.
QCoro::Task<> _enableCachedSessionsAndPort(std::shared_ptr<SocketServer> s) {
    // Remains empty when there is no cache or its reading fails; the server then starts with no
    // port suggested from here and no remembered sessions.
    std::optional<BrowserExtensionQuickModeCache> cache;
    try {
        cache = co_await BrowserExtensionUnsafeConfigPersistor::getCacheWithoutKeys();
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("BrowserExtensionUnsafeConfigPersistor.getCache"));
    }
    if (!cache) co_return;
    // Set even when no session is remembered, so that the server can take the port the browsers
    // already know.
    s->preferredPort = static_cast<int>(cache->port);
    if (cache->authorizedSessions.empty()) co_return;
    auto wait = std::make_shared<RememberedKeysWait>();
    // Registered before the restore is launched, because that may finish without suspending and
    // looks for its own wait here.
    rememberedSessionsRestore().awaited = wait;
    fireAndForget(restoreRememberedKeys(s, std::move(cache->authorizedSessions), forgetAllCount(), wait),
                  QStringLiteral("BrowserExtensionUnsafeConfigPersistor.getCache"));
    // The keys came, or failed to, during the call above: no timer is needed.
    if (wait->ended) co_return;
    QFuture<void> ended = wait->promise.future();
    // Owned by this coroutine, so the limit is cancelled when the keys come first. When the limit
    // wins, the restore is not cancelled and keys the sessions later.
    const std::unique_ptr<AppTimer> limit =
        startAppTimer(Stories::secretStoreWaitAtStart(), AppTimer::Mode::singleShot, [wait] { wait->end(); });
    co_await ended;
    if (!wait->keysArrived) {
        addLog(QStringLiteral("BrowserExtensionConfigStories: the secret store did not answer in time, the server starts "
                              "without the remembered sessions"));
    }
}

// The cache's port kept in step with the server's (cacheDeviceSocketPort).
class QuickModePortCache final : public BrowserExtensionPortCache {
public:
    QCoro::Task<> rememberPort(int port) override {
        // The settings file only: the keys in the secret store stay as they are.
        co_await BrowserExtensionUnsafeConfigPersistor::setPort(port);
    }
};

}  // namespace

bool BrowserExtensionConfigStories::isBrowserSetupLink(const QUrl& uri) {
    return uri.scheme() == kAppLinkScheme && uri.host() == QStringLiteral("browser-setup");
}

// Created at first use and kept for the whole run, like the notifiers below. It follows
// connections: the server's callbacks add and remove ids, and being listed here says nothing about
// being remembered.
ObservableValue<QStringList>& BrowserExtensionConfigStories::openSessions() {
    static ObservableValue<QStringList> value(QStringList{}, QStringLiteral("openSessions"));
    return value;
}
// Holds one session at most for each identified browser, as mapBrowser() sees to;
// BrowserApp::unknown goes to the other list.
ObservableValue<AuthorizedBrowserChannels>& BrowserExtensionConfigStories::authorizedBrowserChannelsNotifier() {
    static ObservableValue<AuthorizedBrowserChannels> value(AuthorizedBrowserChannels{},
                                                            QStringLiteral("authorizedBrowserChannelsNotifier"));
    return value;
}
ObservableValue<QStringList>& BrowserExtensionConfigStories::authorizedUnknownChannelsNotifier() {
    static ObservableValue<QStringList> value(QStringList{}, QStringLiteral("authorizedUnknownChannelsNotifier"));
    return value;
}
ObservableValue<BrowserSetupSteps>& BrowserExtensionConfigStories::setupCurrentStepNotifier() {
    static ObservableValue<BrowserSetupSteps> value(BrowserSetupSteps::notStarted,
                                                    QStringLiteral("setupCurrentStepNotifier"));
    return value;
}
ObservableValue<bool>& BrowserExtensionConfigStories::showSocketErrorBannerNotifier() {
    static ObservableValue<bool> value(false, QStringLiteral("showSocketErrorBannerNotifier"));
    return value;
}

// Brings the bridge up in a fixed order: remembered port and sessions, then the port cache, then
// the server. A missing server or one that ends up without a port shows the banner and does not
// throw.
QCoro::Task<> BrowserExtensionConfigStories::startServerSocket() {
    const std::shared_ptr<SocketServer> s = bridgeServer();
    if (!s) {
        showSocketErrorBannerNotifier().setValue(true);
        co_return;
    }
    // Awaited before the server starts, as a preferred port set later would come too late to be
    // used; it delays the start by the secret store's time limit at most, besides reading the
    // cache itself.
    co_await _enableCachedSessionsAndPort(s);
    // Must be in place before the server reports its port, since cacheDeviceSocketPort() skips
    // remembering it when none is registered. One registered earlier is kept.
    if (!ServiceRegistry::instance().get<BrowserExtensionPortCache>()) {
        ServiceRegistry::instance().registerService<BrowserExtensionPortCache>(std::make_shared<QuickModePortCache>());
    }
    auto starting = s->initOnMainThread(
        [](Json request) { return handleBrowserExtensionMessages(std::move(request)); },
        [](int port) { return cacheDeviceSocketPort(port); },
        [](const QString& sessionId) { removeSessionFromList(openSessions(), sessionId); });
    co_await std::move(starting);
    // No port after the start means the server is not listening.
    if (!s->port()) showSocketErrorBannerNotifier().setValue(true);
    s->hooks.onSessionAuthorized = [](const QString& sessionId) { appendSessionToList(openSessions(), sessionId); };
    s->hooks.onSessionRevoked = [](const QString& sessionId) {
        // A session that no list held changes nothing remembered.
        if (!forgetSession(sessionId)) return;
        fireAndForget(recomputeAndPersistOrDeleteUnsafeConfig(),
                      QStringLiteral("BrowserExtensionConfigStories.recomputeAndPersistOrDeleteUnsafeConfig"));
    };
}

// Prepares a pairing with no code to type: whoever opens the link gets the session's key. An
// identified browser is listed and remembered before the link is handed out, an unidentified one
// once its session connects.
QCoro::Task<> BrowserExtensionConfigStories::getBrowserQuickSetupUrl(BrowserApp browser, std::function<void()> onError,
                                                                     std::function<void()> onUnknownBrowserConnected,
                                                                     std::function<void()> onSocketServerMissing,
                                                                     std::function<void(QString link)> onUrlReady) {
    showLoader();
    try {
        const std::shared_ptr<SocketServer> s = bridgeServer();
        const std::optional<int> port = s ? s->port() : std::nullopt;
        // A server that is not listening is told through its own callback; onError is kept for
        // exceptions.
        if (!port) {
            if (onSocketServerMissing) onSocketServerMissing();
            hideLoader();
            co_return;
        }
        const QString sessionId = newSessionId();
        const QString key = newChannelKey(browser);
        // The server knows the session before the link exists, so the extension can connect the
        // moment it is opened.
        s->authorizeSessionDirectly(decodedSessionKey(key), sessionId);
        // Before the recomputation, which leaves out sessions without an entry in this table.
        quickSessionKeys().insert(sessionId, key);
        const QString link = setupLink(*port, sessionId, browser, key);
        if (browser == BrowserApp::unknown) {
            // The closure is stored inside the server, so it holds the server weakly; a strong
            // pointer would form a cycle and neither would be released. There is one such hook, so
            // a newer quick link for an unknown browser replaces it.
            s->hooks.onQuickSetupSessionAuthorized = [sessionId, onUnknownBrowserConnected,
                                                      weak = std::weak_ptr<SocketServer>(s)](const QString& authorized) {
                // Another session's authorisation leaves the hook in place for the awaited one.
                if (authorized != sessionId) return;
                // Copied first: clearing the hook destroys this closure.
                const QString id = sessionId;
                const auto connected = onUnknownBrowserConnected;
                if (auto owner = weak.lock()) owner->hooks.onQuickSetupSessionAuthorized = nullptr;
                if (connected) connected();
                appendSessionToList(authorizedUnknownChannelsNotifier(), id);
                fireAndForget(recomputeAndPersistOrDeleteUnsafeConfig(),
                              QStringLiteral("BrowserExtensionConfigStories.recomputeAndPersistOrDeleteUnsafeConfig"));
            };
        } else {
            mapBrowserAndPublish(browser, sessionId);
            // Awaited, so that the session is in the cache, where the quick set-up is allowed, by
            // the time the link is used.
            co_await recomputeAndPersistOrDeleteUnsafeConfig();
        }
        if (onUrlReady) onUrlReady(link);
        hideLoader();
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("BrowserExtensionConfigStories.getBrowserQuickSetupUrl"));
        hideLoader();
        if (onError) onError();
    }
}

// Opens the link in the chosen browser. A failure is reported and goes no further, so the caller
// is not told.
QCoro::Task<> BrowserExtensionConfigStories::storyOpenQuickSetupUrl(BrowserApp browser, QString link) {
    addLog(QStringLiteral("storyOpenQuickSetupUrl: browser=") + browser.name());
    try {
        auto opening = BrowserDetector::desktopOpenOrThrow(browser, std::move(link));
        co_await std::move(opening);
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("storyOpenQuickSetupUrl"));
    }
}

// Starts a strengthened set-up: makes code and key, installs the server's hooks and shows the
// code. The rest is driven by the extension's messages through those hooks, after
// browserSecureSetupOpenBrowser() or the copied link has announced the session to the server.
QCoro::Task<> BrowserExtensionConfigStories::browserSecureSetupInit(BrowserApp browser,
                                                                    std::function<void(QString code)> onCodeReady,
                                                                    std::function<void()> onError,
                                                                    std::function<void()> onSuccess) {
    setupCurrentStepNotifier().setValue(BrowserSetupSteps::generatingSecrets);
    showLoader();
    try {
        // Ends an earlier set-up first, so that its timer cannot fire into this one.
        clearSetupValues();
        auto setup = std::make_shared<SecureSetup>();
        setup->browser = browser;
        setup->sessionId = newSessionId();
        setup->code = TessarynPasswordGenerator::generateRandomDigicode();
        setup->channelKey = newChannelKey(browser);
        setup->onError = onError;
        setup->onSuccess = onSuccess;
        // Before the hooks are installed: they compare against this pointer and would refuse the
        // messages of a set-up that is not registered.
        runningSetup() = setup;
        const std::shared_ptr<SocketServer> s = bridgeServer();
        if (!s) throw std::logic_error("The browser-extension server is not registered.");
        s->resetConnectionBeingSetup();
        // Each hook captures this set-up and not the global one, so a late message cannot act on a
        // successor.
        s->hooks.setExtensionPublicKey = [setup](const QString& publicKey) {
            if (isRunning(setup)) setup->extensionPublicKey = publicKey;
        };
        s->hooks.getSetupProtectedChannelSecret = [setup](QString sessionId, QString publicKey) {
            return getSetupProtectedChannelSecret(setup, std::move(sessionId), std::move(publicKey));
        };
        s->hooks.checkExtensionPrivateKeyAndGetChannelKey = [setup](QString sessionId, QString check) {
            return checkExtensionPrivateKeyAndGetChannelKey(setup, std::move(sessionId), std::move(check));
        };
        // The code's key derivation starts now, while the user reads the code.
        if (browser != BrowserApp::safari) startDerivation(*setup);
        // The derivation is not awaited: the loader goes and the code appears while it is still
        // running.
        hideLoader();
        if (onCodeReady) onCodeReady(setup->code);
        setupCurrentStepNotifier().setValue(BrowserSetupSteps::waitingForUserReadiness);
    } catch (...) {
        setupCurrentStepNotifier().setValue(BrowserSetupSteps::errored);
        reportException(std::current_exception(), QStringLiteral("BrowserExtensionConfigStories.browserSecureSetupInit"));
        hideLoader();
        if (onError) onError();
    }
    co_return;
}

// Opens the browser on the link of the running set-up. The pointer given to onError is valid
// during that call only, and is null when the failure is not a TessarynException.
QCoro::Task<> BrowserExtensionConfigStories::browserSecureSetupOpenBrowser(
    std::function<void(const TessarynException* error)> onError, std::function<void()> onSocketServerMissing) {
    try {
        const std::optional<QString> link = prepareSecureLink(onSocketServerMissing);
        // No link means no listening server, which prepareSecureLink() has already told through
        // its callback.
        if (!link) co_return;
        auto opening = BrowserDetector::desktopOpenOrThrow(runningSetup()->browser, *link);
        co_await std::move(opening);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        setupCurrentStepNotifier().setValue(BrowserSetupSteps::errored);
        reportException(failure, QStringLiteral("BrowserExtensionConfigStories.browserSecureSetupOpenBrowser"));
        if (!onError) co_return;
        try {
            // Thrown again to sort it by type, since an exception_ptr cannot be inspected
            // directly.
            std::rethrow_exception(failure);
        } catch (const TessarynException& error) {
            onError(&error);
        } catch (...) {
            onError(nullptr);
        }
    }
}

// Gives the same link as text, for the user to paste. Nothing is caught here: without a running
// set-up the exception reaches the caller.
std::optional<QString> BrowserExtensionConfigStories::getBrowserRedirectUrlToCopyForSecureSetup(
    std::function<void()> onSocketServerMissing) {
    return prepareSecureLink(onSocketServerMissing);
}

// Distinguishes a finished pairing from an abandoned one. After success only the set-up's values
// go and the new session stays connected; in any other step the server's pending connection is
// cancelled as well.
void BrowserExtensionConfigStories::browserSetupResetOnPageQuit() {
    if (setupCurrentStepNotifier().value() == BrowserSetupSteps::done) {
        clearSetupValues();
        // After the next frame: the page's last picture still shows the success.
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            // Tested when the timer fires, since a new set-up may have begun by then and its step
            // must not be overwritten.
            if (!runningSetup()) setupCurrentStepNotifier().setValue(BrowserSetupSteps::notStarted);
        });
        return;
    }
    _resetWithError();
}

// Revokes the browser's session, takes it out of the lists and rewrites the cache. A browser
// without a session still gets the cache rewritten. If the revocation throws, the steps after it
// are skipped.
QCoro::Task<> BrowserExtensionConfigStories::storyDisconnectBrowser(BrowserApp browser) {
    addLog(QStringLiteral("storyDisconnectBrowser: browser=") + browser.name());
    showLoader();
    try {
        const std::optional<QString> sessionId = sessionOf(authorizedBrowserChannelsNotifier().value(), browser);
        if (sessionId) {
            if (auto s = bridgeServer()) co_await s->revokeSession(*sessionId);
            // The revocation hook may have forgotten the session already; the call also covers the
            // case where no server is registered.
            forgetSession(*sessionId);
        }
        co_await recomputeAndPersistOrDeleteUnsafeConfig();
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("storyDisconnectBrowser"));
    }
    hideLoader();
}

// The id is taken by value because the list it probably came from changes while the coroutine is
// suspended.
QCoro::Task<> BrowserExtensionConfigStories::storyDisconnectUnknownBrowser(QString sessionId) {
    addLog(QStringLiteral("storyDisconnectUnknownBrowser"));
    showLoader();
    try {
        if (auto s = bridgeServer()) co_await s->revokeSession(sessionId);
        forgetSession(sessionId);
        co_await recomputeAndPersistOrDeleteUnsafeConfig();
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("storyDisconnectUnknownBrowser"));
    }
    hideLoader();
}

// Empties the local state before the first await, so that observers see it at once. The order also
// keeps the revocation hook quiet: it finds the sessions in no list and launches no cache write
// that could compete with the removal at the end.
QCoro::Task<> BrowserExtensionConfigStories::disconnectAndForgetAllSessions() {
    authorizedBrowserChannelsNotifier().setValue(AuthorizedBrowserChannels{});
    authorizedUnknownChannelsNotifier().setValue(QStringList{});
    openSessions().setValue(QStringList{});
    quickSessionKeys().clear();
    // Makes remembered keys still on their way be dropped when they arrive.
    ++forgetAllCount();
    if (auto s = bridgeServer()) co_await s->revokeAllSessions();
    co_await BrowserExtensionUnsafeConfigPersistor::removeCache();
}

// Ends the sessions of the quick flow and leaves those of the strengthened flow connected.
QCoro::Task<> BrowserExtensionConfigStories::revokeQuickSetupSessions() {
    // A copy of the ids, since forgetSession() removes entries from the table during the loop.
    const QList<QString> sessionIds = quickSessionKeys().keys();
    // Moved before the first await, so that a restore finishing during the loop cannot add
    // sessions the copy does not contain.
    ++forgetAllCount();
    const auto s = bridgeServer();
    for (const QString& sessionId : sessionIds) {
        if (s) co_await s->revokeSession(sessionId);
        forgetSession(sessionId);
    }
    co_await BrowserExtensionUnsafeConfigPersistor::removeCache();
}

// Brings the cache in line with the current lists: removed when the quick set-up is not allowed,
// otherwise written anew as a whole. Call it after the lists and the key table have changed,
// because it reads them as they stand.
QCoro::Task<> BrowserExtensionConfigStories::recomputeAndPersistOrDeleteUnsafeConfig() {
    const UnsafeBrowserSetupStatus status = useUnsafeBrowserSetupStatus();
    // Tested first, so that a removal does not have to wait for the secret store.
    if (!status.quickSetupAllowed()) {
        co_await BrowserExtensionUnsafeConfigPersistor::removeCache();
        co_return;
    }
    // Written now, the cache would lose the remembered sessions whose keys
    // have not come yet: written once they have.
    if (rememberedSessionsRestore().awaited) {
        // restoreRememberedKeys() picks this up. Several requests during the wait end in a single
        // write.
        rememberedSessionsRestore().recomputeWanted = true;
        co_return;
    }
    const auto s = bridgeServer();
    const std::optional<int> port = s ? s->port() : std::nullopt;
    // Nothing to remember without a listening server.
    if (!port) co_return;
    std::vector<AuthorizedSessions> sessions;
    // Only sessions of the quick flow: a strengthened set-up is never remembered.
    const auto add = [&](const QString& sessionId, BrowserApp browser) {
        const auto key = quickSessionKeys().constFind(sessionId);
        // Needs both the key and the server's agreement that the session is still keyed, so a
        // revoked session is not remembered even if a list still shows it.
        if (key == quickSessionKeys().constEnd() || !s->isSessionKeyed(sessionId)) return;
        sessions.push_back({sessionId, *key, browser});
    };
    for (const auto& [browser, sessionId] : authorizedBrowserChannelsNotifier().value()) add(sessionId, browser);
    // Stored as unknown, which is how enableRememberedSessions() puts them back into the right
    // list at the next start.
    for (const QString& sessionId : authorizedUnknownChannelsNotifier().value()) add(sessionId, BrowserApp::unknown);
    // Also called with no session at all: the port alone is then remembered.
    co_await BrowserExtensionUnsafeConfigPersistor::setCache(*port, std::move(sessions));
}

// Runs from the moment the secret is ready to be sent, and has to cover typing the code on the
// extension's side.
std::chrono::milliseconds BrowserExtensionConfigStories::setupProofWindow() { return std::chrono::seconds(10); }

// Limits how long the start is held up; keys that come later are still used.
std::chrono::milliseconds BrowserExtensionConfigStories::secretStoreWaitAtStart() { return std::chrono::seconds(5); }

// Puts the shared state of this run back to its beginning, but leaves the server's hooks, the
// registered services and the last derivation alone.
void BrowserExtensionConfigStories::resetForTests() {
    clearSetupValues();
    quickSessionKeys().clear();
    rememberedSessionsRestore() = RememberedSessionsRestore{};
    // Raised and not set back to zero, so that a restore still under way from before finds a
    // different number.
    ++forgetAllCount();
    openSessions().setValue(QStringList{});
    authorizedBrowserChannelsNotifier().setValue(AuthorizedBrowserChannels{});
    authorizedUnknownChannelsNotifier().setValue(QStringList{});
    setupCurrentStepNotifier().setValue(BrowserSetupSteps::notStarted);
    showSocketErrorBannerNotifier().setValue(false);
}

uint64_t browserSetupDerivationCount() { return g_setupDerivations.load(); }

// True as well when the derivation failed, since the promise is finished either way. False without
// a running set-up and for Safari, which starts no derivation in advance.
bool browserSetupDerivationFinished() {
    const auto& setup = runningSetup();
    return setup && setup->protectedKey && setup->protectedKey->isFinished();
}
