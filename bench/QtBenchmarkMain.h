#pragma once

// The entry point of the benchmarks that need an application object (event
// loops, workers) and libsodium: runs the benchmarks the command line selects.
// beforeExit runs after the benchmarks while the application is still up (to
// drop what a benchmark kept).

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>

inline int runBenchmarksWithApplication(int argc, char** argv, const std::function<void()>& beforeExit = {}) {
    QCoreApplication app(argc, argv);
    TessarynCryptographyV2::initSync();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit) beforeExit();
    return 0;
}
