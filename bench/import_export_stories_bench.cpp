// The import and export stories as the screens run them, on the UI thread of a
// GUI application, each with a 5 ms ticker on that thread measuring the
// longest gap of its event loop:
// - storyOnImportPressed with a KeePass export of 10,000 entries into an empty
//   personal vault held by a local fake personal server (in a thread of its
//   own): read, parse, create, rebuild and synchronise;
// - storyExportVault to each format (PDF, CSV, XLSX, JSON) of a personal vault
//   of 10,000 accounts, written to a temporary file.
// Targets: no gap over 50 ms in either; the total time of each is reported,
// and for the import the first round's gap too ("firstRoundGapMs").

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/import/ImportDataHelper.h"
#include "business_logic/stories/import/ImportExportStories.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include "support/FakePersonalServer.h"

#include "BenchUiLoop.h"
#include "KeepassBenchText.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr int kStoryBenchEntries = 10'000;
constexpr int kStoryBenchRounds = 5;
const QString kStoryBenchCode = QStringLiteral("bench-code");
// Standard base64 of 32 bytes of 0x02.
const QString kStoryBenchKey = QStringLiteral("AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=");
// Standard base64 of 32 bytes of 0x03: the vault's password backup key.
const QString kStoryBenchBackupKey = QStringLiteral("AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=");

// The fake personal server with kStoryBenchRounds empty vaults, in its own thread.
class ImportBenchServerThread : public QThread {
public:
    void run() override {
        testsupport::FakePersonalServer fake;
        for (int v = 0; v < kStoryBenchRounds; ++v) vaultIds.push_back(fake.state().createVault(kStoryBenchCode + QString::number(v)));
        origin = fake.origin();
        ready = true;
        exec();
    }
    std::vector<QString> vaultIds;
    QString origin;
    std::atomic<bool> ready{false};
};

// An unlocked engine holding what a created vault holds (its password backup
// key, this device, the backup line of its master password: queued until its
// first synchronisation, stored when `events` are), then `events` stored;
// registered and current, tied to server vault `syncId`.
std::shared_ptr<PersoVaultEngine> currentBenchEngine(const std::vector<TessarynEvent>& events, const QString& syncId,
                                                     const QString& syncCode) {
    auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Bench")});
    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    const std::vector<TessarynEvent> creation = {
        PasswordBackupKeyGenerationEvent{kStoryBenchBackupKey},
        DeviceAdditionEvent{1, QStringLiteral("Bench device"), QStringLiteral("7.3.1"), DateTimeValue::now()}};
    if (events.empty()) {
        content.eventQueue = creation;
    } else {
        int64_t index = 0;
        for (const TessarynEvent& event : creation) content.eventList.emplace(index++, event);
        for (const TessarynEvent& event : events) content.eventList.emplace(index++, event);
    }
    content.metadata = content.metadata.withCurrentDeviceIndex(1)
                           .withSyncID(syncId)
                           .withSyncAuthCode(syncCode)
                           .withSyncKey(kStoryBenchKey)
                           .withLastElementIndex(static_cast<int64_t>(events.size()));
    engine->rawContent = std::move(content);
    const QString password = QStringLiteral("bench password");
    engine->setMasterPassword(password);
    engine->setEncryptedMasterPasswordBackup(TessarynCryptographyV2::encryptWithSecretKey(
        password, QByteArray::fromBase64(kStoryBenchBackupKey.toLatin1())));
    engine->_rebuildFullState();
    vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
    setCurrentVault(1, false);
    return engine;
}

void releaseBenchEngine() {
    vaultListOrchestrator().persoVaultOrchestrators.erase(1);
    currentVault().setValue(std::nullopt);
}

