/*
 * Locates the application directory and does the file work in it: building paths, listing,
 * reading, deleting and restricting files, and running reads and writes in worker threads. The
 * directory is found and created on first use, then remembered under a mutex, and getFile builds
 * its paths on it. The worker functions come in two layers: those taking a path do the work
 * without any lock, and those taking a lock wait for it, resolve the name and hold the lock until
 * the inner task ends. Failures in a worker return as exception pointers and are rethrown in the
 * awaiting coroutine.
 */
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/AtomicFileWriter.h"
#include "business_logic/platform_and_web_services/local_filesystem/FileWriteFaults.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/StorageWriteHealth.h"
#include "business_logic/services/foundation/AsyncLock.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>

namespace {

// Guards g_directory, which is read and set from whichever thread asks for a path.
std::mutex g_directoryMutex;
QString g_directory;  // empty until known

constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

// Creates every missing component of path, each owner-only: 0, or the
// system's error number, the name of the component that could not be made in
// failedName (a component that is no directory: ENOTDIR). The writers' test
// seam is asked, by that name, before a missing component is made.
int makeOwnerOnlyPath(const QString& path, QString& failedName) {
    const QString clean = QDir::cleanPath(path);
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    // Each pass appends "/" and a part: "/a/b" is built as "/a", "/a/b", while the relative "a/b"
    // becomes "./a", "./a/b".
    QString current = clean.startsWith(u'/') ? QString() : QStringLiteral(".");
    for (const QString& part : parts) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        // Whatever exists is passed over, even a plain file; the check after the loop, or mkdir
        // below it, then reports that.
        if (::stat(native.constData(), &st) == 0) continue;
        int error = FileWriteFaults::injectedError(part);
        // EEXIST is no failure: something else created the component between stat and mkdir. If
        // that is not a directory, the final check catches it.
        if (error == 0 && ::mkdir(native.constData(), kDirectoryMode) != 0 && errno != EEXIST) error = errno;
        if (error != 0) {
            failedName = part;
            return error;
        }
    }
    struct stat st {};
    if (::stat(QFile::encodeName(clean).constData(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    // The root path has no parts, so the whole path stands in for the name.
    failedName = parts.isEmpty() ? clean : parts.last();
    return ENOTDIR;
}

void narrowDirectory(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // 0077 selects the group and other bits: 0755 leaves 0055 and is changed to 0700, while 0700
    // leaves 0 and is not touched.
    if (::stat(native.constData(), &st) == 0 && (st.st_mode & 0077) != 0) ::chmod(native.constData(), kDirectoryMode);
}

QString filePrefix() { return QString::fromLatin1(TessarynFiles::kFilePrefix); }

// lstat looks at the entry itself, so a link to a regular file does not count as one.
bool isPlainFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Either value or error is set. For reads T is itself an optional, so the outer one says whether
// the worker delivered and the inner one whether the file existed.
template <class T>
struct WorkerResult {
    std::optional<T> value;
    std::exception_ptr error;
};

}  // namespace

QString TessarynFiles::applicationDirectory() {
    QString found;
    {
        // Held during the creation too, so simultaneous first callers make the directory once. A
        // failure leaves g_directory empty, and the next call tries again.
        std::lock_guard lock(g_directoryMutex);
        if (!g_directory.isEmpty()) return g_directory;
        const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (location.isEmpty()) throw ReadFilesDirectoryException();
        QString failedName;
        if (const int error = makeOwnerOnlyPath(location, failedName); error != 0) {
            // A full disk, a read-only file system, no right to make it: the
            // machine's condition, told with the system's reason.
            if (isStorageRefusal(error)) throw StorageWriteException(failedName, systemErrorText(error));
            throw ReadFilesDirectoryException();
        }
        narrowDirectory(location);
        g_directory = QDir::cleanPath(location);
        found = g_directory;
    }
    // Outside the mutex: a message handler may well log to a file of this directory.
    qDebug().noquote() << "Application directory:" << found;
    return found;
}

// The next applicationDirectory call looks the location up and creates it again; paths built
// earlier keep the old directory.
void TessarynFiles::forgetApplicationDirectory() {
    std::lock_guard lock(g_directoryMutex);
    g_directory.clear();
}

// Never looks up or creates the directory, so the answer is false until applicationDirectory has
// succeeded. The comparison is textual and covers direct children only, not files in
// subdirectories.
bool TessarynFiles::isInKnownApplicationDirectory(const QString& path) {
    const QString directory = QFileInfo(path).absolutePath();
    std::lock_guard lock(g_directoryMutex);
    return !g_directory.isEmpty() && directory == g_directory;
}

QString TessarynFiles::getFile(const QString& name) { return applicationDirectory() + u'/' + filePrefix() + name; }

QStringList TessarynFiles::plainFileNames(const QString& directory) {
    // Without QDir::System, entries such as sockets and FIFOs are left out along with the links.
    return QDir(directory).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
}

std::vector<DirectoryEntry> TessarynFiles::listDirectoryContent() {
    const QFileInfoList infos = QDir(applicationDirectory())
                                    .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                   QDir::Name);
    std::vector<DirectoryEntry> entries;
    entries.reserve(static_cast<std::size_t>(infos.size()));
    for (const QFileInfo& info : infos) {
        DirectoryEntry::Kind kind = DirectoryEntry::Kind::other;
        // Tested first because isDir and isFile follow links and would report the kind of the
        // target.
        if (info.isSymLink()) kind = DirectoryEntry::Kind::link;
        else if (info.isDir()) kind = DirectoryEntry::Kind::directory;
        else if (info.isFile()) kind = DirectoryEntry::Kind::file;
        entries.push_back({info.fileName(), kind});
    }
    return entries;
}

bool TessarynFiles::hasFileStartingWith(const QString& prefix) {
    // A plain text prefix: "vault1" also matches "v6-vault12.DATA.txt", whereas "vault1." matches
    // only the files of vault 1.
    const QString full = filePrefix() + prefix;
    const QStringList names = plainFileNames(applicationDirectory());
    return std::any_of(names.begin(), names.end(), [&full](const QString& name) { return name.startsWith(full); });
}

void TessarynFiles::deleteAllFilesStartingWith(const QString& prefix) {
    const QString directory = applicationDirectory();
    // Same plain matching as in hasFileStartingWith, so a prefix for one vault needs the dot after
    // its index.
    const QString full = filePrefix() + prefix;
    for (const QString& name : plainFileNames(directory)) {
        if (!name.startsWith(full)) continue;
        const QString path = directory + u'/' + name;
        // Checked again without following links, right before the deletion.
        if (isPlainFile(path)) removeFile(path);
    }
}

bool TessarynFiles::isInterruptedWriteName(const QString& name) {
    // The names the application writes in its directory, after "v6-": the
    // vault list, the settings, the device's identifier, each vault's files,
    // and the copies kept aside of damaged ones (copyAside). Then what the
    // writer's QSaveFile adds for its temporary file: "." and six letters
    // (QTemporaryFile's "XXXXXX", which it fills with ASCII letters only).
    static const QRegularExpression pattern(QStringLiteral(
        "^v6-(?:vaults\\.json|settings\\.json|uuid"
        "|vault(?:0|[1-9][0-9]*)\\.(?:DATA\\.txt|PRO_PENDING\\.txt|OFFLINE_CACHE\\.json"
        "|deviceAuthenticationKeyPair\\.txt|devicePasswordBackupKeyPair\\.txt|sharedVault[0-9_]+\\.txt))"
        "(?:\\.damaged-[0-9]{8}-[0-9]{6}(?:-[1-9][0-9]*)?)?"
        "\\.[A-Za-z]{6}\\z"));
    // "v6-vault2.DATA.txt.QwErTy" matches, the finished "v6-vault2.DATA.txt" does not, nor does
    // "v6-vault02.DATA.txt.QwErTy" with its leading zero. The closing \z, unlike $, also refuses a
    // name that ends in a line break.
    return pattern.match(name).hasMatch();
}

// Must not run while a write is in progress, because the temporary file of a running write has the
// same form of name.
int TessarynFiles::removeInterruptedWrites() {
    const QString directory = applicationDirectory();
    int removed = 0;
    for (const QString& name : plainFileNames(directory)) {
        if (!isInterruptedWriteName(name)) continue;
        const QString path = directory + u'/' + name;
        if (!isPlainFile(path)) continue;
        try {
            // Counts only files this call deleted; removeFile returns false for one already gone.
            // A file that cannot be deleted is logged and the loop goes on.
            if (removeFile(path)) ++removed;
        } catch (const LocalFileException&) {
            qWarning().noquote() << "Could not remove the interrupted write" << name;
        }
    }
    return removed;
}

std::vector<int64_t> TessarynFiles::vaultIndexesWithFiles() {
    // At most 18 digits are accepted, so the largest index, 999999999999999999, fits in int64_t.
    // "v6-vault12.DATA.txt" gives 12; "v6-vaults.json" and "v6-vault012.DATA.txt" give nothing.
    static const QRegularExpression pattern(QStringLiteral("^v6-vault(0|[1-9][0-9]{0,17})\\."));
    std::vector<int64_t> indexes;
    for (const QString& name : plainFileNames(applicationDirectory())) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch()) continue;
        const int64_t index = match.captured(1).toLongLong();
        // A vault usually has several files, so its index is added once. The order follows the
        // names, not the numbers: 10 comes before 2.
        if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) indexes.push_back(index);
    }
    return indexes;
}

