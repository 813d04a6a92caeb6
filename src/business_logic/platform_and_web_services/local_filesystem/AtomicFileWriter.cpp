#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"

#include "business_logic/platform_and_web_services/local_filesystem/FileWriteFaults.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"

#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Makes the rename itself durable.
void syncDirectoryOf(const QString& path) {
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

namespace AtomicFileWriter {

void write(const QString& path, const QByteArray& content) {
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
    if (const int injected = FileWriteFaults::injectedError(fileName); injected != 0) {
        file.cancelWriting();
        throw LocalFileException(QStringLiteral("write"), fileName, QString::fromLocal8Bit(std::strerror(injected)));
    }
    if (file.write(content) != content.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw LocalFileException(QStringLiteral("write"), fileName, reason);
    }
    if (::fsync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        throw LocalFileException(QStringLiteral("sync"), fileName, reason);
    }
    if (!file.commit()) throw LocalFileException(QStringLiteral("replace"), fileName, file.errorString());
    syncDirectoryOf(path);
}

}  // namespace AtomicFileWriter
