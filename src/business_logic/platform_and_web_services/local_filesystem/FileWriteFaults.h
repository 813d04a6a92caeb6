#pragma once

// A test seam of the writers of the application directory's files: the
// atomic file writer and the daily log ask it, before each write of a file,
// whether that write is to fail, and with which system error (ENOSPC, EROFS...);
// the application directory asks it by a directory's name before it makes
// that directory.
// A failure given here takes the path of a real one: the same error number,
// the same message, the same clean-up. Without an injector (always, outside
// tests) nothing fails.

#include <QByteArray>
#include <QString>

#include <functional>

namespace FileWriteFaults {

// Given the name of the file about to be written ("v6-…", no directory),
// the error number its write fails with, or 0 to let it through. Called from
// any thread (workers write the large files): it must be thread-safe.
using Injector = std::function<int(const QString& fileName)>;

// Test programs only. An empty injector removes the one in place.
void setWriteFaultsForTests(Injector injector);

// The error number the injector gives for that file, 0 when none is set.
int injectedError(const QString& fileName);

// Writes bytes to the descriptor fd of the file fileName from `done` on,
// `done` growing by what the system took, asking the seam before each write:
// the error number of the failure, 0 once all is written. A write that takes
// nothing more (a full device giving back 0) is a lack of room.
int writeFrom(int fd, const QByteArray& bytes, qsizetype& done, const QString& fileName);

}  // namespace FileWriteFaults
