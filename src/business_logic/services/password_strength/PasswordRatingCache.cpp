/*
 * Remembers password ratings under a keyed hash of their inputs, so the cache holds no password
 * text. Ratings live in a pool of fixed capacity, which drops the least recently used, and in one
 * table per vault, which has no such limit. A VaultRun stamps the vault entries it touches with
 * its run number and, when it ends, removes those with a lower stamp. Its lookups fall back to the
 * pool and the other vaults and copy what they find. One mutex guards the pool, the tables and the
 * counters; methods whose names end in "Locked" expect it to be held.
 */
#include "business_logic/services/password_strength/PasswordRatingCache.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <new>
#include <vector>
#include <stdexcept>

namespace {

// The bytes a key is made of: each field preceded by its length, so that no two
// different field lists give the same bytes. Kept per thread and wiped after
// each use (it holds a password).
class KeyMessage {
public:
    // Lengths are in bytes, two per UTF-16 unit: the texts "ab" and "c" give 4, "ab", 2, "c",
    // while "a" and "bc" give 2, "a", 4, "bc".
    void add(const void* data, std::size_t size)
    {
        const std::uint64_t length = size;
        append(&length, sizeof length);
        append(data, size);
    }
    void add(const QString& text) { add(text.utf16(), static_cast<std::size_t>(text.size()) * sizeof(char16_t)); }
    const unsigned char* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_size; }
    // Clears the bytes in use but keeps the buffer for the thread's next key. Without the reset of
    // m_size the next message would be appended to this one and hash differently.
    void wipe()
    {
        if (m_size > 0) sodium_memzero(m_bytes.data(), m_size);
        m_size = 0;
    }

private:
    void append(const void* data, std::size_t size)
    {
        // Grown by hand, because a vector growing by itself would free its old block with the
        // password still in it. Here the old block is wiped before the swap hands it to larger,
        // which frees it.
        if (m_size + size > m_bytes.size()) {
            std::vector<unsigned char> larger(std::max(m_bytes.size() * 2, m_size + size));
            std::memcpy(larger.data(), m_bytes.data(), m_size);
            sodium_memzero(m_bytes.data(), m_size);
            m_bytes.swap(larger);
        }
        if (size > 0) std::memcpy(m_bytes.data() + m_size, data, size);
        m_size += size;
    }

    std::vector<unsigned char> m_bytes = std::vector<unsigned char>(512);
    std::size_t m_size = 0;
};

} // namespace

// The capacity is at least 1 because insert evicts while the pool holds m_capacity entries or
// more: with 0 it would take the last element of an empty list.
PasswordRatingCache::PasswordRatingCache(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1))
{
    // A result of 1 means that the library was already initialised, which is no failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    m_hashKey = static_cast<unsigned char*>(sodium_malloc(crypto_shorthash_siphashx24_KEYBYTES));
    if (m_hashKey == nullptr) throw std::bad_alloc();
    // The hash key is random for each cache, so a Key made by one instance matches nothing in
    // another or after a restart.
    randombytes_buf(m_hashKey, crypto_shorthash_siphashx24_KEYBYTES);
}

PasswordRatingCache::~PasswordRatingCache()
{
    sodium_free(m_hashKey); // wipes the memory
}

PasswordRatingCache& PasswordRatingCache::shared()
{
    static PasswordRatingCache cache;
    return cache;
}

// Takes no lock: the hash key is written once, in the constructor, and the message buffer belongs
// to the thread. An input that affects the rating but is not added here would let different cases
// share one result. The order of the URLs matters: the same ones in another order give another
// key.
PasswordRatingCache::Key PasswordRatingCache::keyFor(const QString& password, const QStringList& urls,
                                                     const QString& name, const QString& login,
                                                     int referenceYear) const
{
    thread_local KeyMessage message;
    const std::int64_t year = referenceYear;
    message.add(&year, sizeof year);
    message.add(password);
    const std::uint64_t urlCount = static_cast<std::uint64_t>(urls.size());
    message.add(&urlCount, sizeof urlCount);
    for (const QString& url : urls) message.add(url);
    message.add(name);
    message.add(login);
    Key key;
    crypto_shorthash_siphashx24(key.data(), message.data(), message.size(), m_hashKey);
    message.wipe();
    return key;
}

// splice relinks the node at the front without invalidating iterators, so the one stored in the
// pool entry stays usable.
std::optional<EntropicStrength> PasswordRatingCache::findInPoolLocked(const Key& key)
{
    const auto found = m_pool.find(key);
    if (found == m_pool.end()) return std::nullopt;
    m_recency.splice(m_recency.begin(), m_recency, found->second.recency);
    return found->second.strength;
}

// Asks one vault after another and stops at the first hit. It leaves the run stamp alone, so being
// found from elsewhere does not keep an entry alive in its own vault.
std::optional<EntropicStrength> PasswordRatingCache::findInVaultsLocked(const Key& key) const
{
    for (const auto& [vault, entries] : m_vaults) {
        if (const VaultEntry* found = entries.find(key)) return found->strength;
    }
    return std::nullopt;
}

