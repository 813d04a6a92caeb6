#include "business_logic/services/password_strength/PasswordRatingCache.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

void updateWithBytes(crypto_generichash_state& state, const void* data, std::size_t size)
{
    // Length first, so that no two different field lists feed the same bytes.
    const std::uint64_t length = size;
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&length), sizeof length);
    if (size > 0) crypto_generichash_update(&state, static_cast<const unsigned char*>(data), size);
}

void updateWithText(crypto_generichash_state& state, const QString& text)
{
    updateWithBytes(state, text.utf16(), static_cast<std::size_t>(text.size()) * sizeof(char16_t));
}

} // namespace

PasswordRatingCache::PasswordRatingCache(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1))
{
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    m_hashKey = static_cast<unsigned char*>(sodium_malloc(crypto_generichash_KEYBYTES));
    if (m_hashKey == nullptr) throw std::bad_alloc();
    randombytes_buf(m_hashKey, crypto_generichash_KEYBYTES);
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

PasswordRatingCache::Key PasswordRatingCache::keyFor(const QString& password, const QStringList& urls,
                                                     const QString& name, const QString& login,
                                                     int referenceYear) const
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, m_hashKey, crypto_generichash_KEYBYTES, keySize);
    const std::int64_t year = referenceYear;
    updateWithBytes(state, &year, sizeof year);
    updateWithText(state, password);
    const std::uint64_t urlCount = static_cast<std::uint64_t>(urls.size());
    updateWithBytes(state, &urlCount, sizeof urlCount);
    for (const QString& url : urls) updateWithText(state, url);
    updateWithText(state, name);
    updateWithText(state, login);
    Key key;
    crypto_generichash_final(&state, key.data(), key.size());
    sodium_memzero(&state, sizeof state);
    return key;
}

std::optional<EntropicStrength> PasswordRatingCache::findInPoolLocked(const Key& key)
{
    const auto found = m_pool.find(key);
    if (found == m_pool.end()) return std::nullopt;
    m_recency.splice(m_recency.begin(), m_recency, found->second.recency);
    return found->second.strength;
}

std::optional<EntropicStrength> PasswordRatingCache::findInVaultsLocked(const Key& key) const
{
    for (const auto& [vault, entries] : m_vaults) {
        if (const auto found = entries.find(key); found != entries.end()) return found->second.strength;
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
    if (const auto found = m_pool.find(key); found != m_pool.end()) {
        found->second.strength = strength;
        m_recency.splice(m_recency.begin(), m_recency, found->second.recency);
        return;
    }
    while (m_pool.size() >= m_capacity) {
        m_pool.erase(m_recency.back());
        m_recency.pop_back();
    }
    m_recency.push_front(key);
    m_pool.emplace(key, PoolEntry{strength, m_recency.begin()});
}

PasswordRatingCache::VaultRun::VaultRun(PasswordRatingCache& cache, QString vaultKey, std::size_t expectedAccounts)
    : m_cache(cache), m_vaultKey(std::move(vaultKey))
{
    const std::lock_guard lock(m_cache.m_mutex);
    m_run = ++m_cache.m_lastRun;
    m_cache.m_vaults[m_vaultKey].reserve(expectedAccounts);
}

PasswordRatingCache::VaultRun::~VaultRun()
{
    const std::lock_guard lock(m_cache.m_mutex);
    const auto vault = m_cache.m_vaults.find(m_vaultKey);
    if (vault == m_cache.m_vaults.end()) return; // cleared meanwhile
    // A later run on the same vault, still going, keeps what it used.
    std::erase_if(vault->second, [this](const auto& entry) { return entry.second.run < m_run; });
    if (vault->second.empty()) m_cache.m_vaults.erase(vault);
}

std::optional<EntropicStrength> PasswordRatingCache::VaultRun::find(const Key& key)
{
    const std::lock_guard lock(m_cache.m_mutex);
    VaultEntries& entries = m_cache.m_vaults[m_vaultKey];
    if (const auto found = entries.find(key); found != entries.end()) {
        found->second.run = std::max(found->second.run, m_run);
        return found->second.strength;
    }
    auto elsewhere = m_cache.findInPoolLocked(key);
    if (!elsewhere) elsewhere = m_cache.findInVaultsLocked(key);
    if (elsewhere) entries.emplace(key, VaultEntry{*elsewhere, m_run});
    return elsewhere;
}

void PasswordRatingCache::VaultRun::insert(const Key& key, EntropicStrength strength)
{
    const std::lock_guard lock(m_cache.m_mutex);
    VaultEntry& entry = m_cache.m_vaults[m_vaultKey][key];
    entry = {strength, std::max(entry.run, m_run)};
}

void PasswordRatingCache::clear()
{
    const std::lock_guard lock(m_mutex);
    m_pool.clear();
    m_recency.clear();
    m_vaults.clear();
}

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

std::size_t PasswordRatingCache::KeyHash::operator()(const Key& key) const
{
    std::size_t value;
    std::memcpy(&value, key.data(), sizeof value); // the key is already a uniform hash
    return value;
}
