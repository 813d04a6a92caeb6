#include "business_logic/services/password_strength/PasswordRatingCache.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

void updateWithBytes(crypto_generichash_state& state, const void* data, std::size_t size)
{
    // Length first, so that no two different input lists feed the same bytes.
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

PasswordRatingCache::Key PasswordRatingCache::keyFor(const QString& password, const QStringList& userInputs,
                                                     int referenceYear) const
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, m_hashKey, crypto_generichash_KEYBYTES, keySize);
    const std::int64_t year = referenceYear;
    updateWithBytes(state, &year, sizeof year);
    updateWithText(state, password);
    const std::uint64_t inputCount = static_cast<std::uint64_t>(userInputs.size());
    updateWithBytes(state, &inputCount, sizeof inputCount);
    for (const QString& input : userInputs) updateWithText(state, input);
    Key key;
    crypto_generichash_final(&state, key.data(), key.size());
    sodium_memzero(&state, sizeof state);
    return key;
}

std::optional<EntropicStrength> PasswordRatingCache::find(const Key& key)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) return std::nullopt;
    m_recency.splice(m_recency.begin(), m_recency, found->second.recency);
    return found->second.strength;
}

void PasswordRatingCache::insert(const Key& key, EntropicStrength strength)
{
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_entries.find(key); found != m_entries.end()) {
        found->second.strength = strength;
        m_recency.splice(m_recency.begin(), m_recency, found->second.recency);
        return;
    }
    while (m_entries.size() >= m_capacity) {
        m_entries.erase(m_recency.back());
        m_recency.pop_back();
    }
    m_recency.push_front(key);
    m_entries.emplace(key, Entry{strength, m_recency.begin()});
}

void PasswordRatingCache::clear()
{
    const std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_recency.clear();
}

std::size_t PasswordRatingCache::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::size_t PasswordRatingCache::KeyHash::operator()(const Key& key) const
{
    std::size_t value;
    std::memcpy(&value, key.data(), sizeof value); // the key is already a uniform hash
    return value;
}
