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
    // "Received platformSessionLock notification."; then every unlocked vault
    // of the vault list whose own "AUTOLOCK_WITH_SESSION" preference is true
    // (the default; also one that cannot be read) is locked, current or not,
    // the locks started together and awaited; when the current vault was
    // among them the vault screen returns to the first screen
    // (VaultScreenReturn). Failures are reported under kReportContext (one
    // vault's failure does not keep the others unlocked); never throws.
    static QCoro::Task<> onMethodCall(QString method);
};
