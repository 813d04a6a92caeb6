#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"

#include "business_logic/external_models/persistable_vault_list/VaultListFileRules.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QDateTime>

#include <string>
#include <string_view>

namespace {

struct StorageState {
    // The map of the run, once read.
    std::optional<Json> map;
    // The file's text when it had to be repaired, until it is copied aside.
    std::optional<QByteArray> damagedOriginal;
    // The file holds exactly the compact text of map (this run wrote it).
    bool fileHoldsMap = false;
};

StorageState& storageState() {
    static StorageState state;
    return state;
}

AsyncLock& storageLock() {
    static AsyncLock lock;
    return lock;
}

QString settingsPath() { return TessarynFiles::getFile(QString::fromLatin1(SimpleStorage::kFileName)); }

// Reads the settings text as the rules say; raises when it is not an object.
Json parseSettingsText(const QByteArray& bytes, std::optional<QByteArray>& damagedOriginal) {
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const qsizetype characters = QString::fromUtf8(bytes).size();
    if (characters <= 2) return Json::object();

    Json parsed;
    bool damaged = text.find('\0') != std::string_view::npos;
    if (!damaged) {
        try {
            parsed = parseJson(text);
        } catch (const JsonFormatError&) {
            damaged = true;
        }
    }
    if (damaged) {
        LocalLogger::shared().tryWrite(QString::fromLatin1(SimpleStorage::kBadFormatLogPrefix) +
                                       QString::number(characters));
        damagedOriginal = bytes;
        const std::optional<std::size_t> prefix = VaultListFileRules::longestParsablePrefix(text);
        parsed = prefix ? parseJson(text.substr(0, *prefix)) : Json::object();
    }
    jsonread::object(parsed, "<root>");
    return parsed;
}

// The cached map, read at the first access of the run. Inside the lock.
Json& cachedMap() {
    StorageState& state = storageState();
    if (state.map) return *state.map;
    const QString path = settingsPath();
    const std::optional<QByteArray> bytes = TessarynFiles::readFile(path);
    std::optional<QByteArray> damaged;
    Json map = Json::object();
    if (bytes) {
        // The file may hold browser session keys: keep it owner-only.
        TessarynFiles::restrictToOwner(path);
        map = parseSettingsText(*bytes, damaged);
    }
    state.damagedOriginal = std::move(damaged);
    state.map = std::move(map);
    return *state.map;
}

// Makes map the cached map, then writes it. Inside the lock, held until the
// file is written: the write, synced to the disk, runs in a worker, so that a
// busy disk never stops the window.
QCoro::Task<> replaceAndWrite(Json map) {
    StorageState& state = storageState();
    const std::string text = compactJson(map);
    // A file that already holds this very text is not written again.
    const bool unchanged = state.fileHoldsMap && state.map && compactJson(*state.map) == text;
    state.map = std::move(map);
    if (unchanged) co_return;
    state.fileHoldsMap = false;
    const QString path = settingsPath();
    if (state.damagedOriginal) {
        TessarynFiles::copyAside(path, *state.damagedOriginal, QDateTime::currentDateTime());
        state.damagedOriginal.reset();
    }
    // Noted before the write (nothing reads it while the lock is held), and
    // taken back when the write fails.
    state.fileHoldsMap = true;
    try {
        QCoro::Task<> writing =
            TessarynFiles::writeBytesInWorker(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        co_await std::move(writing);
    } catch (...) {
        storageState().fileHoldsMap = false;
        throw;
    }
}

// ---- conversions between stored values and T ----

template <class T>
T fromStored(const Json& value, const std::string& key);

template <>
bool fromStored<bool>(const Json& value, const std::string& key) {
    if (!value.is_boolean()) throw JsonTypeError(key, "boolean", jsonTypeName(value));
    return value.get<bool>();
}

template <>
int64_t fromStored<int64_t>(const Json& value, const std::string& key) {
    return jsonread::asStrictInt(value, key);
}

template <>
QString fromStored<QString>(const Json& value, const std::string& key) {
    return jsonread::asString(value, key);
}

template <>
QStringList fromStored<QStringList>(const Json& value, const std::string& key) {
    if (!value.is_array()) throw JsonTypeError(key, "array", jsonTypeName(value));
    QStringList list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (const Json& element : value) list << jsonread::asString(element, key);
    return list;
}

template <>
Json fromStored<Json>(const Json& value, const std::string&) {
    return value;
}

Json toStored(bool value) { return Json(value); }
Json toStored(int64_t value) { return Json(value); }
Json toStored(const QString& value) { return Json(value.toStdString()); }
Json toStored(const QStringList& value) {
    Json list = Json::array();
    for (const QString& text : value) list.push_back(text.toStdString());
    return list;
}
Json toStored(const Json& value) { return value; }

}  // namespace

template <class T>
QCoro::Task<std::optional<T>> SimpleStorage::get(QString key) {
    std::optional<Json> stored = co_await getStored(key);
    if (!stored) co_return std::nullopt;
    co_return fromStored<T>(*stored, key.toStdString());
}

template <class T>
QCoro::Task<> SimpleStorage::set(QString key, std::optional<T> value) {
    std::optional<Json> stored;
    if (value) stored = toStored(*value);
    co_await setStored(std::move(key), std::move(stored));
}

QCoro::Task<std::optional<Json>> SimpleStorage::getStored(QString key) {
    SyncScope scope = co_await storageLock().acquire();
    const Json& map = cachedMap();
    const auto it = map.find(key.toStdString());
    if (it == map.end() || it->is_null()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> SimpleStorage::setStored(QString key, std::optional<Json> value) {
    SyncScope scope = co_await storageLock().acquire();
    Json map = cachedMap();
    const std::string name = key.toStdString();
    if (value) map[name] = std::move(*value);
    else map.erase(name);
    QCoro::Task<> writing = replaceAndWrite(std::move(map));
    co_await std::move(writing);
}

QString SimpleStorage::buildKeyForVault(int64_t index, const QString& name) {
    return QStringLiteral("VAULT_") + QString::number(index) + u'_' + name;
}

QCoro::Task<> SimpleStorage::deleteAllSettingsAssociatedWithVault(int64_t index) {
    SyncScope scope = co_await storageLock().acquire();
    const std::string prefix = buildKeyForVault(index, QString()).toStdString();
    Json kept = Json::object();
    for (const auto& [key, value] : cachedMap().items()) {
        if (key.rfind(prefix, 0) != 0) kept[key] = value;
    }
    QCoro::Task<> writing = replaceAndWrite(std::move(kept));
    co_await std::move(writing);
}

void SimpleStorage::forgetCachedMap() { storageState() = StorageState{}; }

template QCoro::Task<std::optional<bool>> SimpleStorage::get<bool>(QString);
template QCoro::Task<std::optional<int64_t>> SimpleStorage::get<int64_t>(QString);
template QCoro::Task<std::optional<QString>> SimpleStorage::get<QString>(QString);
template QCoro::Task<std::optional<QStringList>> SimpleStorage::get<QStringList>(QString);
template QCoro::Task<std::optional<Json>> SimpleStorage::get<Json>(QString);
template QCoro::Task<> SimpleStorage::set<bool>(QString, std::optional<bool>);
template QCoro::Task<> SimpleStorage::set<int64_t>(QString, std::optional<int64_t>);
template QCoro::Task<> SimpleStorage::set<QString>(QString, std::optional<QString>);
template QCoro::Task<> SimpleStorage::set<QStringList>(QString, std::optional<QStringList>);
template QCoro::Task<> SimpleStorage::set<Json>(QString, std::optional<Json>);
