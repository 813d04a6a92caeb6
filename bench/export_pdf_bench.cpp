// The PDF export of 10,000 rows (target: under 3 s): layout in two passes and
// painting with the embedded faces.

#include "business_logic/platform_and_web_services/file_formats/GeneratePdf.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// Rows depend only on their index, so each run lays out the same text. Every fourth has a note
// with a line break and every tenth a one-time-password address: row 20 has both, in "Group 0/Sub
// 6".
std::vector<ExportStructure> pdfBenchRows(int count) {
    std::vector<ExportStructure> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        rows.push_back(ExportStructure{QStringLiteral("Account %1").arg(i),
                                       {QStringLiteral("https://site%1.example/login?x=1").arg(i)},
                                       QStringLiteral("user%1@example.org").arg(i),
                                       QStringLiteral("pw-%1-correct-horse").arg(i),
                                       i % 4 == 0 ? QStringLiteral("a note that is long enough to need more than "
                                                                   "one line in its column\nand a second line")
                                                  : QString(),
                                       QStringLiteral("Group %1/Sub %2").arg(i % 20).arg(i % 7),
                                       i % 10 == 0 ? QStringLiteral("otpauth://totp/?secret=JBFHX9CSUMMI2IFV") : QString()});
    }
    return rows;
}

void BM_GeneratePdf(benchmark::State& state) {
    const std::vector<ExportStructure> rows = pdfBenchRows(int(state.range(0)));
    // A fixed day, so that the input doesn't change from one run to the next.
    const DateTimeValue day = *DateTimeValue::fromLocalFields(2025, 3, 13, 10, 0, 0, 0);
    int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = generatePdfBytes(rows, day);
        // Keeps the size of the last document for the counter set after the loop.
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["bytes"] = double(bytes);
}

}  // namespace

BENCHMARK(BM_GeneratePdf)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin when constructed.
    // Offscreen needs no display; a non-empty value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built first, so that Qt removes its own options from argv; the benchmark library then takes
    // its own, and anything left ends the program with 1.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
