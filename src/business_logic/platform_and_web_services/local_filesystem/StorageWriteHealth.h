#pragma once

// Whether what changes can be saved in the application directory: the
// window's notice that changes cannot be saved, and why, follows this value.
//
// It is fed by the writer of the directory's files (AtomicFileWriter), which
// notes every write's outcome, and by a check of the directory at start (a
// read-only file system, no right to write, or no room for a new copy of its
// largest file). A file whose last write failed keeps the value failing until
// a write of that file succeeds or the file is deleted; a failure found by
// the start's check lasts until any write in the directory succeeds. The
// reason shown is that of the latest failure still standing: the system's
// own text ("No space left on device", "Read-only file system"). The daily
// log does not take part: it holds no change of the user's.

#include "business_logic/services/foundation/ObservableValue.h"

#include <QString>

#include <optional>

struct StorageWriteHealth {
    // The system's reason why the latest failed write failed; none while
    // every file written can be saved.
    std::optional<QString> failure;

    bool operator==(const StorageWriteHealth&) const = default;
};

// No failure at start. UI thread only: the notes below, made on any thread,
// reach it through the application's event loop (at once on its own thread).
ObservableValue<StorageWriteHealth>& storageWriteHealth();

namespace StorageWriteNotes {

// The outcome of a write of the file at path (a file of the application
// directory): none when it was saved, else the system's reason.
void noteWrite(const QString& path, const std::optional<QString>& failure);
// The file at path was deleted: a failure of its last write no longer stands.
void noteRemoved(const QString& path);
// The file at path will not be written again under that name (a copy kept
// aside under a name of its own): a failure of its write stands until any
// write in its directory succeeds.
void noteAbandoned(const QString& path);
// The check at start of the application directory (see above).
void checkDirectory(const QString& directory);
// The reason the check finds for that directory, none when it can be written:
// for a read-only file system, a directory without the right to write, or
// less free room than a new copy of its largest file (atomic writes put the
// new copy beside the old) and a small margin.
std::optional<QString> directoryProblem(const QString& directory);

// Tests: every noted failure forgotten and the value back to no failure.
void forgetForTests();

}  // namespace StorageWriteNotes
