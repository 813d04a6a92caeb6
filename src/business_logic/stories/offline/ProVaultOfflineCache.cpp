#include "business_logic/stories/offline/ProVaultOfflineCache.h"

#include "business_logic/platform_and_web_services/local_filesystem/ProVaultOfflineCachePersistor.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The fields of a formatP003 text holding the password challenge and its response.
constexpr qsizetype kOfflineCacheChallengeField = 5;
constexpr qsizetype kOfflineCacheResponseField = 6;

std::optional<RawProVaultOfflineCacheContent> offlineCacheParse(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    return RawProVaultOfflineCacheContent::fromJsonString(*text);
}

// Changes an existing cache in one critical section of the persistor's lock:
// read, change, write. A missing (or empty) file is left as it is; with
// allowedOffline false the file is deleted instead.
QCoro::Task<> offlineCacheChangeExisting(bool allowedOffline, int64_t vaultIndex,
                                         std::function<void(RawProVaultOfflineCacheContent&)> change) {
    SyncScope scope = co_await ProVaultOfflineCachePersistor::lock().acquire();
    if (!allowedOffline) {
        ProVaultOfflineCachePersistor::deleteFileHeld(scope, vaultIndex);
        co_return;
    }
    auto reading = ProVaultOfflineCachePersistor::readHeld(scope, vaultIndex);
    const std::optional<QString> text = co_await std::move(reading);
    std::optional<RawProVaultOfflineCacheContent> content = offlineCacheParse(text);
    if (!content) co_return;
    change(*content);
    auto writing = ProVaultOfflineCachePersistor::writeHeld(scope, vaultIndex, content->toJsonString());
    co_await std::move(writing);
}

}  // namespace

QString ProVaultOfflineCache::_hideChallenges(const QString& text) {
    QStringList fields = text.split(u'-');
    for (qsizetype i : {kOfflineCacheChallengeField, kOfflineCacheResponseField}) {
        if (i < fields.size()) fields[i] = QString(fields[i].size(), u'*');
    }
    return fields.join(u'-');
}

QCoro::Task<std::optional<RawProVaultOfflineCacheContent>> ProVaultOfflineCache::readOfflineCache(int64_t vaultIndex) {
    addLog(QStringLiteral("readOfflineCache"));
    auto reading = ProVaultOfflineCachePersistor::read(vaultIndex);
    const std::optional<QString> text = co_await std::move(reading);
    co_return offlineCacheParse(text);
}

QCoro::Task<> ProVaultOfflineCache::updateFullOfflineCache(bool allowedOffline, bool allowedToExport,
                                                           QString lastUpdatedAt, QString encryptedData,
                                                           std::vector<ProSharedVaultRemoteData> sharedVaults,
                                                           int64_t vaultIndex) {
    addLog(QStringLiteral("updateFullOfflineCache"));
    if (!allowedOffline) {
        auto deleting = ProVaultOfflineCachePersistor::deleteFile(vaultIndex);
        co_await std::move(deleting);
        co_return;
    }
    RawProVaultOfflineCacheContent content;
    content.encryptedDataWithoutChallenge = _hideChallenges(encryptedData);
    content.sharedVaults = std::move(sharedVaults);
    content.lastUpdatedAt = std::move(lastUpdatedAt);
    content.allowedToExport = allowedToExport;
    auto writing = ProVaultOfflineCachePersistor::write(vaultIndex, content.toJsonString());
    co_await std::move(writing);
}

QCoro::Task<> ProVaultOfflineCache::updateProVaultOfflineCache(bool allowedOffline, QString lastUpdatedAt,
                                                               QString encryptedData, int64_t vaultIndex) {
    addLog(QStringLiteral("updateProVaultOfflineCache"));
    const QString masked = _hideChallenges(encryptedData);
    auto changing = offlineCacheChangeExisting(
        allowedOffline, vaultIndex, [masked, lastUpdatedAt](RawProVaultOfflineCacheContent& content) {
            content.lastUpdatedAt = lastUpdatedAt;
            content.encryptedDataWithoutChallenge = masked;
        });
    co_await std::move(changing);
}

QCoro::Task<> ProVaultOfflineCache::updateProSharedVaultOfflineCache(bool allowedOffline,
                                                                     ProSharedVaultRemoteData sharedVaultData,
                                                                     int64_t vaultIndex) {
    addLog(QStringLiteral("updateProSharedVaultOfflineCache"));
    auto changing = offlineCacheChangeExisting(
        allowedOffline, vaultIndex, [sharedVaultData](RawProVaultOfflineCacheContent& content) {
            auto found = std::find_if(content.sharedVaults.begin(), content.sharedVaults.end(),
                                      [&](const ProSharedVaultRemoteData& s) { return s.id == sharedVaultData.id; });
            if (found != content.sharedVaults.end()) {
                *found = sharedVaultData;
            } else {
                content.sharedVaults.push_back(sharedVaultData);
            }
        });
    co_await std::move(changing);
}

QCoro::Task<> ProVaultOfflineCache::removeProSharedVaultOfflineCache(bool allowedOffline, int64_t sharedVaultId,
                                                                     int64_t vaultIndex) {
    addLog(QStringLiteral("removeProSharedVaultOfflineCache"));
    auto changing = offlineCacheChangeExisting(
        allowedOffline, vaultIndex, [sharedVaultId](RawProVaultOfflineCacheContent& content) {
            auto found = std::find_if(content.sharedVaults.begin(), content.sharedVaults.end(),
                                      [&](const ProSharedVaultRemoteData& s) { return s.id == sharedVaultId; });
            if (found != content.sharedVaults.end()) content.sharedVaults.erase(found);
        });
    co_await std::move(changing);
}

QCoro::Task<> ProVaultOfflineCache::removeOfflineCache(int64_t vaultIndex) {
    addLog(QStringLiteral("removeOfflineCache"));
    auto deleting = ProVaultOfflineCachePersistor::deleteFile(vaultIndex);
    co_await std::move(deleting);
}
