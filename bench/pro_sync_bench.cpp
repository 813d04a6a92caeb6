// The synchronisation of a Pro vault of 20,000 accounts against a local fake
// Pro server (run in a thread of its own): one synchronisation carrying one
// queued edit, and the same when the server answers "outdated" (the replay:
// the server's content fetched, opened, the queue replayed over it, uploaded
// again). Then each stage alone, on the same content: applying the edit, the
// replay's merge (the server's text read and the queue replayed), the
// statistics, serialising, the Argon2 derivation, the encryption under a
// derived key, and the upload of the encrypted text.
//
// The replay's own steps are measured alone too: the refused upload, the
// fetch of the server's text, opening it (with and without the vault's kept
// key) and the offline cache's rewrite. Whole synchronisations report the
// Argon2 derivations they ran ("derivations"), the fake server's own
// handling time ("server_ms", its thread: parsing the request, the route,
// writing the answer) and the time its HTTP layer takes between the last byte
// of a request and its handling ("server_assembly_ms"), per synchronisation.
//
// Target: everything but the derivations under 300 ms (median). The vault's
// data key is kept while it is unlocked (the first upload derived it): texts
// of its salt, written or opened, need no derivation; the unsent-edits file
// reuses its own kept key.

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProVaultDataKey.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"

#include "support/AliceProDescription.h"
#include "support/FakeProServer.h"
#include "support/WaitForTask.h"

#include "BenchUiLoop.h"
#include "QtBenchmarkMain.h"

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int kProSyncAccounts = 20'000;
const QString kProSyncPassword = QStringLiteral("bench master password");
constexpr int64_t kProSyncVaultIndex = 3;

// The fake Pro server, in its own thread.
class ProSyncBenchServer : public QThread {
public:
    explicit ProSyncBenchServer(testsupport::FakeProAccount account) : m_account(std::move(account)) {}
    void run() override {
        testsupport::FakeProServer fake(m_account);
        origin = fake.serverUrl();
        stamp = fake.state().lastUpdatedAt;
        m_fake = &fake;
        ready = true;
        exec();
        m_fake = nullptr;
    }
    // The server's handling time so far (any thread).
    std::chrono::nanoseconds handlingTime() const {
        testsupport::FakeProServer* fake = m_fake;
        return fake ? fake->http().handlingTime() : std::chrono::nanoseconds(0);
    }
    // Its HTTP layer's time between the last byte of a request and its handling.
    std::chrono::nanoseconds assemblyTime() const {
        testsupport::FakeProServer* fake = m_fake;
        return fake ? fake->http().requestAssemblyTime() : std::chrono::nanoseconds(0);
    }
    QString origin;
    QString stamp;
    std::atomic<bool> ready{false};

private:
    testsupport::FakeProAccount m_account;
    std::atomic<testsupport::FakeProServer*> m_fake{nullptr};
};

RawProVaultContent proSyncContent() {
    RawProVaultContent content = RawProVaultContent::empty(
        QStringLiteral("device-alice-1"), TessarynCryptographyV2::generateEncryptionKeyPair().publicKey,
        TessarynCryptographyV2::generateEncryptionKeyPair(), TessarynCryptographyV2::generateSigningKeyPair());
    content.internetAccountList.reserve(kProSyncAccounts);
    for (int i = 1; i <= kProSyncAccounts; ++i) {
        InternetAccountDTO account;
        account.id = QString::number(i);
        account.parentID = QStringLiteral("0_0");
        account.name = QStringLiteral("Account %1").arg(i);
        account.urls = {QStringLiteral("https://site%1.example").arg(i)};
        account.login = QStringLiteral("user%1@company.example").arg(i);
        account.password = QStringLiteral("pw-%1-%2").arg(i).arg(i % 997);
        content.internetAccountList.push_back(std::move(account));
    }
    content.lastElementIndex = kProSyncAccounts;
    return content;
}

TessarynEvent proSyncEdit(int64_t n) {
    return InternetAccountNameEditionEvent{QStringLiteral("5"), QStringLiteral("Renamed %1").arg(n),
                                           *DateTimeValue::fromLocalFields(2024, 6, 1, 10, 0)};
}

