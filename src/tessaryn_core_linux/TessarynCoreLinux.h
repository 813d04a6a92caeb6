#pragma once

// The platform interface on Linux. Everything runs inside the application:
// the application directory, the clipboard with timed clearing, the answers of
// a desktop without keychain or biometry, and the formatK001 text. The
// compatibility operations of the browser-extension set-up (public-key and
// password encryption, private-key check) keep the interface's answer: they
// fail with NotImplementedError.
//
// Clipboard: one clearing is pending at most. A sensitive copy with a delay
// arms it; a newer sensitive copy cancels it before arming its own; when it is
// due, the clipboard is emptied only if it still holds that copy's text (a
// text the user copied since is left alone). When the application quits with
// a clearing pending, the clearing is done at once, so the secret is not
// handed over to a clipboard manager at exit. The text waiting to be
// compared lives in guarded memory.
//
// Event-loop thread only, except the formatK001 operations (pure functions).

#include "business_logic/services/foundation/SecretBuffer.h"
#include "tessaryn_core_platform_interface/TessarynCorePlatform.h"

#include <chrono>
#include <functional>
#include <memory>

class QObject;

class TessarynCoreLinux final : public TessarynCorePlatform {
public:
    // A call waiting on the event loop; destroying it cancels the call.
    class ScheduledCall {
    public:
        virtual ~ScheduledCall() = default;
    };
    // Runs call once after delay, on the event loop (tests inject a fake clock).
    using Scheduler = std::function<std::unique_ptr<ScheduledCall>(std::chrono::milliseconds delay,
                                                                   std::function<void()> call)>;
    // A single-shot QTimer on the calling thread.
    static Scheduler eventLoopScheduler();

    explicit TessarynCoreLinux(Scheduler scheduler = eventLoopScheduler());
    ~TessarynCoreLinux() override;
    TessarynCoreLinux(const TessarynCoreLinux&) = delete;
    TessarynCoreLinux& operator=(const TessarynCoreLinux&) = delete;

    // Makes this platform the registered implementation.
    static void registerWith();

    QCoro::Task<QString> encryptToStringWithKey(QString text, QByteArray key) override;
    QCoro::Task<DecryptionResult> decryptStringWithKey(QString text, QByteArray key) override;

    // The application directory of TessarynFiles; none when the system gives none.
    std::optional<QString> getFilesDir() override;
    // None: proxies come from the environment.
    std::optional<QString> getSystemProxyConfig() override;
    void copySensitiveDataToClipboard(const QString& text, std::chrono::seconds delay) override;

    // Always success, no error.
    QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString name) override;
    // Always false.
    QCoro::Task<bool> hasBiometricSecureItem(QString name) override;
    // Storing and reading a biometric item keep the interface's answer: not
    // available (NotImplementedError).
    // Always notAvailable.
    QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability() override;

    bool hasPendingClipboardClearing() const { return m_clearingPending; }
    // Does now what the pending clearing would do when due, and disarms it.
    // Nothing when none is pending. Run when the application quits.
    void finishPendingClipboardClearing();

private:
    void cancelPendingClearing();
    void onClearingDue();
    void watchApplicationQuit();

    Scheduler m_scheduler;
    std::unique_ptr<ScheduledCall> m_pendingCall;
    bool m_clearingPending = false;
    SecretBuffer m_pendingText;
    std::unique_ptr<QObject> m_quitWatcher;
};