std::optional<QByteArray> TessarynFiles::readFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        // A file deleted between the first check and open counts as missing, not as a failure.
        if (!file.exists()) return std::nullopt;
        throw LocalFileException(QStringLiteral("read"), fileNameOf(path), file.errorString());
    }
    QByteArray content = file.readAll();
    // readAll returns what it got before an error, so without this check a truncated content would
    // pass as the whole file. An empty file gives an empty array, not none.
    if (file.error() != QFileDevice::NoError) {
        throw LocalFileException(QStringLiteral("read"), fileNameOf(path), file.errorString());
    }
    return content;
}

bool TessarynFiles::removeFile(const QString& path) {
    // unlink removes a link itself and leaves its target alone.
    if (::unlink(QFile::encodeName(path).constData()) == 0) {
        // A failure of the file's last write no longer stands.
        StorageWriteNotes::noteRemoved(path);
        return true;
    }
    // Saved at once, since later calls may change errno.
    const int error = errno;
    if (error == ENOENT) return false;
    throw LocalFileException(QStringLiteral("delete"), fileNameOf(path), systemErrorText(error));
}

void TessarynFiles::restrictToOwner(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // A missing file, a link or anything else that is not a regular file is left alone without an
    // error; chmod would follow a link to its target.
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // The mask includes the set-user, set-group and sticky bits, so 04600 is reset as well. The
    // result is exactly 0600, which also gives a 0400 file its write right back.
    if ((st.st_mode & 07777) == kFileMode) return;
    if (::chmod(native.constData(), kFileMode) != 0) {
        const int error = errno;
        throw LocalFileException(QStringLiteral("restrict the rights of"), fileNameOf(path),
                                 systemErrorText(error));
    }
}

