#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"

#include "business_logic/platform_and_web_services/local_filesystem/FileWriteFaults.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/StorageWriteHealth.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"

#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

namespace {

// Makes the rename itself durable.
void syncDirectoryOf(const QString& path) {
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void writeAtomically(const QString& path, const QByteArray& content) {
    const QString fileName = QFileInfo(path).fileName();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw LocalFileException(QStringLiteral("write"), fileName, file.errorString());
    // The temporary file may have been created with the usual rights (or copied
    // those of the file it replaces): narrow them before anything is written.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw LocalFileException(QStringLiteral("restrict the rights of"), fileName, reason);
    }
    // Written straight to the descriptor: a short write then tells its reason
    // (the device's error number), which the buffered device does not keep.
    qsizetype done = 0;
    if (const int error = FileWriteFaults::writeFrom(file.handle(), content, done, fileName); error != 0) {
        file.cancelWriting();
        throw LocalFileException(QStringLiteral("write"), fileName, systemErrorText(error));
    }
    if (::fsync(file.handle()) != 0) {
        const QString reason = systemErrorText(errno);
        file.cancelWriting();
        throw LocalFileException(QStringLiteral("sync"), fileName, reason);
    }
    if (!file.commit()) throw LocalFileException(QStringLiteral("replace"), fileName, file.errorString());
    syncDirectoryOf(path);
}

}  // namespace

namespace AtomicFileWriter {

void write(const QString& path, const QByteArray& content) {
    // Only the application's own files tell whether changes can be saved
    // (not an export the user writes elsewhere).
    const bool ownFile = TessarynFiles::isInKnownApplicationDirectory(path);
    try {
        writeAtomically(path, content);
    } catch (const LocalFileException& failure) {
        if (ownFile) StorageWriteNotes::noteWrite(path, failure.reason());
        throw;
    }
    if (ownFile) StorageWriteNotes::noteWrite(path, std::nullopt);
}

}  // namespace AtomicFileWriter
