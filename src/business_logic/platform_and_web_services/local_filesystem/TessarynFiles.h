#pragma once

// The application directory and the files in it. Everything the application
// keeps on this machine is a flat file "v6-<name>" directly in one directory
// (QStandardPaths::AppDataLocation, so $XDG_DATA_HOME/<organisation>/<app>).
// The directory is created owner-only (0700) with its parents, and every file
// in it is written owner-only (0600) through AtomicFileWriter.
//
// Every function may be called from any thread. Failures of the file system
// are raised as LocalFileException; no directory at all as
// ReadFilesDirectoryException, or as StorageWriteException when the machine
// refuses to make it (a full disk, a read-only file system, no right).

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class AsyncLock;

// One entry of the application directory, as found (links are not followed).
struct DirectoryEntry {
    enum class Kind { file, directory, link, other };
    QString name;
    Kind kind = Kind::other;

    bool operator==(const DirectoryEntry&) const = default;
};

class TessarynFiles {
public:
    // Prefix of every file name in the directory.
    static constexpr const char* kFilePrefix = "v6-";

    // The application directory, created (0700, with its parents) at the first
    // call of the run and kept afterwards; the directory itself is narrowed to
    // 0700 when found wider. Throws ReadFilesDirectoryException when the
    // system gives no location or it cannot be created, StorageWriteException
    // (the name of the directory that could not be made and the system's
    // reason) when the machine refuses to create it (the next call asks again).
    static QString applicationDirectory();
    // Forgets the kept directory: the next call asks the system again (tests
    // that change XDG_DATA_HOME).
    static void forgetApplicationDirectory();

    // Whether path is that of an entry directly in the application directory,
    // once the run knows the directory (false before). Never throws.
    static bool isInKnownApplicationDirectory(const QString& path);

    // Path of the file "v6-" + name in the application directory, whether it exists or not.
    static QString getFile(const QString& name);

    // Every entry of the directory (files, directories, links; not recursive,
    // links not followed), sorted by name.
    static std::vector<DirectoryEntry> listDirectoryContent();

    // True when a plain file's name starts with "v6-" + prefix (links and directories ignored).
    static bool hasFileStartingWith(const QString& prefix);

    // Deletes, one after the other, every plain file whose name starts with
    // "v6-" + prefix; directories and links are never touched. A vault's files
    // are those of the prefix "vault" + index + ".".
    static void deleteAllFilesStartingWith(const QString& prefix);

    // Removes what interrupted writes left beside their targets: the
    // temporary file of AtomicFileWriter, named after its target + "." + six
    // ASCII letters. A process killed while it writes leaves it when the file
    // system gives no unnamed temporary files (the file then has a name from
    // its creation, with part of the content), and otherwise when killed
    // between the link of the finished file and its rename. Only plain files
    // whose name is exactly such a name of a file the application writes go
    // (isInterruptedWriteName); anything else stays. Meant for the start,
    // before anything of this process writes (a write under way would lose
    // its temporary file). Returns the number of files removed; a file that
    // cannot be removed is logged by name and left.
    static int removeInterruptedWrites();
    // Whether name is that of a temporary file of AtomicFileWriter for one of
    // the files the application writes in its directory ("v6-vaults.json",
    // "v6-settings.json", "v6-uuid", a vault's "v6-vault<index>." files, and
    // their ".damaged-<yyyyMMdd-HHmmss>[-<n>]" copies).
    static bool isInterruptedWriteName(const QString& name);

    // The vault indexes that still have at least one file ("v6-vault<index>.…").
    static std::vector<int64_t> vaultIndexesWithFiles();

    // ---- helpers of the persistors (paths are full paths) ----

    // Names of the plain files (no links, no directories) of a directory, sorted.
    static QStringList plainFileNames(const QString& directory);

    // The file's bytes, or none when it does not exist.
    static std::optional<QByteArray> readFile(const QString& path);
    // Deletes the file; false when it did not exist.
    static bool removeFile(const QString& path);
    // Narrows a file found readable or writable by others to 0600 (files that
    // hold keys). Does nothing when the file is missing or already narrow.
    static void restrictToOwner(const QString& path);
    // Keeps a copy of a damaged file beside it, as "<file name>.damaged-<yyyyMMdd-HHmmss>"
    // (with "-2", "-3", ... when that name is taken), written atomically.
    // Returns the copy's file name.
    static QString copyAside(const QString& path, const QByteArray& content, const QDateTime& now);

    // Large files (vault data, shared vaults, offline caches) are read and
    // written in a worker thread: the worker gets the path (and the text) and
    // hands back only the text read (UTF-8 decoded) or the completion.
    static QCoro::Task<std::optional<QString>> readTextInWorker(QString path);
    static QCoro::Task<> writeTextInWorker(QString path, QString text);
    // The same for the file "v6-" + name, inside a section of the file's lock.
    static QCoro::Task<std::optional<QString>> readTextInWorker(AsyncLock& lock, QString name);
    static QCoro::Task<> writeTextInWorker(AsyncLock& lock, QString name, QString text);
    // The same for a text already in UTF-8 (written as given).
    static QCoro::Task<> writeBytesInWorker(QString path, QByteArray bytes);
    static QCoro::Task<> writeBytesInWorker(AsyncLock& lock, QString name, QByteArray bytes);
};
