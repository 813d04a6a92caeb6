// The personal vault orchestrator on a vault of 100,000 events creating
// 30,000 items, a fifth of them in five shared vaults:
// - _rebuildFullState with both listeners of the orchestrator (password
//   occurrences, then vaultStateDidUpdate): target median under 150 ms;
// - _persist split into its stages: the snapshot taken on the UI thread (a
//   copy sharing the log's blocks; beside it, the copy of every event the
//   snapshot was before), the content's text, its encryption under the kept
//   derived key, the atomic write of the file; and the whole _persist once
//   the key is kept, with the UI thread's CPU time (the CPU column) and the
//   longest gap of its event loop. The stages run at 10,000 and 100,000
//   events, so that their growth with the log shows beside the figures (a
//   write must grow no faster than the log; goal 60 ms at 100,000). The
//   anchor is BM_PersistWriteBytes: a plain atomic write of the same bytes.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <map>
#include <optional>

#include "BenchUiLoop.h"
#include "QtBenchmarkMain.h"
#include "SampleBenchEngine.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/PersoVaultFileWriter.h"
#include "support/PersoVaultSampleLog.h"
#include "support/WaitForTask.h"

namespace {

constexpr int64_t kEvents = 100'000;

// The sample vault of that many events, made once.
const std::shared_ptr<PersoVaultEngine>& engine(int64_t events = kEvents) {
    static std::map<int64_t, std::shared_ptr<PersoVaultEngine>> instances;
    std::shared_ptr<PersoVaultEngine>& instance = instances[events];
    if (!instance) instance = makeSampleBenchEngine(events);
    return instance;
}

// The persist stages' sizes: the event count is the benchmark's argument.
void persistSizes(benchmark::internal::Benchmark* bench) { bench->Arg(10'000)->Arg(kEvents); }

void BM_RebuildFullState(benchmark::State& state) {
    const auto& e = engine();
    for (auto _ : state) e->_rebuildFullState();
    const auto unlocked = e->unlockedState();
    state.counters["accounts"] = static_cast<double>(unlocked->internetAccounts.size());
    state.counters["passwords"] = static_cast<double>(e->passwordOccurences.counts().size());
}
BENCHMARK(BM_RebuildFullState)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_PersistSnapshot(benchmark::State& state) {
    const auto& e = engine(state.range(0));
    for (auto _ : state) {
        RawPersoVaultContent copy = *e->rawContent;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PersistSnapshot)->Apply(persistSizes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The snapshot as a copy of every event (what it was before the log's blocks were shared).
void BM_PersistSnapshotEveryEvent(benchmark::State& state) {
    const auto& e = engine(state.range(0));
    for (auto _ : state) {
        EventList::Builder builder;
        builder.reserve(e->rawContent->eventList.size());
        for (const auto& [index, event] : std::as_const(*e->rawContent).eventList) builder.add(index, event);
        RawPersoVaultContent copy(builder.finish(), e->rawContent->eventQueue, e->rawContent->metadata);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PersistSnapshotEveryEvent)->Apply(persistSizes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PersistSerialise(benchmark::State& state) {
    const auto& e = engine(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = PersoVaultFileWriter::serialise(*e->rawContent);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PersistSerialise)->Apply(persistSizes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PersistEncrypt(benchmark::State& state) {
    const std::string text = PersoVaultFileWriter::serialise(*engine(state.range(0))->rawContent);
    const PasswordDerivedKey key = TessarynCryptographyV2::derivePasswordKey("bench password");
    for (auto _ : state) benchmark::DoNotOptimize(PersoVaultFileWriter::encrypt(text, key));
}
BENCHMARK(BM_PersistEncrypt)->Apply(persistSizes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PersistWrite(benchmark::State& state) {
    const std::string clear = PersoVaultFileWriter::serialise(*engine(state.range(0))->rawContent);
    const PasswordDerivedKey key = TessarynCryptographyV2::derivePasswordKey("bench password");
    const QString text = PersoVaultFileWriter::fileText(PersoVaultFileWriter::encrypt(clear, key), QString());
    for (auto _ : state) testsupport::waitForTask(PersoVaultPersistor::write(1, text));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_PersistWrite)->Apply(persistSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// What a write's worker does, as it does it: the file's bytes made in the
// buffers kept from the previous write (the content's text, encrypted in
// place, its base64 written straight as the file's bytes).
void BM_PersistFileBytes(benchmark::State& state) {
    const auto& e = engine(state.range(0));
    const PasswordDerivedKey key = TessarynCryptographyV2::derivePasswordKey("bench password");
    std::string clear;
    QByteArray out;
    for (auto _ : state) {
        PersoVaultFileWriter::fileBytes(*e->rawContent, key, QString(), clear, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MB"] = static_cast<double>(out.size()) / 1e6;
}
BENCHMARK(BM_PersistFileBytes)->Apply(persistSizes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The file's write from its bytes.
void BM_PersistWriteBytes(benchmark::State& state) {
    const PasswordDerivedKey key = TessarynCryptographyV2::derivePasswordKey("bench password");
    std::string clear;
    QByteArray bytes;
    PersoVaultFileWriter::fileBytes(*engine(state.range(0))->rawContent, key, QString(), clear, bytes);
    for (auto _ : state) testsupport::waitForTask(PersoVaultPersistor::writeBytes(1, bytes));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_PersistWriteBytes)->Apply(persistSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The whole _persist with the key kept (the first write, which derives it, is left out).
// The CPU column is the UI thread's (the worker's is not counted); uiGapMs the
// longest gap of a 5 ms ticker on the UI thread over every write.
void BM_PersistWhole(benchmark::State& state) {
    const auto& e = engine(state.range(0));
    testsupport::waitForTask(e->_persist());
    UiGapMeter gaps;
    for (auto _ : state) {
        std::optional<QCoro::Task<>> writing;
        gaps.run([&e, &writing](bool& done) {
            writing.emplace([](std::shared_ptr<PersoVaultEngine> engine, bool& flag) -> QCoro::Task<> {
                QCoro::Task<> persisting = engine->_persist();
                co_await std::move(persisting);
                flag = true;
            }(e, done));
        });
    }
    state.counters["uiGapMs"] = gaps.longestMs;
}
BENCHMARK(BM_PersistWhole)->Apply(persistSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // The vault file is written in a directory of its own.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    return runBenchmarksWithApplication(argc, argv);
}
