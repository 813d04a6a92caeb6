/*
 * Turns a build-time list of plugins into loaded libraries registered on the host's messenger.
 * registerPlugins walks the list and calls registerOnePlugin for each entry, which reports a
 * failure by throwing; the loop catches it, prints it and goes on, so the count returned can be
 * lower than the list's size.
 */
#include "app/NativePluginRegistrant.h"

#include "app/HostMessenger.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "tessaryn_embedding/tessaryn_embedding.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <exception>
#include <stdexcept>

namespace {

using NativeRegisterFunction = void (*)(FlPluginRegistrar*);

void registerOnePlugin(HostMessenger& host, const NativePlugin& plugin, const QString& libraryDir) {
    const QString path = QDir::isAbsolutePath(plugin.library) ? plugin.library : QDir(libraryDir).filePath(plugin.library);
    // Never unloaded: the plugin lives as long as the process.
    QLibrary library(path);
    if (!library.load()) throw std::runtime_error(library.errorString().toStdString());
    // The cast checks nothing: the named function must take a registrar pointer, return nothing
    // and use the C calling convention.
    const auto registerWith = reinterpret_cast<NativeRegisterFunction>(library.resolve(plugin.registerFunction.constData()));
    if (registerWith == nullptr) {
        throw std::runtime_error("the library " + path.toStdString() + " has no function " +
                                 plugin.registerFunction.toStdString());
    }
    // This reference ends with the function; a plugin that needs the registrar later must hold its
    // own.
    g_autoptr(FlPluginRegistrar) registrar = fl_plugin_registrar_new(host.messenger());
    registerWith(registrar);
}

}  // namespace

const char* NativePluginRegistrant::manifestName() { return TESSARYN_NATIVE_PLUGIN_MANIFEST; }

std::vector<NativePlugin> NativePluginRegistrant::manifestPlugins() {
    // The included text becomes the elements of this initializer list, so it has to consist of
    // NativePlugin initializers.
    return {
#include "native_plugins.inc"
    };
}

QString NativePluginRegistrant::libraryDirectory() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lib");
}

int NativePluginRegistrant::registerPlugins(HostMessenger& host, const std::vector<NativePlugin>& plugins,
                                            const QString& libraryDir, std::FILE* out) {
    int registered = 0;
    for (const NativePlugin& plugin : plugins) {
        try {
            registerOnePlugin(host, plugin, libraryDir);
            ++registered;
        } catch (...) {
            const QString error = describeException(std::current_exception());
            std::fprintf(out, "`%s` threw an error: %s. The app may not function as expected until you remove this "
                              "plugin from %s\n",
                         plugin.packageName.toUtf8().constData(), error.toUtf8().constData(), manifestName());
            // Flushed at once, so the message is out even if a later plugin brings the process
            // down.
            std::fflush(out);
        }
    }
    return registered;
}
