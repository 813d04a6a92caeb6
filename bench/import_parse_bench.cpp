// The import readers on 10,000 rows (target: a median under 150 ms each):
// parseCSV of the CSV export's text, parseXlsx of the XLSX export's bytes,
// parseKeepassXML of a KeePass export's text (nested groups, five strings and
// a one-time key per entry, as keepassxc writes them). Run with
// --benchmark_repetitions=10 for the median.

#include "business_logic/platform_and_web_services/file_formats/GenerateXlsx.h"
#include "business_logic/platform_and_web_services/file_formats/ParseXlsx.h"
#include "business_logic/services/export/ExportStructure.h"
#include "business_logic/services/import/ParseCSV.h"
#include "business_logic/services/import/ParseKeepassXML.h"

#include "KeepassBenchText.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kParseBenchRows = 10'000;

// Each row depends on its index alone, so every run parses the same data. Row 0 has both a
// two-line note and a one-time key, row 4 only the note, row 10 only the key, and row 1 neither.
std::vector<ExportStructure> parseBenchRows() {
    std::vector<ExportStructure> rows;
    rows.reserve(kParseBenchRows);
    for (int i = 0; i < kParseBenchRows; ++i) {
        rows.push_back(ExportStructure{QStringLiteral("Account %1").arg(i),
                                       {QStringLiteral("https://site%1.example/login").arg(i)},
                                       QStringLiteral("user%1@example.org").arg(i),
                                       QStringLiteral("pw-%1-correct, \"horse\"").arg(i),
                                       i % 4 == 0 ? QStringLiteral("a note\non two lines") : QString(),
                                       QStringLiteral("Group %1/Sub %2").arg(i % 20).arg(i % 7),
                                       i % 10 == 0 ? QStringLiteral("otpauth://totp/?secret=JBFHX9CSUMMI2IFV") : QString()});
    }
    return rows;
}

void BM_ParseCSV(benchmark::State& state) {
    // The text is encoded before the loop, so that only the parsing is timed.
    const QString text = encodeCSV(ExportStructure::toCsvRows(parseBenchRows()));
    for (auto _ : state) benchmark::DoNotOptimize(parseCSV(text));
    state.counters["rows"] = kParseBenchRows;
}

void BM_ParseXlsx(benchmark::State& state) {
    QTemporaryDir directory;
    const QByteArray bytes = generateXlsx(parseBenchRows(), directory.path());
    for (auto _ : state) benchmark::DoNotOptimize(parseXlsx(bytes));
    state.counters["bytes"] = double(bytes.size());
}

void BM_ParseKeepassXML(benchmark::State& state) {
    const QString text = keepassBenchText(kParseBenchRows);
    for (auto _ : state) benchmark::DoNotOptimize(parseKeepassXML(text));
    state.counters["characters"] = double(text.size());
}

}  // namespace

// With the iterations fixed at five, one repetition reports a mean over five parses; a median
// needs several repetitions.
BENCHMARK(BM_ParseCSV)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseXlsx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseKeepassXML)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the flags it knows out of argv, so a mistyped one is still there and
    // ends the run with 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
