#pragma once

// A buffer for secrets (passwords as bytes, derived keys, private keys) in
// libsodium's guarded memory: locked out of swap, fenced by guard pages, and
// wiped when it is released. Move-only, so a secret has exactly one owner.
// libsodium must be initialised (sodium_init) before the first allocation.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>

class SecretBuffer {
public:
    // An empty buffer: no allocation.
    SecretBuffer() noexcept = default;
    // size zero bytes in guarded memory; throws std::bad_alloc when none can be had.
    explicit SecretBuffer(std::size_t size);

    // size bytes in guarded memory that the caller overwrites at once: not
    // zeroed first (libsodium fills them with a constant, never with earlier
    // content), which spares a pass over a buffer of megabytes.
    static SecretBuffer unfilled(std::size_t size);

    // A guarded copy of bytes held elsewhere (the source is left as it is).
    static SecretBuffer copyOf(const void* data, std::size_t size);
    static SecretBuffer copyOf(QByteArrayView bytes);

    // The UTF-8 bytes of a text, written straight into guarded memory.
    static SecretBuffer fromUtf8(const QString& text);

    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    ~SecretBuffer();

    unsigned char* data() noexcept { return m_data; }
    const unsigned char* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    bool isEmpty() const noexcept { return m_size == 0; }
    QByteArrayView view() const noexcept {
        return QByteArrayView(reinterpret_cast<const char*>(m_data), static_cast<qsizetype>(m_size));
    }

    // A guarded copy of bytes [offset, offset + length); throws std::out_of_range outside the buffer.
    SecretBuffer slice(std::size_t offset, std::size_t length) const;

    // Equal sizes and equal bytes, compared in time independent of the content.
    bool constantTimeEquals(QByteArrayView other) const noexcept;
    bool constantTimeEquals(const SecretBuffer& other) const noexcept {
        return constantTimeEquals(other.view());
    }

    // Standard base64 with padding. The result is ordinary memory: only for
    // secrets whose stored form is base64 anyway (key files, key fields).
    QString toBase64() const;

    // Wipes and releases the memory now; the buffer becomes empty.
    void clear() noexcept;

private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

// Overwrites a byte array's content with zeros (for transient copies of secrets
// that had to pass through ordinary memory). Detaches shared data first, so only
// this array's own copy is wiped.
void wipeBytes(QByteArray& bytes) noexcept;
