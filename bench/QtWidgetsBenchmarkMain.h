#pragma once

// The entry point of the benchmarks of screens: a widgets application
// (offscreen unless a platform is set), libsodium and the application's theme.

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "gui/theme/TessarynThemeData.h"

#include <QApplication>

#include <benchmark/benchmark.h>

inline int runBenchmarksWithWidgets(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TessarynCryptographyV2::initSync();
    TessarynThemeData::install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
