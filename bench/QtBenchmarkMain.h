#pragma once

// The entry point of the benchmarks that need an application object (event
// loops, workers) and libsodium: runs the benchmarks the command line selects.

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

inline int runBenchmarksWithApplication(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TessarynCryptographyV2::initSync();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
