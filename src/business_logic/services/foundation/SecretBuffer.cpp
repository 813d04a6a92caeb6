/*
 * Every allocation goes through unfilled() and every release through clear(), so the pointer and
 * size change together and an empty buffer is a null pointer with size 0. The copying functions
 * build on the zeroing constructor, and moves hand the allocation over, leaving the source empty.
 */
#include "business_logic/services/foundation/SecretBuffer.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

SecretBuffer::SecretBuffer(std::size_t size) {
    *this = unfilled(size);
    if (m_data) sodium_memzero(m_data, m_size);
}

SecretBuffer SecretBuffer::unfilled(std::size_t size) {
    SecretBuffer buffer;
    if (size == 0) return buffer;
    // sodium_malloc returns null on failure. The size is set only after that check, so a buffer
    // with a size always has memory.
    buffer.m_data = static_cast<unsigned char*>(sodium_malloc(size));
    if (!buffer.m_data) throw std::bad_alloc();
    buffer.m_size = size;
    return buffer;
}

SecretBuffer SecretBuffer::copyOf(const void* data, std::size_t size) {
    SecretBuffer buffer(size);
    // An empty buffer holds a null pointer, which memcpy must not be given even for zero bytes.
    if (size) std::memcpy(buffer.m_data, data, size);
    return buffer;
}

SecretBuffer SecretBuffer::copyOf(QByteArrayView bytes) {
    return copyOf(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

SecretBuffer SecretBuffer::fromUtf8(const QString& text) {
    // Every UTF-16 code unit becomes at most three UTF-8 bytes (a surrogate pair,
    // two units, becomes four), so three bytes per unit is always enough.
    const qsizetype units = text.size();
    SecretBuffer scratch(static_cast<std::size_t>(units) * 3);
    qsizetype written = 0;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    auto put = [&](unsigned char b) { scratch.m_data[written++] = b; };
    for (qsizetype i = 0; i < units; ++i) {
        char32_t c = p[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            // The extra increment skips the low half, which is already used.
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // an unpaired surrogate, as QStringEncoder writes it
        }
        if (c < 0x80) {
            put(static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            // The lead byte takes the high bits and each following byte six more: U+00E9 becomes
            // C3 A9.
            put(static_cast<unsigned char>(0xC0 | (c >> 6)));
            put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            put(static_cast<unsigned char>(0xE0 | (c >> 12)));
            put(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else {
            put(static_cast<unsigned char>(0xF0 | (c >> 18)));
            put(static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    }
    // Text that fills the scratch exactly needs no second copy. Otherwise slice() copies the
    // written part, and the scratch with its unused tail is wiped when it goes out of scope.
    if (static_cast<std::size_t>(written) == scratch.m_size) return scratch;
    return scratch.slice(0, static_cast<std::size_t>(written));
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        // The old secret is wiped and freed before its pointer is replaced. The self-assignment
        // test matters here, as clear() would otherwise destroy the very content being moved.
        clear();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecretBuffer::~SecretBuffer() { clear(); }

SecretBuffer SecretBuffer::slice(std::size_t offset, std::size_t length) const {
    // Subtracting instead of adding offset and length avoids wraparound for huge values; the first
    // test keeps the subtraction from going below zero.
    if (offset > m_size || length > m_size - offset) throw std::out_of_range("SecretBuffer::slice outside the buffer");
    return copyOf(m_data + offset, length);
}

bool SecretBuffer::constantTimeEquals(QByteArrayView other) const noexcept {
    if (static_cast<std::size_t>(other.size()) != m_size) return false;
    if (m_size == 0) return true;
    return sodium_memcmp(m_data, other.data(), m_size) == 0;
}

QString SecretBuffer::toBase64() const {
    if (m_size == 0) return QString();
    // The length counts the terminating zero: 3 bytes need 4 characters plus 1, so 5.
    const std::size_t length = sodium_base64_encoded_len(m_size, sodium_base64_VARIANT_ORIGINAL);
    QByteArray text(static_cast<qsizetype>(length), '\0');
    sodium_bin2base64(text.data(), length, m_data, m_size, sodium_base64_VARIANT_ORIGINAL);
    text.chop(1);  // the terminating zero
    QString result = QString::fromLatin1(text);
    // The intermediate array holds the encoded secret too, so it is wiped once the QString has its
    // own copy.
    wipeBytes(text);
    return result;
}

void SecretBuffer::clear() noexcept {
    if (m_data) {
        sodium_memzero(m_data, m_size);
        sodium_free(m_data);  // wipes again and checks the canary
    }
    m_data = nullptr;
    m_size = 0;
}

void wipeBytes(QByteArray& bytes) noexcept {
    if (bytes.isEmpty()) return;
    bytes.detach();
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
}
