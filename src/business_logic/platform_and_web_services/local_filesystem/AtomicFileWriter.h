#pragma once

// The one way files of the application directory are written: the new content
// goes to a temporary file beside the target (owner-only, 0600), is flushed
// and synced to disk, and then renamed over the target; the directory entry is
// synced too. A crash at any moment leaves either the old or the new content,
// never a mixture or a truncated file. Callable from any thread.

#include <QByteArray>
#include <QString>

namespace AtomicFileWriter {

// Replaces the whole file at path with content. Throws LocalFileException
// (naming the file, not the content) on any failure; the target is then untouched.
void write(const QString& path, const QByteArray& content);

}  // namespace AtomicFileWriter
