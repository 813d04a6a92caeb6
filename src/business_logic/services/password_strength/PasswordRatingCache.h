#pragma once

// Remembers the entropic strength of passwords already rated, so that the
// statistics computed at every upload do not run the strength estimator again
// for accounts that did not change.
//
// Entries are keyed by a keyed hash (SipHash-2-4, 128 bits) of the account's raw fields that
// the estimate depends on (password, addresses, name, login) and of the
// reference year: a hit needs neither the addresses parsed nor the estimator's
// inputs built. The hashing key is drawn at random for each cache and wiped
// when the cache goes away, so neither the passwords nor a
// dictionary-attackable digest of them is kept (the bytes hashed are wiped).
//
// The statistics of a vault keep their own entries, exactly those of the
// vault's accounts at its last run (a VaultRun drops, when it ends, the entries
// it did not use): the cache grows with the vaults and never drops an entry a
// vault still needs, however large. Ratings asked one at a time (outside a
// run) share a bounded pool, least recently used entries going first. Safe to
// use from several threads; cleared whole when the vaults are locked.

#include "business_logic/services/password_strength/Strength.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

class PasswordRatingCache {
public:
    static constexpr std::size_t keySize = 16;
    using Key = std::array<unsigned char, keySize>;
    // Entries of the ratings asked one at a time.
    static constexpr std::size_t defaultCapacity = 20000;

    explicit PasswordRatingCache(std::size_t capacity = defaultCapacity);
    ~PasswordRatingCache();
    PasswordRatingCache(const PasswordRatingCache&) = delete;
    PasswordRatingCache& operator=(const PasswordRatingCache&) = delete;

    // The cache used by the account rating.
    static PasswordRatingCache& shared();

    // The key of an account's rating.
    Key keyFor(const QString& password, const QStringList& urls, const QString& name, const QString& login,
               int referenceYear) const;

    // A rating asked one at a time: the pool's entry, else a vault's.
    std::optional<EntropicStrength> find(const Key& key);
    void insert(const Key& key, EntropicStrength strength);

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct VaultEntry {
        EntropicStrength strength;
        std::uint64_t run;  // the last run that used it
    };
    // A vault's entries in one flat table (open addressing on the key, which
    // is already a uniform hash): a lookup reads one place, and the end of a
    // run sweeps the entries in order. A vault holds as many entries as it has
    // accounts, up to hundreds of thousands.
    class VaultEntries {
    public:
        VaultEntry* find(const Key& key);
        const VaultEntry* find(const Key& key) const;
        // The key's entry, added with `entry` when absent.
        VaultEntry& findOrAdd(const Key& key, const VaultEntry& entry);
        void reserve(std::size_t entries);
        // Asks the memory for the place where the key's lookup starts.
        void prefetch(const Key& key) const;
        std::size_t size() const { return m_size; }
        // Drops the entries of runs before `run`.
        void dropRunsBefore(std::uint64_t run);

    private:
        struct Slot {
            Key key;
            VaultEntry entry;
            bool used = false;
        };
        std::size_t place(const Key& key) const;
        void rehash(std::size_t capacity);

        std::vector<Slot> m_slots; // a power of two in size, at most half used
        std::size_t m_size = 0;
    };

public:
    // One statistics run over the accounts of one vault (named by any text
    // that identifies the vault, such as its server identifier). The entries
    // the run finds or inserts are kept for the vault; the vault's other
    // entries are dropped when the run ends.
    class VaultRun {
    public:
        VaultRun(PasswordRatingCache& cache, QString vaultKey, std::size_t expectedAccounts = 0);
        ~VaultRun();
        VaultRun(const VaultRun&) = delete;
        VaultRun& operator=(const VaultRun&) = delete;

        // The vault's entry, else the pool's or another vault's (then kept for this vault too).
        std::optional<EntropicStrength> find(const Key& key);
        // find() for each key (none: found[i] is none too), under one lock and
        // reading the table ahead: a vault's worth of lookups at memory speed.
        void findEach(std::span<const std::optional<Key>> keys, std::span<std::optional<EntropicStrength>> found);
        void insert(const Key& key, EntropicStrength strength);
        PasswordRatingCache& cache() const { return m_cache; }

    private:
        VaultEntries& entriesLocked();

        PasswordRatingCache& m_cache;
        QString m_vaultKey;
        std::uint64_t m_run;
        VaultEntries* m_entries = nullptr;
        std::uint64_t m_clears = 0;
    };

    // Drops every entry (when the vaults are locked).
    void clear();

    // Entries held in all.
    std::size_t size() const;
    // Entries kept for one vault.
    std::size_t vaultSize(const QString& vaultKey) const;
    std::size_t capacity() const { return m_capacity; }

private:
    struct PoolEntry {
        EntropicStrength strength;
        std::list<Key>::iterator recency;
    };

    std::optional<EntropicStrength> findInVaultsLocked(const Key& key) const;
    std::optional<EntropicStrength> findInPoolLocked(const Key& key);

    const std::size_t m_capacity;
    unsigned char* m_hashKey; // secure memory, wiped on destruction
    mutable std::mutex m_mutex;
    std::list<Key> m_recency; // most recently used first
    std::unordered_map<Key, PoolEntry, KeyHash> m_pool;
    std::map<QString, VaultEntries> m_vaults;
    std::uint64_t m_lastRun = 0;
    std::uint64_t m_clears = 0; // times cleared
};
