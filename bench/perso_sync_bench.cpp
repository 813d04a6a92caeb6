// A first device synchronisation of a personal vault fetching 100,000 events
// from a local fake personal server (run in a thread of its own): fetch,
// decrypt, store, write the file, report the status. Measures the whole
// synchronisation and the longest gap of the UI event loop, seen by a 5 ms
// ticker; target: no gap over 50 ms.
//
// The upload of a queue of kSyncBenchUploadEvents events by a vault whose
// server log is empty: encrypt, send, store, write the file, report the
// status (one fresh server vault per run).
//
// One password edit with its device synchronisation on the vault of 100,000
// events once synchronised (editInternetAccountPassword with withSync): the
// whole story, the longest gap of the UI event loop (goal 16 ms) and the time
// until the edited state is published (goal 100 ms); beside it, the anchor: a
// device synchronisation of the same vault with nothing queued.

#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/PersoVaultFileWriter.h"

#include "support/FakePersonalServer.h"

#include "BenchUiLoop.h"
#include "QtBenchmarkMain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>
#include <memory>

namespace {

constexpr int kSyncBenchEvents = 100'000;
constexpr int kSyncBenchUploadEvents = 5'000;
constexpr int kSyncBenchUploadRuns = 5;
const QString kSyncBenchCode = QStringLiteral("bench-code");
// Standard base64 of 32 bytes of 0x02.
const QString kSyncBenchKey = QStringLiteral("AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=");
// Standard base64 of 32 bytes of 0x03: the vault's password backup key.
const QString kSyncBenchBackupKey = QStringLiteral("AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=");

// The fake server with a vault of kSyncBenchEvents events, in its own thread.
class SyncBenchServerThread : public QThread {
public:
    void run() override {
        testsupport::FakePersonalServer fake;
        vaultId = fake.state().createVault(kSyncBenchCode);
        const QByteArray key = QByteArray::fromBase64(kSyncBenchKey.toLatin1());
        const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 6, 1, 9);
        // What the device that made the vault logged first: its password backup key and itself.
        for (const TessarynEvent& event : {TessarynEvent(PasswordBackupKeyGenerationEvent{kSyncBenchBackupKey}),
                                           TessarynEvent(DeviceAdditionEvent{2, QStringLiteral("Maker"),
                                                                             QStringLiteral("7.3.1"), date})}) {
            fake.state().appendEvent(vaultId, TessarynCryptographyV2::encryptWithSecretKey(
                                                  QString::fromStdString(event.toJson().dump()), key), 2);
        }
        for (int i = 0; i < kSyncBenchEvents; ++i) {
            const TessarynEvent event = InternetAccountCreationEvent{
                QStringLiteral("2_%1").arg(i), QStringLiteral("Account %1").arg(i), {QStringLiteral("https://a.test")},
                QStringLiteral("me"), QStringLiteral("pw%1").arg(i % 5000), std::nullopt, std::nullopt,
                QStringLiteral("0_0"), date};
            fake.state().appendEvent(vaultId, TessarynCryptographyV2::encryptWithSecretKey(
                                                  QString::fromStdString(event.toJson().dump()), key), 2);
        }
        for (int i = 0; i < kSyncBenchUploadRuns; ++i) emptyVaultIds << fake.state().createVault(kSyncBenchCode);
        origin = fake.origin();
        ready = true;
        exec();
    }
    QString vaultId;
    QStringList emptyVaultIds;  // one per upload run
    QString origin;
    std::atomic<bool> ready{false};
};

// The HTTP layer and the personal server client, pointed at the server.
void setUpSyncBenchClient(const QString& origin) {
    setUpBenchHttp(origin);
    ServiceRegistry::instance().registerService<TessarynApi>(std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), origin));
}

const QString kSyncBenchPassword = QStringLiteral("bench password");

// The key an unlock of the vault derives and hands to its file writer,
// derived once: an unlocked vault's synchronisation writes its file under
// that key, with no Argon2 derivation of its own.
const PasswordDerivedKey& syncBenchFileKey() {
    static const PasswordDerivedKey key = TessarynCryptographyV2::derivePasswordKey(kSyncBenchPassword.toUtf8());
    return key;
}

std::shared_ptr<PersoVaultEngine> syncBenchEngine(const QString& vaultId, std::vector<TessarynEvent> queue) {
    auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Bench")});
    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    content.metadata = content.metadata.withCurrentDeviceIndex(1)
                           .withSyncID(vaultId)
                           .withSyncAuthCode(kSyncBenchCode)
                           .withSyncKey(kSyncBenchKey);
    content.eventQueue = std::move(queue);
    engine->rawContent = std::move(content);
    engine->setMasterPassword(kSyncBenchPassword);
    engine->setEncryptedMasterPasswordBackup(QString());
    const PasswordDerivedKey& key = syncBenchFileKey();
    const bool kept = engine->fileWriter()->keepKey(
        SecretBuffer::fromUtf8(kSyncBenchPassword),
        PasswordDerivedKey{key.salt, key.opsLimit, key.memLimit, SecretBuffer::copyOf(key.boxKey.view()),
                           SecretBuffer::copyOf(key.authKey.view())});
    if (!kept) qFatal("perso_sync_bench: the file writer refused the unlock's key");
    return engine;
}