std::optional<EntropicStrength> PasswordRatingCache::find(const Key& key)
{
    const std::lock_guard lock(m_mutex);
    if (const auto pooled = findInPoolLocked(key)) return pooled;
    return findInVaultsLocked(key);
}

void PasswordRatingCache::insert(const Key& key, EntropicStrength strength)
{
    const std::lock_guard lock(m_mutex);
    // A key already present is updated in place; a second list node for it would break the match
    // of one node to one pool entry.
    if (const auto found = m_pool.find(key); found != m_pool.end()) {
        found->second.strength = strength;
        m_recency.splice(m_recency.begin(), m_recency, found->second.recency);
        return;
    }
    while (m_pool.size() >= m_capacity) {
        // The pool entry goes first, because back() refers to the key inside the node that
        // pop_back destroys.
        m_pool.erase(m_recency.back());
        m_recency.pop_back();
    }
    // The node must exist before the pool entry, which stores its iterator.
    m_recency.push_front(key);
    m_pool.emplace(key, PoolEntry{strength, m_recency.begin()});
}

// Run numbers come from one counter for the whole cache, so a higher number means a later start.
// The run keeps a reference to the cache, which must outlive it.
PasswordRatingCache::VaultRun::VaultRun(PasswordRatingCache& cache, QString vaultKey, std::size_t expectedAccounts)
    : m_cache(cache), m_vaultKey(std::move(vaultKey))
{
    const std::lock_guard lock(m_cache.m_mutex);
    m_run = ++m_cache.m_lastRun;
    entriesLocked().reserve(expectedAccounts);
}

PasswordRatingCache::VaultRun::~VaultRun()
{
    const std::lock_guard lock(m_cache.m_mutex);
    // If the cache was cleared and this run has not used its table since, m_entries points to a
    // table that no longer exists.
    if (m_clears != m_cache.m_clears) return; // cleared meanwhile
    // A later run on the same vault, still going, keeps what it used.
    m_entries->dropRunsBefore(m_run);
}

// m_clears works as a generation number: when it differs from the cache's, the pointer is stale
// and the vault is looked up, or created, again. The mutex must be held from this call until the
// last use of the reference, or a clear could come in between.
PasswordRatingCache::VaultEntries& PasswordRatingCache::VaultRun::entriesLocked()
{
    // A vault's entries stay where they are until the cache is cleared.
    if (m_entries == nullptr || m_clears != m_cache.m_clears) {
        m_entries = &m_cache.m_vaults[m_vaultKey];
        m_clears = m_cache.m_clears;
    }
    return *m_entries;
}

std::optional<EntropicStrength> PasswordRatingCache::VaultRun::find(const Key& key)
{
    const std::lock_guard lock(m_cache.m_mutex);
    VaultEntries& entries = entriesLocked();
    if (VaultEntry* found = entries.find(key)) {
        // The higher stamp wins: an entry stamped 7 stays at 7 when run 5 touches it, so the end
        // of run 7 does not remove it.
        found->run = std::max(found->run, m_run);
        return found->strength;
    }
    auto elsewhere = m_cache.findInPoolLocked(key);
    if (!elsewhere) elsewhere = m_cache.findInVaultsLocked(key);
    // Copied so that later lookups find it in the vault's own table. elsewhere holds the rating by
    // value, so a rehash in findOrAdd cannot disturb it.
    if (elsewhere) entries.findOrAdd(key, VaultEntry{*elsewhere, m_run});
    return elsewhere;
}

// Does the work of find for a whole batch under a single lock. Position i of found answers
// position i of keys; an unset key gives an unset result, and results beyond the last key are left
// as they are.
void PasswordRatingCache::VaultRun::findEach(std::span<const std::optional<Key>> keys,
                                             std::span<std::optional<EntropicStrength>> found)
{
    if (found.size() < keys.size()) throw std::invalid_argument("findEach: fewer results than keys");
    // Far enough ahead for the table's lines to arrive before they are read.
    constexpr std::size_t ahead = 16;
    const std::lock_guard lock(m_cache.m_mutex);
    VaultEntries& entries = entriesLocked();
    // Requests the first 16 places; the main loop then stays 16 ahead. With 100 keys, key 0
    // requests key 16 and key 83 requests key 99, the last. A rehash in between merely wastes the
    // hints.
    for (std::size_t i = 0; i < keys.size() && i < ahead; ++i)
        if (keys[i]) entries.prefetch(*keys[i]);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i + ahead < keys.size() && keys[i + ahead]) entries.prefetch(*keys[i + ahead]);
        found[i].reset();
        if (!keys[i]) continue;
        const Key& key = *keys[i];
        if (VaultEntry* entry = entries.find(key)) {
            entry->run = std::max(entry->run, m_run);
            found[i] = entry->strength;
            continue;
        }
        auto elsewhere = m_cache.findInPoolLocked(key);
        if (!elsewhere) elsewhere = m_cache.findInVaultsLocked(key);
        if (elsewhere) entries.findOrAdd(key, VaultEntry{*elsewhere, m_run});
        found[i] = elsewhere;
    }
}

