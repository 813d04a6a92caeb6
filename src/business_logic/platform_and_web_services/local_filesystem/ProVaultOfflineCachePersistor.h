#pragma once

// A Pro vault's offline cache "v6-vault<index>.OFFLINE_CACHE.json". One FIFO
// lock for every index, taken by reads, writes and deletes (so a write still
// waiting cannot bring a deleted file back); read and written in a worker
// thread, each write atomic.

#include <QCoroTask>
#include <QString>

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class AsyncLock;
class SyncScope;

class ProVaultOfflineCachePersistor {
public:
    // "vault<index>.OFFLINE_CACHE.json".
    static QString fileName(int64_t index);

    // The file's text, or none when there is no file.
    static QCoro::Task<std::optional<QString>> read(int64_t index);
    static QCoro::Task<> write(int64_t index, QString text);
    // Deletes the file when it exists.
    static QCoro::Task<> deleteFile(int64_t index);

    static AsyncLock& lock();

    // The same inside a section of lock() the caller holds (StateError
    // otherwise), for a read-modify-write that must be one critical section.
    static QCoro::Task<std::optional<QString>> readHeld(const SyncScope& scope, int64_t index);
    static QCoro::Task<> writeHeld(const SyncScope& scope, int64_t index, QString text);
    static void deleteFileHeld(const SyncScope& scope, int64_t index);

    // The file's bytes (none when there is no file) and what replaces them:
    // new bytes, or none to leave the file as it is.
    using Rewrite = std::function<std::optional<std::string>(std::optional<QByteArray>)>;
    // Inside a section of lock() the caller holds, reading, rewrite and the
    // atomic write all run in one worker thread (rewrite must use only what it
    // holds). A failure of any of them passes on and leaves the file untouched.
    static QCoro::Task<> rewriteHeld(const SyncScope& scope, int64_t index, Rewrite rewrite);
    // Takes lock(); the bytes make returns, made in a worker thread, replace
    // the file atomically (the old file is not read).
    static QCoro::Task<> writeMade(int64_t index, std::function<std::string()> make);
};
