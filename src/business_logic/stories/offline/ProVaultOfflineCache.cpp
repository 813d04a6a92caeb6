#include "business_logic/stories/offline/ProVaultOfflineCache.h"

#include "business_logic/platform_and_web_services/local_filesystem/ProVaultOfflineCachePersistor.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/services/foundation/CompactJsonWriter.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The fields of a formatP003 text holding the password challenge and its response.
constexpr qsizetype kOfflineCacheChallengeField = 5;
constexpr qsizetype kOfflineCacheResponseField = 6;

std::optional<RawProVaultOfflineCacheContent> offlineCacheParse(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    return RawProVaultOfflineCacheContent::fromJsonString(*text);
}

// The file's bytes read as offlineCacheParse reads their text (bytes that are
// not UTF-8 go through the text, whose decoding replaces what is invalid).
// withoutData leaves the encrypted data out (empty) once it is known to be a
// string: it is about to be replaced.
std::optional<RawProVaultOfflineCacheContent> offlineCacheParseBytes(const std::optional<QByteArray>& bytes,
                                                                    bool withoutData) {
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    if (!bytes->isValidUtf8()) return offlineCacheParse(QString::fromUtf8(*bytes));
    Json json = parseJson(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    if (withoutData && json.is_object()) {
        const auto data = json.find("encryptedDataWithoutChallenge");
        if (data != json.end() && data->is_string()) *data = std::string();
    }
    return RawProVaultOfflineCacheContent::fromJson(json);
}

// The text as a JSON string, with the challenge and its response masked as
// _hideChallenges masks them, written without making the masked copy.
void offlineCacheAppendHidden(std::string& out, QStringView text) {
    // Where each field starts (after its "-"), up to the one after the response.
    qsizetype starts[kOfflineCacheResponseField + 2] = {0};
    qsizetype fields = 1;
    for (qsizetype at = 0; fields < kOfflineCacheResponseField + 2; ++fields) {
        at = text.indexOf(u'-', at);
        if (at < 0) break;
        starts[fields] = ++at;
    }
    out += '"';
    qsizetype from = 0;
    for (qsizetype i : {kOfflineCacheChallengeField, kOfflineCacheResponseField}) {
        if (i >= fields) break;
        const qsizetype end = i + 1 < fields ? starts[i + 1] - 1 : text.size();
        compactjson::appendStringContent(out, text.mid(from, starts[i] - from));
        out.append(static_cast<std::size_t>(end - starts[i]), '*');
        from = end;
    }
    compactjson::appendStringContent(out, text.mid(from));
    out += '"';
}

// The file's text up to the encrypted data's string included, masked when
// hide is set.
std::string offlineCacheFileStart(QStringView encryptedData, bool hide) {
    std::string out;
    out.reserve(static_cast<std::size_t>(encryptedData.size()) + 256);
    out += '{';
    compactjson::appendKey(out, "encryptedDataWithoutChallenge");
    if (hide) {
        offlineCacheAppendHidden(out, encryptedData);
    } else {
        compactjson::appendString(out, encryptedData);
    }
    return out;
}

// The rest of the file's text after offlineCacheFileStart.
std::string offlineCacheFileEnd(std::string out, const QString& lastUpdatedAt,
                                const std::vector<ProSharedVaultRemoteData>& sharedVaults, bool allowedToExport) {
    Json sharedVaultList = Json::array();
    for (const ProSharedVaultRemoteData& sharedVault : sharedVaults) sharedVaultList.push_back(sharedVault.toJson());
    out += ',';
    compactjson::appendKey(out, "sharedVaults");
    compactjson::appendJson(out, sharedVaultList);
    out += ',';
    compactjson::appendKey(out, "lastUpdatedAt");
    compactjson::appendString(out, lastUpdatedAt);
    out += ',';
    compactjson::appendKey(out, "allowedToExport");
    out += allowedToExport ? "true" : "false";
    out += '}';
    return out;
}

// The file's text for a content whose encrypted data is encryptedData, masked
// when hide is set: byte for byte RawProVaultOfflineCacheContent::toJsonString()
// in UTF-8, written straight from the text.
std::string offlineCacheFileText(QStringView encryptedData, bool hide, const QString& lastUpdatedAt,
                                 const std::vector<ProSharedVaultRemoteData>& sharedVaults, bool allowedToExport) {
    return offlineCacheFileEnd(offlineCacheFileStart(encryptedData, hide), lastUpdatedAt, sharedVaults,
                               allowedToExport);
}

// Changes an existing cache in one critical section of the persistor's lock:
// read, change, write, all in a worker thread (change runs there, on what it
// captured). A missing (or empty) file is left as it is; with allowedOffline
// false the file is deleted instead. withData, when given, replaces the
// encrypted data (masked on the way).
QCoro::Task<> offlineCacheChangeExisting(bool allowedOffline, int64_t vaultIndex,
                                         std::function<void(RawProVaultOfflineCacheContent&)> change,
                                         std::optional<QString> withData = std::nullopt) {
    SyncScope scope = co_await ProVaultOfflineCachePersistor::lock().acquire();
    if (!allowedOffline) {
        ProVaultOfflineCachePersistor::deleteFileHeld(scope, vaultIndex);
        co_return;
    }
    auto rewriting = ProVaultOfflineCachePersistor::rewriteHeld(
        scope, vaultIndex,
        [change = std::move(change), withData = std::move(withData)](
            std::optional<QByteArray> bytes) -> std::optional<std::string> {
            std::optional<RawProVaultOfflineCacheContent> content = offlineCacheParseBytes(bytes, withData.has_value());
            if (!content) return std::nullopt;
            bytes.reset();
            change(*content);
            if (withData) {
                return offlineCacheFileText(*withData, true, content->lastUpdatedAt, content->sharedVaults,
                                            content->allowedToExport);
            }
            return offlineCacheFileText(content->encryptedDataWithoutChallenge, false, content->lastUpdatedAt,
                                        content->sharedVaults, content->allowedToExport);
        });
    co_await std::move(rewriting);
}

// A full rewrite of the cache with the text make gives (made in the
// persistor's worker), queued for the persistor's lock at once so that an
// update of a shared vault asked for later is applied after it, never
// overwritten by it; the cache is deleted instead when offline use is not
// allowed.
QCoro::Task<> offlineCacheRewrite(bool allowedOffline, int64_t vaultIndex, std::function<std::string()> make) {
    addLog(QStringLiteral("updateFullOfflineCache"));
    if (!allowedOffline) {
        auto deleting = ProVaultOfflineCachePersistor::deleteFile(vaultIndex);
        co_await std::move(deleting);
        co_return;
    }
    auto writing = ProVaultOfflineCachePersistor::writeMade(vaultIndex, std::move(make));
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
    return offlineCacheRewrite(allowedOffline, vaultIndex,
                               [encryptedData = std::move(encryptedData), lastUpdatedAt = std::move(lastUpdatedAt),
                                sharedVaults = std::move(sharedVaults), allowedToExport] {
                                   return offlineCacheFileText(encryptedData, true, lastUpdatedAt, sharedVaults,
                                                               allowedToExport);
                               });
}

QFuture<std::shared_ptr<std::string>> ProVaultOfflineCache::startFullOfflineCacheData(QString encryptedData) {
    return QtConcurrent::run([encryptedData = std::move(encryptedData)] {
        return std::make_shared<std::string>(offlineCacheFileStart(encryptedData, true));
    });
}

QCoro::Task<> ProVaultOfflineCache::updateFullOfflineCache(bool allowedOffline, bool allowedToExport,
                                                           QString lastUpdatedAt, QFuture<std::shared_ptr<std::string>> startedData,
                                                           std::vector<ProSharedVaultRemoteData> sharedVaults,
                                                           int64_t vaultIndex) {
    return offlineCacheRewrite(allowedOffline, vaultIndex,
                               [startedData, lastUpdatedAt = std::move(lastUpdatedAt),
                                sharedVaults = std::move(sharedVaults), allowedToExport]() mutable {
                                   // Usually made already (it was started before the upload).
                                   const std::shared_ptr<std::string> start = startedData.result();
                                   return offlineCacheFileEnd(std::move(*start), lastUpdatedAt, sharedVaults,
                                                              allowedToExport);
                               });
}

QCoro::Task<> ProVaultOfflineCache::updateProVaultOfflineCache(bool allowedOffline, QString lastUpdatedAt,
                                                               QString encryptedData, int64_t vaultIndex) {
    addLog(QStringLiteral("updateProVaultOfflineCache"));
    auto changing = offlineCacheChangeExisting(
        allowedOffline, vaultIndex,
        [lastUpdatedAt](RawProVaultOfflineCacheContent& content) { content.lastUpdatedAt = lastUpdatedAt; },
        std::move(encryptedData));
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
