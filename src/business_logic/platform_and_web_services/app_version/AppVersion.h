#pragma once

// The running application's version. Version and build number are compiled in
// (CMake: the project version and TESSARYN_BUILD_NUMBER), so they are known
// from the first instant of the run: every log line carries the version, even
// those written before the start-up sequence has run.

#include <QString>

// "<version>+<build number>", for example "2.3.1+245".
QString getAppVersionWithBuildNumber();

// Keeps the version (without build number) for the rest of the run. Called once
// by the start-up sequence; calling it again changes nothing.
void initAppVersionCache();

// The version without build number ("2.3.1"), as written in every log line and
// sent to the servers. Thread-safe.
QString cachedAppVersion();
