#pragma once

// Remembers the entropic strength of passwords already rated, so that the
// statistics computed at every upload do not run the strength estimator again
// for passwords that did not change.
//
// Entries are keyed by a keyed BLAKE2b hash of everything the estimate depends
// on (password, user inputs, reference year). The hashing key is drawn at
// random for each cache and wiped when the cache goes away, so neither the
// passwords nor a dictionary-attackable digest of them is kept. The cache is
// bounded (least recently used entries go first) and safe to use from several
// threads.

#include "business_logic/services/password_strength/Strength.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

class PasswordRatingCache {
public:
    static constexpr std::size_t keySize = 32;
    using Key = std::array<unsigned char, keySize>;
    static constexpr std::size_t defaultCapacity = 20000;

    explicit PasswordRatingCache(std::size_t capacity = defaultCapacity);
    ~PasswordRatingCache();
    PasswordRatingCache(const PasswordRatingCache&) = delete;
    PasswordRatingCache& operator=(const PasswordRatingCache&) = delete;

    // The cache used by the account rating.
    static PasswordRatingCache& shared();

    Key keyFor(const QString& password, const QStringList& userInputs, int referenceYear) const;

    std::optional<EntropicStrength> find(const Key& key);
    void insert(const Key& key, EntropicStrength strength);
    // Drops every entry (for example when a vault is locked).
    void clear();

    std::size_t size() const;
    std::size_t capacity() const { return m_capacity; }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        EntropicStrength strength;
        std::list<Key>::iterator recency;
    };

    const std::size_t m_capacity;
    unsigned char* m_hashKey; // secure memory, wiped on destruction
    mutable std::mutex m_mutex;
    std::list<Key> m_recency; // most recently used first
    std::unordered_map<Key, Entry, KeyHash> m_entries;
};
