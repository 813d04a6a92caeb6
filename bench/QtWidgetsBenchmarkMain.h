#pragma once

// The entry point of the benchmarks of screens: a widgets application
// (offscreen unless a platform is set), libsodium and the application's theme.
// beforeExit runs after the benchmarks while the application is still up (to
// drop what a benchmark kept of its widgets or left in the shared state).

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "gui/theme/TessarynThemeData.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

inline int runBenchmarksWithWidgets(int argc, char** argv, const std::function<void()>& beforeExit = {}) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TessarynCryptographyV2::initSync();
    TessarynThemeData::install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit) beforeExit();
    return 0;
}
