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

// Why a new copy of the file at path could not be made or put in place, as
// the system tells it: the refusal of the file itself (an existing file that
// cannot be replaced) or of its directory, else the refusal the failed call
// left in errno; 0 when the machine refuses nothing (another failure).
int openRefusal(const QString& path, int left) {
    const QByteArray file = QFile::encodeName(path);
    if (::access(file.constData(), F_OK) == 0 && ::access(file.constData(), W_OK) != 0 && isStorageRefusal(errno)) {
        return errno;
    }
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(directory.constData(), W_OK) != 0 && isStorageRefusal(errno)) return errno;
    return isStorageRefusal(left) ? left : 0;
}

// A message of the file layer with the file's full path cut to its name: the
// reason tells what went wrong, never where the user's data lives.
QString withoutDirectory(QString message, const QString& path) {
    return message.replace(path, QFileInfo(path).fileName());
}

void writeAtomically(const QString& path, const QByteArray& content) {
    const QString fileName = QFileInfo(path).fileName();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const int left = errno;
        if (const int error = openRefusal(path, left); error != 0) throwWriteFailure(QStringLiteral("write"), fileName, error);
        throw LocalFileException(QStringLiteral("write"), fileName, withoutDirectory(file.errorString(), path));
    }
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
        throwWriteFailure(QStringLiteral("write"), fileName, error);
    }
    if (::fsync(file.handle()) != 0) {
        const int error = errno;
        file.cancelWriting();
        throwWriteFailure(QStringLiteral("sync"), fileName, error);
    }
    if (!file.commit()) {
        const int left = errno;
        if (const int error = openRefusal(path, left); error != 0) throwWriteFailure(QStringLiteral("replace"), fileName, error);
        throw LocalFileException(QStringLiteral("replace"), fileName, withoutDirectory(file.errorString(), path));
    }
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
    } catch (const StorageWriteException& failure) {
        if (ownFile) StorageWriteNotes::noteWrite(path, failure.reason());
        throw;
    } catch (const LocalFileException& failure) {
        if (ownFile) StorageWriteNotes::noteWrite(path, failure.reason());
        throw;
    }
    if (ownFile) StorageWriteNotes::noteWrite(path, std::nullopt);
}

}  // namespace AtomicFileWriter
