/*
 * Answers platform requests inside the application itself, and most of its state serves the timed
 * clearing of the clipboard. A sensitive copy stores the text, schedules a call and sets the
 * pending flag. Either the timer or the application's quit then runs the same clearing step, and
 * the flag makes sure it acts once per copy. The encryption operations share none of this state.
 */
#include "tessaryn_core_linux/TessarynCoreLinux.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/platform/SystemClipboard.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "tessaryn_core_linux/FormatK001.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace {

class ClipboardTimerCall final : public TessarynCoreLinux::ScheduledCall {
public:
    ClipboardTimerCall(std::chrono::milliseconds delay, std::function<void()> call) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        // The timer is a member, so destroying this object stops it and the call never runs.
        m_timer.callOnTimeout(std::move(call));
        m_timer.start(delay);
    }

private:
    QTimer m_timer;
};

// Wipes a transient copy of a key when the scope ends.
struct K001KeyWipeOnExit {
    // Refers to the coroutine's own parameter, so that copy is the one wiped, not one made for
    // this struct.
    QByteArray& bytes;
    ~K001KeyWipeOnExit() { wipeBytes(bytes); }
};

}  // namespace

TessarynCoreLinux::Scheduler TessarynCoreLinux::eventLoopScheduler() {
    return [](std::chrono::milliseconds delay, std::function<void()> call) -> std::unique_ptr<ScheduledCall> {
        return std::make_unique<ClipboardTimerCall>(delay, std::move(call));
    };
}

TessarynCoreLinux::TessarynCoreLinux(Scheduler scheduler) : m_scheduler(std::move(scheduler)) {}

// Defined here because the header only forward-declares QObject, and unique_ptr needs the full
// type to delete the quit watcher.
TessarynCoreLinux::~TessarynCoreLinux() = default;

void TessarynCoreLinux::registerWith() { setInstance(std::make_shared<TessarynCoreLinux>()); }

// ---- formatK001 ----

// Both run at once; the task only hands the result back. The key copy held
// here is wiped (a caller that kept its own copy keeps it intact).

QCoro::Task<QString> TessarynCoreLinux::encryptToStringWithKey(QString text, QByteArray key) {
    // The result is computed before the wipe runs, and the wipe also happens when encrypt throws.
    const K001KeyWipeOnExit wipe{key};
    co_return FormatK001::encrypt(text, key);
}

QCoro::Task<DecryptionResult> TessarynCoreLinux::decryptStringWithKey(QString text, QByteArray key) {
    const K001KeyWipeOnExit wipe{key};
    co_return FormatK001::decrypt(text, key);
}

// ---- directory and proxy ----

std::optional<QString> TessarynCoreLinux::getFilesDir() {
    try {
        return TessarynFiles::applicationDirectory();
    } catch (const ReadFilesDirectoryException&) {
        return std::nullopt;
    } catch (const StorageWriteException&) {
        return std::nullopt;
    }
}

std::optional<QString> TessarynCoreLinux::getSystemProxyConfig() { return std::nullopt; }

// ---- clipboard ----

void TessarynCoreLinux::copySensitiveDataToClipboard(const QString& text, std::chrono::seconds delay) {
    // Written before the old clearing is cancelled: if this throws, the earlier copy's clearing
    // stays armed.
    SystemClipboard::putSecret(text);
    cancelPendingClearing();
    // With no delay the new text stays on the clipboard, and any earlier clearing has already been
    // dropped.
    if (delay <= std::chrono::seconds::zero()) return;
    m_pendingText = SecretBuffer::fromUtf8(text);
    watchApplicationQuit();
    // Seconds convert to milliseconds here, so 30 s becomes 30000 ms. The call may capture this
    // because m_pendingCall, which this object owns, cancels it on destruction.
    m_pendingCall = m_scheduler(delay, [this] { onClearingDue(); });
    m_clearingPending = true;
}

void TessarynCoreLinux::cancelPendingClearing() {
    m_pendingCall.reset();
    m_clearingPending = false;
    m_pendingText.clear();
}

void TessarynCoreLinux::onClearingDue() {
    // The finished call object stays until the next copy (it may be the timer
    // whose signal is running now).
    if (!m_clearingPending) return;
    m_clearingPending = false;
    try {
        // Compares contents, not origin: if the user has copied the very same text again, it is
        // cleared too.
        if (m_pendingText.constantTimeEquals(SecretBuffer::fromUtf8(SystemClipboard::currentText()))) {
            SystemClipboard::putPlainText(QString());
        }
    } catch (...) {
        // Caught here so that nothing is thrown into the timer or quit signal that led here; the
        // stored text is still wiped below.
        reportCurrentException(QStringLiteral("TessarynCoreLinux.copySensitiveDataToClipboard"));
    }
    m_pendingText.clear();
}

void TessarynCoreLinux::finishPendingClipboardClearing() {
    if (!m_clearingPending) return;
    onClearingDue();
    // Dropping the call object is possible here because this path does not start from the timer's
    // signal.
    m_pendingCall.reset();
}

void TessarynCoreLinux::watchApplicationQuit() {
    QCoreApplication* app = QCoreApplication::instance();
    // One connection serves all later copies. Without an application object nothing is connected,
    // and the next delayed copy tries again.
    if (m_quitWatcher || !app) return;
    m_quitWatcher = std::make_unique<QObject>();
    // The watcher is the connection's context object, so once it is destroyed along with this
    // instance the lambda is no longer called.
    QObject::connect(app, &QCoreApplication::aboutToQuit, m_quitWatcher.get(),
                     [this] { finishPendingClipboardClearing(); });
}

// ---- keychain and biometry: none on this desktop ----

QCoro::Task<KeychainDeleteResult> TessarynCoreLinux::deleteKeychainItem(QString) {
    co_return KeychainDeleteResult{true, std::nullopt};
}

QCoro::Task<bool> TessarynCoreLinux::hasBiometricSecureItem(QString) { co_return false; }

QCoro::Task<BiometryAvailabilityStatus> TessarynCoreLinux::getBiometryAvailability() {
    co_return BiometryAvailabilityStatus::notAvailable;
}
