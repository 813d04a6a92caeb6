#pragma once

// Comparisons of application versions ("major.minor.patch") through their
// extended number: major * 100000, plus minor * 1000 when there are at least
// two parts, plus patch when there are at least three; parts after the third
// are ignored. Every part used must be a decimal integer of ASCII digits whose
// value, like the sum, fits in 64 bits: anything else ("", "7.a.1", "7.5.2-beta",
// a part of twenty digits) raises VersionFormatException. Minor and patch are
// expected below 100 and 1000.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <QString>

#include <cstdint>

// The text names no version (the text itself is not quoted).
TESSARYN_PLAIN_EXCEPTION(VersionFormatException, ProgrammingError);

int64_t versionExtendedNumber(const QString& version);

bool isVersionLowerThan(const QString& a, const QString& b);
bool isVersionGreaterOrEqual(const QString& a, const QString& b);
bool isVersionLowerOrEqual(const QString& a, const QString& b);
// min <= version <= max.
bool isVersionBetweenVersions(const QString& min, const QString& max, const QString& version);