// The server, an unlocked engine holding the content, the server holding it too.
struct ProSyncBenchWorld {
    ProSyncBenchWorld() {
        const Base64KeyPair device = TessarynCryptographyV2::generateSigningKeyPair();
        testsupport::FakeProAccount account;
        account.devicePublicKey = device.publicKey;
        account.masterPassword = kProSyncPassword;
        server = std::make_unique<ProSyncBenchServer>(account);
        server->start();
        while (!server->ready) QThread::msleep(10);

        setUpBenchHttp(server->origin);
        testsupport::waitForTask(ProDeviceAuthenticationKeyPairPersistor::set(kProSyncVaultIndex, device));

        engine = ProVaultEngine::create(
            testsupport::aliceProDescription(kProSyncVaultIndex, server->origin, QStringLiteral("Bench")));
        engine->proApi()->setMasterPassword(kProSyncPassword);
        testsupport::waitForTask(engine->proApi()->fullReauth());
        engine->setRawProVaultContent(proSyncContent());
        engine->setAllowedOffline(true);
        engine->lastUpdatedAt = server->stamp;
        // The first upload puts the content on the server.
        testsupport::waitForTask(engine->_launchProVaultSynchro(options()));
    }

    ~ProSyncBenchWorld() {
        engine.reset();
        ProxiedRequest::tearDownProxy();
        server->quit();
        server->wait();
    }

    static ProSynchroOptions options() {
        ProSynchroOptions o;
        o.withoutPostSynchro = true;
        return o;
    }

    std::unique_ptr<ProSyncBenchServer> server;
    std::shared_ptr<ProVaultEngine> engine;
    int64_t edits = 0;
};

// Made at the first benchmark that needs it, dropped before the application ends.
std::unique_ptr<ProSyncBenchWorld> g_proSyncWorld;

ProSyncBenchWorld& proSyncWorld() {
    if (!g_proSyncWorld) g_proSyncWorld = std::make_unique<ProSyncBenchWorld>();
    return *g_proSyncWorld;
}

// ---- whole synchronisations --------------------------------------------------------

// The derivations and the server's handling time of a benchmark's iterations.
class ProSyncCounters {
public:
    explicit ProSyncCounters(const ProSyncBenchWorld& world)
        : m_world(world), m_derivations(TessarynCryptographyV2::derivationCount()),
          m_server(world.server->handlingTime()), m_assembly(world.server->assemblyTime()) {}
    void report(benchmark::State& state) const {
        const double iterations = static_cast<double>(state.iterations());
        state.counters["derivations"] =
            static_cast<double>(TessarynCryptographyV2::derivationCount() - m_derivations) / iterations;
        state.counters["server_ms"] =
            std::chrono::duration<double, std::milli>(m_world.server->handlingTime() - m_server).count() / iterations;
        state.counters["server_assembly_ms"] =
            std::chrono::duration<double, std::milli>(m_world.server->assemblyTime() - m_assembly).count() / iterations;
    }

private:
    const ProSyncBenchWorld& m_world;
    uint64_t m_derivations;
    std::chrono::nanoseconds m_server;
    std::chrono::nanoseconds m_assembly;
};

void BM_ProSynchroOneEdit(benchmark::State& state) {
    ProSyncBenchWorld& world = proSyncWorld();
    const ProSyncCounters counters(world);
    for (auto _ : state) {
        world.engine->eventQueue = {proSyncEdit(++world.edits)};
        const bool uploaded = testsupport::waitForTask(world.engine->_launchProVaultSynchro(ProSyncBenchWorld::options()));
        if (!uploaded || !world.engine->eventQueue.empty()) state.SkipWithError("not uploaded");
    }
    counters.report(state);
}
BENCHMARK(BM_ProSynchroOneEdit)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

