#pragma once

// The encrypted files of a personal vault's shared vaults,
// "v6-vault<index>.sharedVault<id>.txt". Each file name has its own FIFO lock
// (created at its first use and kept for the run), taken by reads, writes and
// deletes: different shared vaults are read and written at the same time, two
// writes of one shared vault run in call order, and a write still waiting
// cannot bring a deleted file back. Read and written in a worker thread, each
// write atomic.
//
// The shared-vault identifier becomes part of a file name: only digits and "_"
// are accepted; anything else fails with InvalidSharedVaultIdException before
// any file is touched.

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

class AsyncLock;

class PersoSharedVaultPersistor {
public:
    // "vault<index>.sharedVault<id>.txt"; InvalidSharedVaultIdException for an id outside [0-9_]+.
    static QString fileName(int64_t index, const QString& sharedVaultId);

    // The file's text, or none when there is no file.
    static QCoro::Task<std::optional<QString>> read(int64_t index, QString sharedVaultId);
    static QCoro::Task<> write(int64_t index, QString sharedVaultId, QString text);
    // Whether the file exists (no lock).
    static bool hasFile(int64_t index, const QString& sharedVaultId);
    // Deletes the file when it exists.
    static QCoro::Task<> deleteFile(int64_t index, QString sharedVaultId);

    // The lock of one file name.
    static AsyncLock& lockFor(const QString& fileName);
};
