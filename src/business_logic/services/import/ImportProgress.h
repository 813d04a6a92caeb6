#pragma once

// How far an import has gone, for a screen that shows it.

#include <cstdint>
#include <functional>

// Where an import stands: reading the file (the row counts are 0 until it is
// read), then creating the elements (rows handled so far, rows in all).
enum class ImportPhase { reading, creating };
struct ImportProgress {
    ImportPhase phase = ImportPhase::reading;
    int64_t rowsDone = 0;
    int64_t rowsInAll = 0;

    bool operator==(const ImportProgress&) const = default;
};
// Called on the thread that started the import, at most once every 100 ms.
using ImportProgressSink = std::function<void(const ImportProgress&)>;