void BM_ProSynchroOutdatedReplay(benchmark::State& state) {
    ProSyncBenchWorld& world = proSyncWorld();
    const ProSyncCounters counters(world);
    for (auto _ : state) {
        // The server holds a newer stamp than the engine: "outdated", then the replay.
        world.engine->lastUpdatedAt = QStringLiteral("stale");
        world.engine->eventQueue = {proSyncEdit(++world.edits)};
        const bool uploaded = testsupport::waitForTask(world.engine->_launchProVaultSynchro(ProSyncBenchWorld::options()));
        if (!uploaded || !world.engine->eventQueue.empty()) state.SkipWithError("not uploaded");
    }
    counters.report(state);
}
BENCHMARK(BM_ProSynchroOutdatedReplay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

// ---- the stages alone --------------------------------------------------------------

void BM_ProSyncApplyOneEdit(benchmark::State& state) {
    RawProVaultContent content = proSyncContent();
    int64_t n = 0;
    for (auto _ : state) content.applyEventOrSkip(proSyncEdit(++n));
}
BENCHMARK(BM_ProSyncApplyOneEdit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProSyncReplayMerge(benchmark::State& state) {
    const std::string text = compactJson(proSyncContent().toJson());
    const std::vector<TessarynEvent> queue = {proSyncEdit(1)};
    for (auto _ : state) {
        RawProVaultContent server = RawProVaultContent::fromJsonString(text);
        IdRemapping renaming;
        for (const TessarynEvent& event : queue) {
            if (const std::optional<QString> id = proCreatedElementId(event)) {
                renaming.insert(*id, QString::number(server.lastElementIndex + 1));
            }
            server.applyEventOrSkip(event, renaming);
        }
        benchmark::DoNotOptimize(server);
    }
}
BENCHMARK(BM_ProSyncReplayMerge)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProSyncStatistics(benchmark::State& state) {
    ProSyncBenchWorld& world = proSyncWorld();
    for (auto _ : state) benchmark::DoNotOptimize(world.engine->_stats());
}
BENCHMARK(BM_ProSyncStatistics)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProSyncSerialise(benchmark::State& state) {
    const RawProVaultContent content = proSyncContent();
    for (auto _ : state) benchmark::DoNotOptimize(content.toCompactText());
}
BENCHMARK(BM_ProSyncSerialise)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProSyncDerivation(benchmark::State& state) {
    const QByteArray password = kProSyncPassword.toUtf8();
    for (auto _ : state) benchmark::DoNotOptimize(TessarynCryptographyV2::derivePasswordKey(password));
}
BENCHMARK(BM_ProSyncDerivation)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProSyncEncryption(benchmark::State& state) {
    const std::string text = compactJson(proSyncContent().toJson());
    const PasswordDerivedKey key = TessarynCryptographyV2::derivePasswordKey(kProSyncPassword.toUtf8());
    for (auto _ : state) {
        benchmark::DoNotOptimize(TessarynCryptographyV2::encryptWithDerivedKey(
            QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), key));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ProSyncEncryption)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// What an upload's text costs whole: one derivation, the encryption, the challenge.
void BM_ProSyncPasswordText(benchmark::State& state) {
    const QString text = QString::fromStdString(compactJson(proSyncContent().toJson()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            testsupport::waitForTask(TessarynCryptographyV2::encryptWithPassword(text, kProSyncPassword, true)));
    }
}
BENCHMARK(BM_ProSyncPasswordText)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true)
    ->UseRealTime();

// One write of the unsent-edits file holding one edit, with the key kept since the first write.
void BM_ProSyncPendingFileWrite(benchmark::State& state) {
    ProSyncBenchWorld& world = proSyncWorld();
    world.engine->eventQueue = {proSyncEdit(++world.edits)};
    testsupport::waitForTask(world.engine->persistPendingEdits());
    for (auto _ : state) testsupport::waitForTask(world.engine->persistPendingEdits());
    world.engine->eventQueue.clear();
    testsupport::waitForTask(world.engine->persistPendingEdits());
}
BENCHMARK(BM_ProSyncPendingFileWrite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
    ->UseRealTime();

void BM_ProSyncUpload(benchmark::State& state) {
    ProSyncBenchWorld& world = proSyncWorld();
    const std::string text = compactJson(world.engine->rawProVaultContent().toJson());
    const PasswordDerivedKey key = TessarynCryptographyV2::derivePasswordKey(kProSyncPassword.toUtf8());
    const QString encrypted = TessarynCryptographyV2::encryptWithDerivedKey(
        QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), key);
    const VaultStats stats = world.engine->_stats();
    QString stamp = *world.engine->lastUpdatedAt;
    for (auto _ : state) stamp = testsupport::waitForTask(world.engine->proApi()->updateVaultData(stamp, encrypted, stats));
    world.engine->lastUpdatedAt = stamp;
    state.counters["bytes"] = static_cast<double>(encrypted.size());
}
BENCHMARK(BM_ProSyncUpload)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true)
    ->UseRealTime();

