#include "business_logic/platform_and_web_services/local_filesystem/StorageWriteHealth.h"

#include "business_logic/platform_and_web_services/local_filesystem/FileWriteFaults.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// What a new file needs beyond a copy of the largest one: the settings, the
// vault list, a few blocks of metadata.
constexpr int64_t kStorageRoomMargin = 64 * 1024;

struct StorageFailures {
    std::mutex mutex;
    // Path of a file (or of the directory, for the start's check) to its
    // standing failure and the order in which it was noted.
    struct Entry {
        uint64_t order;
        QString reason;
    };
    std::map<QString, Entry> standing;
    // Failures that any successful write in a directory clears (the start's
    // check, a file abandoned), with that directory.
    std::map<QString, QString> clearedByDirectory;
    uint64_t notes = 0;
    // The number of the last value handed to the UI thread, and of the last one set there.
    uint64_t published = 0;
    uint64_t applied = 0;

    StorageWriteHealth valueLocked() const {
        const Entry* latest = nullptr;
        for (const auto& [path, entry] : standing) {
            if (!latest || entry.order > latest->order) latest = &entry;
        }
        return StorageWriteHealth{latest ? std::optional<QString>(latest->reason) : std::nullopt};
    }
};

StorageFailures& storageFailures() {
    static StorageFailures failures;
    return failures;
}

// Sets the value on the UI thread; an older value never replaces a newer one.
void publishStorageHealth(StorageWriteHealth value, uint64_t number) {
    const auto apply = [value = std::move(value), number] {
        StorageFailures& failures = storageFailures();
        {
            std::lock_guard lock(failures.mutex);
            if (number <= failures.applied) return;
            failures.applied = number;
        }
        storageWriteHealth().setValue(value);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        apply();
        return;
    }
    QMetaObject::invokeMethod(app, apply, Qt::QueuedConnection);
}

// Changes the standing failures with change, then publishes the value when it differs.
template <class Change>
void changeStorageFailures(Change change) {
    StorageFailures& failures = storageFailures();
    StorageWriteHealth value;
    uint64_t number = 0;
    {
        std::lock_guard lock(failures.mutex);
        const StorageWriteHealth before = failures.valueLocked();
        change(failures);
        value = failures.valueLocked();
        if (value == before) return;
        number = ++failures.published;
    }
    publishStorageHealth(std::move(value), number);
}

}  // namespace

ObservableValue<StorageWriteHealth>& storageWriteHealth() {
    static ObservableValue<StorageWriteHealth> value(StorageWriteHealth{}, QStringLiteral("storageWriteHealth"));
    return value;
}

namespace StorageWriteNotes {

void noteWrite(const QString& path, const std::optional<QString>& failure) {
    changeStorageFailures([&](StorageFailures& failures) {
        if (failure) {
            failures.standing[path] = {++failures.notes, *failure};
            return;
        }
        failures.standing.erase(path);
        failures.clearedByDirectory.erase(path);
        // The directory takes writes again: what the start's check found, or
        // an abandoned file's failure, no longer stands.
        const QString directory = QFileInfo(path).absolutePath();
        std::erase_if(failures.clearedByDirectory, [&](const auto& entry) {
            if (entry.second != directory) return false;
            failures.standing.erase(entry.first);
            return true;
        });
    });
}

void noteRemoved(const QString& path) {
    changeStorageFailures([&](StorageFailures& failures) {
        failures.standing.erase(path);
        failures.clearedByDirectory.erase(path);
    });
}

void noteAbandoned(const QString& path) {
    changeStorageFailures([&](StorageFailures& failures) {
        if (failures.standing.contains(path)) failures.clearedByDirectory[path] = QFileInfo(path).absolutePath();
    });
}

std::optional<QString> directoryProblem(const QString& directory) {
    const QByteArray native = QFile::encodeName(directory);
    struct statvfs fs {};
    if (::statvfs(native.constData(), &fs) != 0) return std::nullopt;  // the writes will tell
    if ((fs.f_flag & ST_RDONLY) != 0) return systemErrorText(EROFS);
    if (::access(native.constData(), W_OK) != 0) return systemErrorText(errno);
    // The largest file (a vault's) is the one a full disk stops first: its
    // next write needs room for a whole new copy beside it.
    int64_t largest = 0;
    QString largestName = QStringLiteral("v6-vaults.json");
    const QFileInfoList files = QDir(directory).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& file : files) {
        // The daily logs are appended to, never copied whole.
        if (file.fileName().endsWith(QStringLiteral(".log"))) continue;
        if (file.size() > largest) {
            largest = file.size();
            largestName = file.fileName();
        }
    }
    const auto available = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
    if (available < largest + kStorageRoomMargin) return systemErrorText(ENOSPC);
    // The answer a write of that file would get from the writers' test seam.
    if (const int injected = FileWriteFaults::injectedError(largestName); injected != 0) {
        return systemErrorText(injected);
    }
    return std::nullopt;
}

void checkDirectory(const QString& directory) {
    const std::optional<QString> problem = directoryProblem(directory);
    const QString key = QDir::cleanPath(directory);
    changeStorageFailures([&](StorageFailures& failures) {
        if (!problem) {
            if (failures.clearedByDirectory.erase(key) != 0) failures.standing.erase(key);
            return;
        }
        failures.standing[key] = {++failures.notes, *problem};
        failures.clearedByDirectory[key] = key;
    });
}

void forgetForTests() {
    StorageFailures& failures = storageFailures();
    {
        std::lock_guard lock(failures.mutex);
        failures.standing.clear();
        failures.clearedByDirectory.clear();
        failures.applied = ++failures.published;
    }
    storageWriteHealth().setValue(StorageWriteHealth{});
}

}  // namespace StorageWriteNotes
