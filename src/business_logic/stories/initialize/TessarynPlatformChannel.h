#pragma once

// The application's end of the channel "tessaryn_platform_channel", on which
// the host sends "platformSessionLock" when the desktop session locks.

#include <QString>

#include <QCoroTask>

#include <functional>

class TessarynPlatformChannel {
public:
    static constexpr const char* kChannelName = "tessaryn_platform_channel";
    static constexpr const char* kPlatformSessionLock = "platformSessionLock";
    static constexpr const char* kReportContext = "TessarynPlatformChannel.addPlatformSessionLockListener";
    static constexpr const char* kReceivedLogLine = "Received platformSessionLock notification.";

    // Handles one method call received on a channel; the channel answers with
    // no result once the task completes.
    using MethodCallHandler = std::function<QCoro::Task<>(QString method)>;
    // Makes handler the application's handler of a channel (the host
    // messenger's, in the program).
    using InstallHandler = std::function<void(const QString& channelName, MethodCallHandler handler)>;

    // Installs onMethodCall on "tessaryn_platform_channel".
    static void addPlatformSessionLockListener(const InstallHandler& install);

    // Any method but "platformSessionLock" is ignored. For that one: logs
    // "Received platformSessionLock notification."; with a current vault whose
    // "AUTOLOCK_WITH_SESSION" preference is true, locks every vault
    // (lockAll), then runs afterSessionLock. Failures are reported under
    // kReportContext; never throws.
    static QCoro::Task<> onMethodCall(QString method);

    // What the screens do once a session lock has locked the vaults: the
    // application shell pops its navigator back to the vault list. Unset: nothing.
    static std::function<void()> afterSessionLock;
};