void BM_FirstDeviceSynchro(benchmark::State& state) {
    SyncBenchServerThread server;
    server.start();
    while (!server.ready) QThread::msleep(10);
    setUpSyncBenchClient(server.origin);

    UiGapMeter meter;
    std::size_t held = 0;
    for (auto _ : state) {
        auto engine = syncBenchEngine(server.vaultId, {});
        meter.run([&](bool& done) {
            [](std::shared_ptr<PersoVaultEngine> e, bool& flag) -> QCoro::Task<> {
                co_await e->launchDeviceSynchro();
                flag = true;
            }(engine, done);
        });
        held = engine->rawContent->eventList.size();
    }
    state.counters["longestGapMs"] = meter.longestMs;
    state.counters["events"] = static_cast<double>(held);
    ServiceRegistry::instance().unregisterService<TessarynApi>();
    ProxiedRequest::tearDownProxy();
    server.quit();
    server.wait();
}
// Each round on its own line, then the aggregates, with the worst round ("max").
BENCHMARK(BM_FirstDeviceSynchro)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("max", [](const std::vector<double>& rounds) { return *std::max_element(rounds.begin(), rounds.end()); });

void BM_DeviceSynchroUpload(benchmark::State& state) {
    SyncBenchServerThread server;
    server.start();
    while (!server.ready) QThread::msleep(10);
    setUpSyncBenchClient(server.origin);

    const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 6, 1, 9);
    std::vector<TessarynEvent> queue;
    for (int i = 0; i < kSyncBenchUploadEvents; ++i) {
        queue.push_back(InternetAccountCreationEvent{QStringLiteral("1_%1").arg(i), QStringLiteral("Account %1").arg(i),
                                                     {QStringLiteral("https://a.test")}, QStringLiteral("me"),
                                                     QStringLiteral("pw%1").arg(i), std::nullopt, std::nullopt,
                                                     QStringLiteral("0_0"), date});
    }
    int run = 0;
    std::size_t held = 0;
    for (auto _ : state) {
        if (run == server.emptyVaultIds.size()) {
            state.SkipWithError("no empty vault left");
            break;
        }
        auto engine = syncBenchEngine(server.emptyVaultIds[run++], queue);
        bool done = false;
        auto sync = [](std::shared_ptr<PersoVaultEngine> e, bool& flag) -> QCoro::Task<> {
            co_await e->launchDeviceSynchro();
            flag = true;
        }(engine, done);
        spinBenchUntil([&] { return done; });
        held = engine->rawContent->eventQueue.empty() ? engine->rawContent->eventList.size() : 0;
    }
    state.counters["events"] = static_cast<double>(held);
    ServiceRegistry::instance().unregisterService<TessarynApi>();
    ProxiedRequest::tearDownProxy();
    server.quit();
    server.wait();
}
BENCHMARK(BM_DeviceSynchroUpload)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kSyncBenchUploadRuns)
    ->UseRealTime();

// The vault of kSyncBenchEvents events, synchronised once (outside the timing).
std::shared_ptr<PersoVaultEngine> syncedBenchEngine(const QString& vaultId) {
    auto engine = syncBenchEngine(vaultId, {});
    bool done = false;
    auto sync = [](std::shared_ptr<PersoVaultEngine> e, bool& flag) -> QCoro::Task<> {
        auto running = e->launchDeviceSynchro();
        co_await std::move(running);
        flag = true;
    }(engine, done);
    spinBenchUntil([&] { return done; });
    return engine;
}

// edit: a password edit with its synchronisation; otherwise a synchronisation with nothing queued.
void runEditSynchro(benchmark::State& state, bool edit) {
    SyncBenchServerThread server;
    server.start();
    while (!server.ready) QThread::msleep(10);
    setUpSyncBenchClient(server.origin);
    auto engine = syncedBenchEngine(server.vaultId);

    UiGapMeter gaps;
    std::vector<double> publishedMs;
    int run = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        double published = -1;
        const Subscription noting = engine->subscribe([&](const PersoVaultStatePtr&) {
            if (published < 0) published = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        });
        std::optional<QCoro::Task<>> story;
        const QString password = QStringLiteral("edited %1").arg(run++);
        gaps.run([&](bool& done) {
            clock.start();
            story.emplace([](std::shared_ptr<PersoVaultEngine> e, QString pw, bool withEdit, bool& flag) -> QCoro::Task<> {
                if (withEdit) {
                    auto editing = e->editInternetAccountPassword(QStringLiteral("2_17"), std::move(pw), true);
                    co_await std::move(editing);
                } else {
                    auto syncing = e->launchDeviceSynchro();
                    co_await std::move(syncing);
                }
                flag = true;
            }(engine, password, edit, done));
        });
        publishedMs.push_back(published);
    }
    std::sort(publishedMs.begin(), publishedMs.end());
    state.counters["longestGapMs"] = gaps.longestMs;
    state.counters["publishedMs"] = publishedMs.empty() ? 0 : publishedMs[publishedMs.size() / 2];
    state.counters["events"] = static_cast<double>(engine->rawContent->eventList.size());
    engine.reset();
    ServiceRegistry::instance().unregisterService<TessarynApi>();
    ProxiedRequest::tearDownProxy();
    server.quit();
    server.wait();
}

void BM_PasswordEditSynchro(benchmark::State& state) { runEditSynchro(state, true); }
void BM_AnchorSynchroNothingQueued(benchmark::State& state) { runEditSynchro(state, false); }
BENCHMARK(BM_AnchorSynchroNothingQueued)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PasswordEditSynchro)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    return runBenchmarksWithApplication(argc, argv);
}
