#pragma once

// Registers the native plugins listed in the build's plugin manifest
// (src/native_plugins.cmake): each library is loaded from the program's lib/
// directory and its registration function called with a registrar on the host
// messenger. Each plugin registers in its own guard: one that fails is named
// on standard output and skipped, and the start goes on.

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <vector>

class HostMessenger;

struct NativePlugin {
    QString packageName;
    // The library's file name, or a path.
    QString library;
    QByteArray registerFunction;
};

class NativePluginRegistrant {
public:
    // The manifest's file name, as the failure message names it.
    static const char* manifestName();
    // The plugins of the manifest, in its order.
    static std::vector<NativePlugin> manifestPlugins();
    // Where the program finds them: lib/ beside the executable.
    static QString libraryDirectory();

    // Registers each plugin in order (a relative library name is looked up in
    // libraryDir); returns how many registered. A failure prints
    // "`<package>` threw an error: <error>. The app may not function as
    // expected until you remove this plugin from <manifest>" on out.
    static int registerPlugins(HostMessenger& host, const std::vector<NativePlugin>& plugins,
                               const QString& libraryDir, std::FILE* out = stdout);
};

// The one native plugin the application itself probes: the core plugin's
// channel and method.
namespace NativeCorePlugin {
inline constexpr const char* kChannelName = "tessaryn_core_linux";
inline constexpr const char* kGetPlatformName = "getPlatformName";
}  // namespace NativeCorePlugin
