// The native core plugin as the program loads it: from its library, through a
// registrar on a messenger of the test.

#include "app/HostMessenger.h"
#include "app/NativePluginRegistrant.h"
#include "tessaryn_embedding/EmbeddingTestSupport.h"

#include <gtest/gtest.h>

#include <QLibrary>
#include <QTemporaryFile>

#include <cstdio>
#include <latch>
#include <thread>

using embeddingtest::CapturedGLibLog;
using embeddingtest::encodeCall;
using embeddingtest::hexOf;
using embeddingtest::sendRaw;

namespace {

using CorePluginNew = GObject* (*)(FlPluginRegistrar*);
using CorePluginRegister = void (*)(FlPluginRegistrar*);

const char* const kCoreChannel = "tessaryn_core_linux";
// The whole encoded reply, compared byte for byte. The same call made through HostMessenger below
// yields the text "Linux".
const char* const kLinuxAnswerHex = "00 07 05 4c 69 6e 75 78";

QFunctionPointer corePluginSymbol(const char* name) {
    // Loaded on first use and shared by all tests. The QLibrary destructor does not unload the
    // library, so the type it registers with GLib keeps its code. A failed load or an unknown name
    // gives nullptr, which the tests assert against before calling.
    static QLibrary library(QStringLiteral(TESSARYN_CORE_PLUGIN_LIBRARY));
    if (!library.isLoaded() && !library.load()) return nullptr;
    return library.resolve(name);
}

CorePluginNew corePluginNew() {
    // The compiler cannot check this cast: the alias has to match the signature of the exported C
    // function.
    return reinterpret_cast<CorePluginNew>(corePluginSymbol("fl_tessaryn_core_plugin_new"));
}
CorePluginRegister corePluginRegister() {
    return reinterpret_cast<CorePluginRegister>(corePluginSymbol("tessaryn_core_plugin_register_with_registrar"));
}

NativePlugin corePluginEntry() {
    // The function is given by name, to be looked up in the library at registration; a wrong name
    // shows only then.
    return NativePlugin{QStringLiteral("tessaryn_core_linux_plugin"), QStringLiteral(TESSARYN_CORE_PLUGIN_LIBRARY),
                        QByteArrayLiteral("tessaryn_core_plugin_register_with_registrar")};
}

// Text written by the registrant to a stream.
class RegistrantOutput {
public:
    // A temporary file serves as the stream because the registrant writes to a FILE pointer;
    // closing it also deletes it.
    RegistrantOutput() : m_file(std::tmpfile()) {}
    ~RegistrantOutput() { std::fclose(m_file); }
    std::FILE* stream() const { return m_file; }
    QString text() const {
        // Flushing and rewinding are needed between writing and reading the same stream. Each call
        // reads from the start, so it returns all that was written so far.
        std::fflush(m_file);
        std::rewind(m_file);
        QByteArray bytes;
        char buffer[512];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) bytes.append(buffer, static_cast<qsizetype>(n));
        return QString::fromUtf8(bytes);
    }

private:
    std::FILE* m_file;
};

// Records that a GObject has gone. GLib calls notify with the probe's address when the object is
// disposed, so the probe must live at least as long as the object or its weak reference.
struct WeakProbe {
    bool finalised = false;
    static void notify(gpointer data, GObject*) { static_cast<WeakProbe*>(data)->finalised = true; }
};