QString TessarynFiles::copyAside(const QString& path, const QByteArray& content, const QDateTime& now) {
    const QString base = path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    // Never reuses a taken name: copies made in the same second end in "-2", "-3" and so on. The
    // link test is needed because exists follows links and is false for one whose target is
    // missing.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        target = base + u'-' + QString::number(n);
    }
    try {
        AtomicFileWriter::write(target, content);
    } catch (...) {
        // Never tried again under that name.
        StorageWriteNotes::noteAbandoned(target);
        throw;
    }
    return fileNameOf(target);
}

// Takes no lock, so the caller must keep writers of the same file in order. Bytes that are not
// valid UTF-8 become replacement characters; code that needs the exact bytes uses readFile.
QCoro::Task<std::optional<QString>> TessarynFiles::readTextInWorker(QString path) {
    auto future = QtConcurrent::run([path]() {
        WorkerResult<std::optional<QString>> result;
        try {
            std::optional<QByteArray> bytes = readFile(path);
            // emplace fills the outer optional even for a missing file, which is what makes the
            // dereference after the error check valid.
            result.value.emplace(bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt);
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
    WorkerResult<std::optional<QString>> result = co_await future;
    if (result.error) std::rethrow_exception(result.error);
    co_return std::move(*result.value);
}

QCoro::Task<> TessarynFiles::writeTextInWorker(QString path, QString text) {
    // The UTF-8 conversion also happens in the worker, sparing the calling thread that work for a
    // large text.
    auto future = QtConcurrent::run([path, text]() {
        std::exception_ptr error;
        try {
            AtomicFileWriter::write(path, text.toUtf8());
        } catch (...) {
            error = std::current_exception();
        }
        return error;
    });
    std::exception_ptr error = co_await future;
    if (error) std::rethrow_exception(error);
}

QCoro::Task<> TessarynFiles::writeBytesInWorker(QString path, QByteArray bytes) {
    // mutable is what allows the captured bytes to be cleared before the worker ends.
    auto future = QtConcurrent::run([path, bytes = std::move(bytes)]() mutable {
        std::exception_ptr error;
        try {
            AtomicFileWriter::write(path, bytes);
        } catch (...) {
            error = std::current_exception();
        }
        // Let go before the caller resumes: a buffer it keeps is then its own again.
        bytes = QByteArray();
        return error;
    });
    std::exception_ptr error = co_await future;
    if (error) std::rethrow_exception(error);
}

QCoro::Task<std::optional<QString>> TessarynFiles::readTextInWorker(AsyncLock& lock, QString name) {
    // The scope lives in the coroutine until the inner read has finished. lock is a reference, so
    // it must outlive the task.
    SyncScope scope = co_await lock.acquire();
    co_return co_await readTextInWorker(getFile(name));
}

QCoro::Task<> TessarynFiles::writeTextInWorker(AsyncLock& lock, QString name, QString text) {
    SyncScope scope = co_await lock.acquire();
    // The path is resolved only once the lock is held, and a directory failure reaches the caller
    // through the task.
    co_await writeTextInWorker(getFile(name), std::move(text));
}

QCoro::Task<> TessarynFiles::writeBytesInWorker(AsyncLock& lock, QString name, QByteArray bytes) {
    SyncScope scope = co_await lock.acquire();
    QCoro::Task<> writing = writeBytesInWorker(getFile(name), std::move(bytes));
    // Awaiting here keeps scope alive until the worker is done, so the next holder of the lock
    // finds the write completed or failed, not under way.
    co_await std::move(writing);
}