void PasswordRatingCache::VaultRun::insert(const Key& key, EntropicStrength strength)
{
    const std::lock_guard lock(m_cache.m_mutex);
    // findOrAdd leaves an existing entry as it is, so the new strength is written by the next
    // statement, which also keeps a later run's stamp.
    VaultEntry& entry = entriesLocked().findOrAdd(key, VaultEntry{strength, m_run});
    entry = {strength, std::max(entry.run, m_run)};
}

void PasswordRatingCache::clear()
{
    const std::lock_guard lock(m_mutex);
    m_pool.clear();
    m_recency.clear();
    m_vaults.clear();
    // Tells the runs still going that their table pointers are stale.
    ++m_clears;
}

// Counts entries, not distinct keys: a key held by the pool and two vaults counts three times.
std::size_t PasswordRatingCache::size() const
{
    const std::lock_guard lock(m_mutex);
    std::size_t total = m_pool.size();
    for (const auto& [vault, entries] : m_vaults) total += entries.size();
    return total;
}

std::size_t PasswordRatingCache::vaultSize(const QString& vaultKey) const
{
    const std::lock_guard lock(m_mutex);
    const auto vault = m_vaults.find(vaultKey);
    return vault == m_vaults.end() ? 0 : vault->second.size();
}

// The mask acts as a remainder because the number of slots is a power of two: 16 slots keep the
// low four bits. The table must not be empty, since its size minus 1 would wrap round.
std::size_t PasswordRatingCache::VaultEntries::place(const Key& key) const
{
    return KeyHash{}(key) & (m_slots.size() - 1);
}

void PasswordRatingCache::VaultEntries::prefetch(const Key& key) const
{
    // The 1 requests the line for writing, as a hit gets its run stamp updated.
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[place(key)], 1);
}

// Linear probing from the key's place, wrapping at the end. The first unused slot proves the key
// absent, and there is one to stop at because at least half the slots are kept unused.
const PasswordRatingCache::VaultEntry* PasswordRatingCache::VaultEntries::find(const Key& key) const
{
    if (m_slots.empty()) return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = place(key);; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.used) return nullptr;
        if (slot.key == key) return &slot.entry;
    }
}

PasswordRatingCache::VaultEntry* PasswordRatingCache::VaultEntries::find(const Key& key)
{
    return const_cast<VaultEntry*>(std::as_const(*this).find(key));
}

// Grows before probing: 16 slots hold up to 8 entries, and a ninth needs (8 + 1) * 2 = 18, so the
// table goes to 32. This can happen even when the key turns out to be present. The reference
// returned is good until the next rehash.
PasswordRatingCache::VaultEntry& PasswordRatingCache::VaultEntries::findOrAdd(const Key& key, const VaultEntry& entry)
{
    if ((m_size + 1) * 2 > m_slots.size()) rehash(std::max<std::size_t>(m_slots.size() * 2, 16));
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = place(key);; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.used && slot.key == key) return slot.entry;
        if (!slot.used) {
            slot = Slot{key, entry, true};
            ++m_size;
            return slot.entry;
        }
    }
}

// Takes the smallest power of two, from 16 on, that is at least twice the entries: 100 gives 256.
// It never shrinks the table.
void PasswordRatingCache::VaultEntries::reserve(std::size_t entries)
{
    std::size_t capacity = 16;
    while (capacity < entries * 2) capacity *= 2;
    if (capacity > m_slots.size()) rehash(capacity);
}

// capacity must be a power of two larger than the number of used slots, or the mask fails or the
// search for a free slot never ends. Entries are placed anew because the mask decides their
// positions. m_size is left to the caller.
void PasswordRatingCache::VaultEntries::rehash(std::size_t capacity)
{
    std::vector<Slot> old(capacity);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.used) continue;
        std::size_t i = place(slot.key);
        while (m_slots[i].used) i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void PasswordRatingCache::VaultEntries::dropRunsBefore(std::uint64_t run)
{
    std::size_t kept = 0;
    for (const Slot& slot : m_slots) kept += slot.used && slot.entry.run >= run ? 1 : 0;
    // Nothing to drop, so the rebuild is spared; this also covers a table without slots.
    if (kept == m_size) return;
    // Rebuilt from the entries kept (a table with holes would break the probe chains).
    for (Slot& slot : m_slots)
        if (slot.used && slot.entry.run < run) slot.used = false;
    m_size = kept;
    std::size_t fitted = 16;
    while (fitted < kept * 2) fitted *= 2;
    // Leaves room to grow without exceeding the present size: 100 entries kept give a fitted size
    // of 256, so the table gets 512 slots, or stays at 256 if it had no more.
    rehash(std::min(m_slots.size(), fitted * 2));
}

std::size_t PasswordRatingCache::KeyHash::operator()(const Key& key) const
{
    std::size_t value;
    std::memcpy(&value, key.data(), sizeof value); // the key is already a uniform hash
    return value;
}