// ---- the replay's own steps -----------------------------------------------------------

// The first upload, refused as "outdated" (the server parses the whole request first).
void BM_ProSyncRefusedUpload(benchmark::State& state) {
    ProSyncBenchWorld& world = proSyncWorld();
    const std::string text = compactJson(world.engine->rawProVaultContent().toJson());
    const PasswordDerivedKey key = TessarynCryptographyV2::derivePasswordKey(kProSyncPassword.toUtf8());
    const QString encrypted = TessarynCryptographyV2::encryptWithDerivedKey(
        QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), key, true);
    const VaultStats stats = world.engine->_stats();
    const ProSyncCounters counters(world);
    for (auto _ : state) {
        try {
            testsupport::waitForTask(world.engine->proApi()->updateVaultData(QStringLiteral("stale"), encrypted, stats));
            state.SkipWithError("not refused");
        } catch (const OutdatedDataException&) {
        }
    }
    counters.report(state);
}
BENCHMARK(BM_ProSyncRefusedUpload)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true)->UseRealTime();

void BM_ProSyncFetch(benchmark::State& state) {
    ProSyncBenchWorld& world = proSyncWorld();
    const ProSyncCounters counters(world);
    for (auto _ : state) benchmark::DoNotOptimize(testsupport::waitForTask(world.engine->proApi()->getVaultData()));
    counters.report(state);
}
BENCHMARK(BM_ProSyncFetch)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true)
    ->UseRealTime();

// Opening the fetched text: with a new key holder (one derivation), and with
// the vault's kept key (the text is its own last upload).
void BM_ProSyncOpenFetched(benchmark::State& state) {
    ProSyncBenchWorld& world = proSyncWorld();
    const QString encrypted = testsupport::waitForTask(world.engine->proApi()->getVaultData()).encryptedData;
    const bool kept = state.range(0) != 0;
    const QByteArray password = kProSyncPassword.toUtf8();
    const ProSyncCounters counters(world);
    for (auto _ : state) {
        const std::shared_ptr<ProVaultDataKey> key = kept ? world.engine->dataKey() : std::make_shared<ProVaultDataKey>();
        benchmark::DoNotOptimize(testsupport::waitForTask(key->open(encrypted, SecretBuffer::copyOf(password))));
    }
    counters.report(state);
}
BENCHMARK(BM_ProSyncOpenFetched)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)
    ->ReportAggregatesOnly(true)->UseRealTime();

// The offline cache rewritten after the replay's upload.
void BM_ProSyncOfflineCacheWrite(benchmark::State& state) {
    ProSyncBenchWorld& world = proSyncWorld();
    const ProDataResponse answer = testsupport::waitForTask(world.engine->proApi()->getVaultData());
    for (auto _ : state) {
        testsupport::waitForTask(ProVaultOfflineCache::updateFullOfflineCache(
            true, answer.allowedToExport, answer.lastUpdatedAt, answer.encryptedData, answer.sharedVaults,
            kProSyncVaultIndex));
    }
}
BENCHMARK(BM_ProSyncOfflineCacheWrite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    return runBenchmarksWithApplication(argc, argv, [] { g_proSyncWorld.reset(); });
}
