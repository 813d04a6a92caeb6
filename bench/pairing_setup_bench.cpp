// The strengthened pairing of a browser extension at the production Argon2
// costs (256 MiB), through the server's set-up hook:
//  - 20 first set-up messages arriving at once for the running set-up: the
//    derivations run (target: 1) and the growth of the resident high-water
//    mark (target: at most 300 MiB);
//  - once the set-up's key is derived, a first message to its secret reply
//    (target: median at most 50 ms).

#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/browser_extension/BrowserExtensionBridge.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"

#include "QtBenchmarkMain.h"
#include "support/AsyncTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

using Stories = BrowserExtensionConfigStories;

// Returns -1 when the status file cannot be opened or has no such line. The kernel's mark does not
// fall when memory is freed, so callers compare two readings.
int64_t peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmHWM:   2048 kB" loses its six-character label, is trimmed to "2048 kB"
        // and gives 2048.
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Built on the first call and then shared by both benchmarks, so the hooks are registered and the
// port opened once.
std::shared_ptr<SocketServer> bridge() {
    static const std::shared_ptr<SocketServer> server = [] {
        auto s = std::make_shared<SocketServer>(QStringList{QStringLiteral("chrome-extension")});
        registerBrowserExtensionBridge(s);
        // Listening: the set-up link names its port.
        testsupport::runTask(s->initOnMainThread([](Json) -> QCoro::Task<Json> { co_return Json::object(); }, nullptr,
                                                 nullptr));
        return s;
    }();
    return server;
}

QString beginSetUp() {
    bridge();
    testsupport::runTask(Stories::browserSecureSetupInit(BrowserApp::firefox, nullptr, nullptr, nullptr));
    // The link names the session the extension answers for.
    const std::optional<QString> link = Stories::getBrowserRedirectUrlToCopyForSecureSetup(nullptr);
    // Keeps what stands between "sessionId=" and the next "&": "sessionId=ab&x=1" gives "ab".
    // Without a link the result is empty.
    return link ? link->section(QStringLiteral("sessionId="), 1).section(u'&', 0, 0) : QString();
}

// The strings are taken by value because the coroutine can outlive the call; the counter behind
// the pointer must outlive the task.
QCoro::Task<> firstMessage(QString sessionId, QString publicKey, int* secrets) {
    auto asking = bridge()->hooks.getSetupProtectedChannelSecret(std::move(sessionId), std::move(publicKey));
    if (co_await std::move(asking)) ++*secrets;
}

void BM_TwentyFirstMessagesAtOnce(benchmark::State& state) {
    const Base64KeyPair pair = TessarynCryptographyV2::generateEncryptionKeyPair();
    for (auto _ : state) {
        // Both baselines are read before the set-up begins, since the derivation can start with
        // it, ahead of any message.
        const int64_t peakBefore = peakKiB();
        const uint64_t derivationsBefore = browserSetupDerivationCount();
        const QString sessionId = beginSetUp();
        int secrets = 0;
        std::vector<QCoro::Task<>> messages;
        // A QCoro task runs at once up to its first suspension, so all twenty requests are started
        // before the next loop waits for the first.
        for (int i = 0; i < 20; ++i) messages.push_back(firstMessage(sessionId, pair.publicKey, &secrets));
        for (auto& message : messages) testsupport::runTask(std::move(message));
        state.counters["derivations"] = static_cast<double>(browserSetupDerivationCount() - derivationsBefore);
        state.counters["secrets"] = secrets;
        state.counters["peakGrowthMiB"] = static_cast<double>(peakKiB() - peakBefore) / 1024.0;
        Stories::browserSetupResetOnPageQuit();
    }
}
// One iteration only: a second would start from the peak already raised by the first and report
// too little growth.
BENCHMARK(BM_TwentyFirstMessagesAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstMessageOnceDerived(benchmark::State& state) {
    const Base64KeyPair pair = TessarynCryptographyV2::generateEncryptionKeyPair();
    for (auto _ : state) {
        const QString sessionId = beginSetUp();
        // The derivation is waited for before the timer starts, so its cost stays out of the
        // reported time.
        testsupport::spinUntil([] { return browserSetupDerivationFinished(); });
        int secrets = 0;
        QElapsedTimer timer;
        timer.start();
        testsupport::runTask(firstMessage(sessionId, pair.publicKey, &secrets));
        // Manual time is in seconds: 50,000,000 ns become 0.05, shown as 50 ms.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // SkipWithError does not leave the loop body, so the reset below still runs.
        if (secrets != 1) state.SkipWithError("no secret");
        Stories::browserSetupResetOnPageQuit();
    }
}
BENCHMARK(BM_FirstMessageOnceDerived)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // Set before the application and the stories run, so that data paths taken from this variable
    // fall in the temporary directory, which lasts until main returns.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    return runBenchmarksWithApplication(argc, argv);
}
