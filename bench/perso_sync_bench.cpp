// A first device synchronisation of a personal vault fetching 100,000 events
// from a local fake personal server (run in a thread of its own): fetch,
// decrypt, store, write the file, report the status. Measures the whole
// synchronisation and the longest gap of the UI event loop, seen by a 5 ms
// ticker; target: no gap over 50 ms.

#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/platform_and_web_services/api/HttpTransportSettings.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include "support/FakePersonalServer.h"

#include "QtBenchmarkMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

constexpr int kSyncBenchEvents = 100'000;
const QString kSyncBenchCode = QStringLiteral("bench-code");
// Standard base64 of 32 bytes of 0x02.
const QString kSyncBenchKey = QStringLiteral("AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=");

// The fake server with a vault of kSyncBenchEvents events, in its own thread.
class SyncBenchServerThread : public QThread {
public:
    void run() override {
        testsupport::FakePersonalServer fake;
        vaultId = fake.state().createVault(kSyncBenchCode);
        const QByteArray key = QByteArray::fromBase64(kSyncBenchKey.toLatin1());
        const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 6, 1, 9);
        for (int i = 0; i < kSyncBenchEvents; ++i) {
            const TessarynEvent event = InternetAccountCreationEvent{
                QStringLiteral("2_%1").arg(i), QStringLiteral("Account %1").arg(i), {QStringLiteral("https://a.test")},
                QStringLiteral("me"), QStringLiteral("pw%1").arg(i % 5000), std::nullopt, std::nullopt,
                QStringLiteral("0_0"), date};
            fake.state().appendEvent(vaultId, TessarynCryptographyV2::encryptWithSecretKey(
                                                  QString::fromStdString(event.toJson().dump()), key), 2);
        }
        origin = fake.origin();
        ready = true;
        exec();
    }
    QString vaultId;
    QString origin;
    std::atomic<bool> ready{false};
};

void spinSyncBench(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void BM_FirstDeviceSynchro(benchmark::State& state) {
    SyncBenchServerThread server;
    server.start();
    while (!server.ready) QThread::msleep(10);

    HttpTransportSettings settings;
    settings.deployment.personalServiceOrigin = server.origin;
    bool proxyReady = false;
    auto setup = [](HttpTransportSettings s, bool& flag) -> QCoro::Task<> {
        co_await ProxiedRequest::setupProxy(std::move(s), [](const char*) { return QString(); });
        flag = true;
    }(settings, proxyReady);
    spinSyncBench([&] { return proxyReady; });
    ServiceRegistry::instance().registerService<TessarynApi>(
        std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), server.origin));

    double longestGapMs = 0;
    std::size_t held = 0;
    for (auto _ : state) {
        auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Bench")});
        RawPersoVaultContent content = RawPersoVaultContent::virgin();
        content.metadata = content.metadata.withCurrentDeviceIndex(1)
                               .withSyncID(server.vaultId)
                               .withSyncAuthCode(kSyncBenchCode)
                               .withSyncKey(kSyncBenchKey);
        engine->rawContent = std::move(content);
        engine->setMasterPassword(QStringLiteral("bench password"));
        engine->setEncryptedMasterPasswordBackup(QString());

        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        double gap = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, static_cast<double>(now - lastTick) / 1e6);
            lastTick = now;
        });
        ticker.start();
        bool done = false;
        auto sync = [](std::shared_ptr<PersoVaultEngine> e, bool& flag) -> QCoro::Task<> {
            co_await e->launchDeviceSynchro();
            flag = true;
        }(engine, done);
        spinSyncBench([&] { return done; });
        ticker.stop();
        longestGapMs = std::max(longestGapMs, gap);
        held = engine->rawContent->eventList.size();
    }
    state.counters["longestGapMs"] = longestGapMs;
    state.counters["events"] = static_cast<double>(held);
    ServiceRegistry::instance().unregisterService<TessarynApi>();
    ProxiedRequest::tearDownProxy();
    server.quit();
    server.wait();
}
BENCHMARK(BM_FirstDeviceSynchro)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    return runBenchmarksWithApplication(argc, argv);
}