void BM_ImportKeepassThroughStory(benchmark::State& state) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("export.xml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(keepassBenchText(kStoryBenchEntries).toUtf8()) < 0) {
            state.SkipWithError("cannot write the export");
            return;
        }
    }
    ImportBenchServerThread server;
    server.start();
    while (!server.ready) QThread::msleep(10);
    setUpBenchHttp(server.origin);
    ServiceRegistry::instance().registerService<TessarynApi>(std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), server.origin));
    ServiceRegistry::instance().registerService<ImportDataRoutine>(std::make_shared<ImportDataHelper>());

    UiGapMeter meter;
    int v = 0;
    int64_t imported = 0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = currentBenchEngine({}, server.vaultIds.at(static_cast<std::size_t>(v)),
                                         kStoryBenchCode + QString::number(v));
        ++v;
        state.ResumeTiming();
        meter.run([&](bool& done) {
            ImportStoryCallbacks callbacks;
            callbacks.pickFile = [path]() -> QCoro::Task<std::optional<PickFileResult>> { co_return PickFileResult{path}; };
            callbacks.onSuccess = [&](int64_t count) { imported = count; };
            callbacks.onError = [&](const TessarynException*) { failed = true; };
            callbacks.onFileSystemError = [&](ImportFileFailure) { failed = true; };
            callbacks.onProSyncFailed = [&] { failed = true; };
            callbacks.confirmDeleteImportedFile = []() -> QCoro::Task<bool> { co_return false; };
            [](ImportStoryCallbacks c, bool& flag) -> QCoro::Task<> {
                auto story = ImportExportStories::storyOnImportPressed(std::move(c));
                co_await std::move(story);
                flag = true;
            }(std::move(callbacks), done);
        });
        state.PauseTiming();
        if (engine->unlockedState()->internetAccounts.size() != static_cast<std::size_t>(kStoryBenchEntries)) failed = true;
        engine.reset();
        releaseBenchEngine();
        state.ResumeTiming();
    }
    ServiceRegistry::instance().unregisterService<ImportDataRoutine>();
    ServiceRegistry::instance().unregisterService<TessarynApi>();
    ProxiedRequest::tearDownProxy();
    server.quit();
    server.wait();
    state.counters["longest_ui_gap_ms"] = meter.longestMs;
    // The first import of the process meets memory never used before: its
    // gap is given on every repetition, beside the median of all.
    static const double firstRoundGapMs = meter.longestMs;
    state.counters["firstRoundGapMs"] = firstRoundGapMs;
    state.counters["imported"] = static_cast<double>(imported);
    state.counters["failed"] = failed ? 1 : 0;
}
BENCHMARK(BM_ImportKeepassThroughStory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kStoryBenchRounds);

std::vector<TessarynEvent> exportBenchEvents() {
    std::vector<TessarynEvent> events;
    const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 6, 1, 9);
    for (int g = 0; g < 20; ++g) events.push_back(FolderCreationEvent{QStringLiteral("1_f%1").arg(g), QStringLiteral("Group %1").arg(g), QStringLiteral("0_0")});
    for (int i = 0; i < kStoryBenchEntries; ++i) {
        events.push_back(InternetAccountCreationEvent{
            QStringLiteral("1_%1").arg(i + 1), QStringLiteral("Account %1").arg(i),
            {QStringLiteral("https://site%1.example/login").arg(i)}, QStringLiteral("user%1@example.org").arg(i),
            QStringLiteral("pw-%1-correct-horse").arg(i),
            i % 4 == 0 ? std::optional<QString>(QStringLiteral("a note that is long enough to need more than one line "
                                                               "in its column\nand a second line"))
                       : std::nullopt,
            std::nullopt, QStringLiteral("1_f%1").arg(i % 20), date});
    }
    return events;
}

void BM_ExportThroughStory(benchmark::State& state) {
    const ExportFormat format = static_cast<ExportFormat>(state.range(0));
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("export.") + exportFormatExtension(format));
    auto engine = currentBenchEngine(exportBenchEvents(), QStringLiteral("bench-vault"), kStoryBenchCode);
    UiGapMeter meter;
    bool failed = false;
    qint64 bytes = 0;
    for (auto _ : state) {
        meter.run([&](bool& done) {
            ExportStoryCallbacks callbacks;
            callbacks.dialogTitle = QStringLiteral("Tessaryn export");
            callbacks.onError = [&](const TessarynException*) { failed = true; };
            callbacks.onNoFileSelected = [&] { failed = true; };
            callbacks.chooseExportFormat = [format]() -> QCoro::Task<std::optional<ExportFormat>> { co_return format; };
            callbacks.saveFile = [path](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return path; };
            [](ExportStoryCallbacks c, bool& flag) -> QCoro::Task<> {
                auto story = ImportExportStories::storyExportVault(std::move(c));
                co_await std::move(story);
                flag = true;
            }(std::move(callbacks), done);
        });
        state.PauseTiming();
        bytes = QFile(path).size();
        if (bytes <= 0) failed = true;
        state.ResumeTiming();
    }
    engine.reset();
    releaseBenchEngine();
    state.counters["longest_ui_gap_ms"] = meter.longestMs;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["failed"] = failed ? 1 : 0;
}
BENCHMARK(BM_ExportThroughStory)
    ->ArgName("format")
    ->Arg(static_cast<int>(ExportFormat::pdf))
    ->Arg(static_cast<int>(ExportFormat::csv))
    ->Arg(static_cast<int>(ExportFormat::xlsx))
    ->Arg(static_cast<int>(ExportFormat::json))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kStoryBenchRounds);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TessarynCryptographyV2::initSync();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
