#pragma once

// The settings store: small preferences kept as the keys of one JSON object in
// "v6-settings.json". The file is read once per run (at the first access) and
// the map kept in memory; every change rewrites the whole file (compact JSON,
// keys in the order they were first set, owner-only) atomically. The file is
// created by the first change, never by a read.
//
// Every operation takes SimpleStorage's one FIFO lock (UI thread) and none
// calls another inside it; a change holds it until the file is written, which
// is done in a worker.
//
// A damaged file (not complete JSON: a torn or garbled write) is read by
// cutting characters from its end until what is left parses, as the vault list
// is; the log gets "Settings file bad format exception : " and the text's
// length (never its content); the damaged text is copied aside as
// "v6-settings.json.damaged-<yyyyMMdd-HHmmss>" before the first write over it.
// A file whose JSON is not an object makes every access fail (JsonTypeError)
// and is left as it is.
//
// Values: get<T> and set<T> exist for bool, int64_t, QString, QStringList (a
// JSON list of texts) and Json (any JSON value, for records). A stored value
// of another JSON type than T fails get with a JsonTypeError naming the key
// (the key stays); a stored null reads as absent.

#include "business_logic/services/foundation/Json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class SimpleStorage {
public:
    static constexpr const char* kFileName = "settings.json";
    static constexpr const char* kBadFormatLogPrefix = "Settings file bad format exception : ";

    // The value stored under key, or none when the key is absent.
    template <class T>
    static QCoro::Task<std::optional<T>> get(QString key);

    // Stores value under key (an existing key keeps its place, a new key goes
    // last); none removes the key. Completes when the file has been written;
    // a failed write is raised, the new value then stays in memory.
    template <class T>
    static QCoro::Task<> set(QString key, std::optional<T> value);

    // "VAULT_" + index + "_" + name: the key of a vault's preference.
    static QString buildKeyForVault(int64_t index, const QString& name);

    // Removes every key starting with "VAULT_" + index + "_" (so vault 3's purge
    // keeps the keys of vaults 30 and 31), then writes the file.
    static QCoro::Task<> deleteAllSettingsAssociatedWithVault(int64_t index);

    // Forgets the map kept in memory: the next access reads the file again
    // (tests that change the application directory).
    static void forgetCachedMap();

private:
    static QCoro::Task<std::optional<Json>> getStored(QString key);
    static QCoro::Task<> setStored(QString key, std::optional<Json> value);
};

extern template QCoro::Task<std::optional<bool>> SimpleStorage::get<bool>(QString);
extern template QCoro::Task<std::optional<int64_t>> SimpleStorage::get<int64_t>(QString);
extern template QCoro::Task<std::optional<QString>> SimpleStorage::get<QString>(QString);
extern template QCoro::Task<std::optional<QStringList>> SimpleStorage::get<QStringList>(QString);
extern template QCoro::Task<std::optional<Json>> SimpleStorage::get<Json>(QString);
extern template QCoro::Task<> SimpleStorage::set<bool>(QString, std::optional<bool>);
extern template QCoro::Task<> SimpleStorage::set<int64_t>(QString, std::optional<int64_t>);
extern template QCoro::Task<> SimpleStorage::set<QString>(QString, std::optional<QString>);
extern template QCoro::Task<> SimpleStorage::set<QStringList>(QString, std::optional<QStringList>);
extern template QCoro::Task<> SimpleStorage::set<Json>(QString, std::optional<Json>);