TEST(NativeCorePluginTest, AnswersGetPlatformNameWithLinuxWhateverTheArgumentsAndNothingElse) {
    HostMessenger host;
    RegistrantOutput output;
    ASSERT_EQ(NativePluginRegistrant::registerPlugins(host, {corePluginEntry()}, QString(), output.stream()), 1);
    EXPECT_EQ(output.text(), QString());

    g_autoptr(FlValue) text = fl_value_new_string("anything");
    // The value 2 to the power 40 does not fit in 32 bits, so the argument is encoded as a 64-bit
    // integer.
    g_autoptr(FlValue) number = fl_value_new_int(1LL << 40);
    g_autoptr(FlValue) map = fl_value_new_map();
    // The take variant hands the key and the value to the map, so they need no release of their
    // own.
    fl_value_set_take(map, fl_value_new_string("k"), fl_value_new_list());
    for (FlValue* args : {static_cast<FlValue*>(nullptr), static_cast<FlValue*>(text), static_cast<FlValue*>(number),
                          static_cast<FlValue*>(map)}) {
        const std::optional<QByteArray> reply = sendRaw(host.messenger(), kCoreChannel, encodeCall("getPlatformName", args));
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(hexOf(*reply), kLinuxAnswerHex);
    }
    // Method names must match exactly: these differ in case, by a trailing space, by a lost last
    // letter, or are empty.
    for (const char* other : {"getplatformname", "getPlatformName ", "GetPlatformName", "getPlatformNam", ""}) {
        SCOPED_TRACE(other);
        const std::optional<QByteArray> reply = sendRaw(host.messenger(), kCoreChannel, encodeCall(other, nullptr));
        ASSERT_TRUE(reply.has_value());
        // An empty reply is how a method channel says "not implemented"; it differs from no reply
        // at all, which would be nullopt.
        EXPECT_TRUE(reply->isEmpty());
    }

    std::optional<HostMessenger::Answer> answer;
    host.invokeMethod(QString::fromLatin1(kCoreChannel), QStringLiteral("getPlatformName"),
                      [&](const HostMessenger::Answer& given) { answer = given; });
    // Nothing runs an event loop here, so the answer must have arrived before invokeMethod
    // returned.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, HostMessenger::Answer::Kind::Success);
    EXPECT_EQ(answer->text, QStringLiteral("Linux"));
}

TEST(NativeCorePluginTest, AFailedAnswerIsWarnedOnceAndTheNextCallIsAnswered) {
    // Set up so that the first answer fails to go out and the following one succeeds.
    g_autoptr(TestFailingMessenger) messenger = test_failing_messenger_new(1);
    FlBinaryMessenger* base = FL_BINARY_MESSENGER(messenger);
    g_autoptr(FlPluginRegistrar) registrar = fl_plugin_registrar_new(base);
    ASSERT_NE(corePluginRegister(), nullptr);
    corePluginRegister()(registrar);

    CapturedGLibLog log;
    // The caller gets no reply, and the plugin's side shows the failure only as a GLib warning.
    EXPECT_EQ(sendRaw(base, kCoreChannel, encodeCall("getPlatformName", nullptr)), std::nullopt);
    EXPECT_EQ(log.warnings, QStringList{QStringLiteral("Failed to send method call response: the host went away")});
    const std::optional<QByteArray> next = sendRaw(base, kCoreChannel, encodeCall("getPlatformName", nullptr));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(hexOf(*next), kLinuxAnswerHex);
    // Still the single warning from the first call: the successful one added none.
    EXPECT_EQ(log.warnings.size(), 1);
    EXPECT_TRUE(log.others.isEmpty());
    // Shutting down releases the plugin held by its channel, as the next test checks.
    fl_binary_messenger_shutdown(base);
}

TEST(NativeCorePluginTest, ThePluginLivesAsLongAsItsChannel) {
    // The channel can end in two ways: the host removes its handler, or the whole messenger shuts
    // down. Both must free the plugin.
    for (const bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown ? "messenger shut down" : "channel dropped by the host");
        FlBinaryMessenger* messenger = fl_binary_messenger_new();
        FlPluginRegistrar* registrar = fl_plugin_registrar_new(messenger);
        ASSERT_NE(corePluginNew(), nullptr);
        GObject* plugin = corePluginNew()(registrar);
        ASSERT_NE(plugin, nullptr);
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(plugin), "FlTessarynCorePlugin");
        WeakProbe pluginProbe;
        WeakProbe registrarProbe;
        g_object_weak_ref(plugin, WeakProbe::notify, &pluginProbe);
        g_object_weak_ref(G_OBJECT(registrar), WeakProbe::notify, &registrarProbe);
        // Gives up the test's own references. From here only the channel's handler can keep the
        // plugin and registrar alive, so the answer below shows that it does.
        g_object_unref(plugin);
        g_object_unref(registrar);

        EXPECT_FALSE(pluginProbe.finalised);
        EXPECT_EQ(hexOf(*sendRaw(messenger, kCoreChannel, encodeCall("getPlatformName", nullptr))), kLinuxAnswerHex);

        if (shutDown) fl_binary_messenger_shutdown(messenger);
        else fl_binary_messenger_set_message_handler_on_channel(messenger, kCoreChannel, nullptr, nullptr, nullptr);
        // Checked while the test still holds the messenger, so the release comes from the
        // channel's end and not from the messenger's destruction.
        EXPECT_TRUE(pluginProbe.finalised);
        EXPECT_TRUE(registrarProbe.finalised);
        g_object_unref(messenger);
    }
}

