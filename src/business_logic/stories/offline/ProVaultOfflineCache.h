#pragma once

// Keeps a Pro vault's offline cache file in step with its server. Every write
// takes the vault's allowedOffline flag first: false deletes the file instead.
// Each operation logs its own name first.
//
// Each read-modify-write runs as one critical section under the persistor's
// lock, so two updates of one cache never lose each other's change, and a
// deletion is never undone by an update still waiting. The partial updates
// never create a missing file; only updateFullOfflineCache does. Writes are
// atomic: a crash leaves the old or the new file.
//
// Failures of the file or of parsing are raised to the caller.

#include "business_logic/external_models/pro_vault_offline_cache/RawProVaultOfflineCacheContent.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ProVaultOfflineCache {
public:
    // The content, or none when the file is absent or empty.
    static QCoro::Task<std::optional<RawProVaultOfflineCacheContent>> readOfflineCache(int64_t vaultIndex);

    // Writes a whole new content whose encrypted data is encryptedData masked.
    static QCoro::Task<> updateFullOfflineCache(bool allowedOffline, bool allowedToExport, QString lastUpdatedAt,
                                                QString encryptedData,
                                                std::vector<ProSharedVaultRemoteData> sharedVaults,
                                                int64_t vaultIndex);
    // The same, the masking and escaping of encryptedData (megabytes) started
    // ahead in a worker by startFullOfflineCacheData, so that it runs while
    // the content is still on its way to the server: nothing is written
    // before updateFullOfflineCache is called.
    static QFuture<std::shared_ptr<std::string>> startFullOfflineCacheData(QString encryptedData);
    static QCoro::Task<> updateFullOfflineCache(bool allowedOffline, bool allowedToExport, QString lastUpdatedAt,
                                                QFuture<std::shared_ptr<std::string>> startedData,
                                                std::vector<ProSharedVaultRemoteData> sharedVaults,
                                                int64_t vaultIndex);
    // Replaces the stamp and the (masked) encrypted data of an existing cache.
    static QCoro::Task<> updateProVaultOfflineCache(bool allowedOffline, QString lastUpdatedAt, QString encryptedData,
                                                    int64_t vaultIndex);
    // Replaces the first shared vault with the same id in an existing cache, or
    // appends it when there is none.
    static QCoro::Task<> updateProSharedVaultOfflineCache(bool allowedOffline, ProSharedVaultRemoteData sharedVaultData,
                                                          int64_t vaultIndex);
    // Removes the first shared vault with that id from an existing cache (and
    // writes it back, also when none was removed).
    static QCoro::Task<> removeProSharedVaultOfflineCache(bool allowedOffline, int64_t sharedVaultId,
                                                          int64_t vaultIndex);
    // Deletes the file.
    static QCoro::Task<> removeOfflineCache(int64_t vaultIndex);

    // A write of the cache made once the server took what it copies is
    // awaited with awaitAndReport: its failure (a full disk, a read-only file
    // system) is reported and goes no further, since what the server took is
    // not undone by a copy this device could not keep; the next
    // synchronisation that changes the vault writes the cache again.

    // The text split at every "-" with every character of the fields at
    // positions 5 and 6 (a formatP003 text's password challenge and response)
    // replaced by "*"; the rest unchanged, so the text still decrypts.
    static QString _hideChallenges(const QString& text);
};