TEST(NativeCorePluginTest, ARegistrationThatFailsIsNamedAndTheNextPluginStillRegisters) {
    HostMessenger host;
    RegistrantOutput output;
    NativePlugin missingLibrary{QStringLiteral("absent_plugin"), QStringLiteral("libabsent_plugin.so"),
                                QByteArrayLiteral("absent_register")};
    // Keeps the real library and changes only the names, so the library can load and the lookup of
    // the function is what fails.
    NativePlugin missingFunction = corePluginEntry();
    missingFunction.packageName = QStringLiteral("renamed_plugin");
    missingFunction.registerFunction = QByteArrayLiteral("renamed_register_with_registrar");
    const int registered = NativePluginRegistrant::registerPlugins(
        host, {missingLibrary, missingFunction, corePluginEntry()}, QStringLiteral("/nonexistent"), output.stream());
    // Counts successes only: one of three.
    EXPECT_EQ(registered, 1);
    // Empty parts are skipped, because the newline after the last message would otherwise count as
    // a third line.
    const QStringList lines = output.text().split(u'\n', Qt::SkipEmptyParts);
    // Has to be an ASSERT, since the checks below index both lines.
    ASSERT_EQ(lines.size(), 2);
    const QString tail = QStringLiteral(". The app may not function as expected until you remove this plugin from "
                                        "src/native_plugins.cmake");
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("`absent_plugin` threw an error: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(tail)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("`renamed_plugin` threw an error: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("renamed_register_with_registrar"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(tail));
    // The core plugin came last in the list, after both failures, and still answers.
    EXPECT_EQ(hexOf(*sendRaw(host.messenger(), kCoreChannel, encodeCall("getPlatformName", nullptr))), kLinuxAnswerHex);
}

TEST(NativeCorePluginTest, TheManifestListsTheCorePlugin) {
    const std::vector<NativePlugin> plugins = NativePluginRegistrant::manifestPlugins();
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].packageName, QStringLiteral("tessaryn_core_linux_plugin"));
    EXPECT_EQ(plugins[0].library, QStringLiteral("libtessaryn_core_linux_plugin.so"));
    EXPECT_EQ(plugins[0].registerFunction, QByteArrayLiteral("tessaryn_core_plugin_register_with_registrar"));
}

// Also run alone in a fresh process (ctest native_plugin_type_registration),
// where the two threads make the type's first registration.
TEST(NativeCorePluginTypeTest, TwoThreadsAtOnceGetOneTypeId) {
    // Also loads the library on this thread, so the two threads below race over the type
    // registration and not over the loading.
    ASSERT_NE(corePluginNew(), nullptr);
    // Must be read before the threads start. Zero means the name is not yet registered, which
    // holds only if no earlier test in this process created the plugin.
    const bool firstRegistration = g_type_from_name("FlTessarynCorePlugin") == 0;
    std::latch start(2);
    GType types[2] = {0, 0};
    auto create = [&start](GType* type) {
        FlBinaryMessenger* messenger = fl_binary_messenger_new();
        FlPluginRegistrar* registrar = fl_plugin_registrar_new(messenger);
        // Each thread builds its messenger and registrar first and then waits for the other, so
        // both create the plugin as close together as possible.
        start.arrive_and_wait();
        GObject* plugin = corePluginNew()(registrar);
        *type = G_OBJECT_TYPE(plugin);
        g_object_unref(plugin);
        g_object_unref(registrar);
        fl_binary_messenger_shutdown(messenger);
        g_object_unref(messenger);
    };
    // Each thread writes its own array slot, and the slots are read only after both joins, so no
    // lock is needed.
    std::thread a(create, &types[0]);
    std::thread b(create, &types[1]);
    a.join();
    b.join();
    EXPECT_NE(types[0], GType{0});
    EXPECT_EQ(types[0], types[1]);
    EXPECT_EQ(types[0], g_type_from_name("FlTessarynCorePlugin"));
    // Recorded and not asserted, because in a run of the whole suite the type may already be
    // registered.
    RecordProperty("firstRegistration", firstRegistration ? "yes" : "no");
}

}  // namespace
