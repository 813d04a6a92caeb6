/*
 * Opens a series of formatK002 texts with one stored key, reusing one scratch buffer and lending
 * the clear bytes to a callback. Each call to open splits the text, decodes and measures the nonce
 * and box, opens the box into the scratch, checks the UTF-8 and only then runs the callback. The
 * scratch is shared by all calls, so clear bytes must not be kept past the callback.
 */
#include "business_logic/services/cryptography/SecretKeyBatchDecryptor.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/CryptoText.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#include <QList>
#include <QStringView>

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

const unsigned char* batchDecryptBytes(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

}  // namespace

SecretKeyBatchDecryptor::SecretKeyBatchDecryptor(QByteArrayView key) {
    if (!TessarynCryptographyV2::isInitialized()) throw std::logic_error("TessarynCryptographyV2.init has not run");
    if (static_cast<std::size_t>(key.size()) != crypto_secretbox_KEYBYTES) {
        throw CryptoInputError("secret key is " + std::to_string(key.size()) + " bytes, 32 expected");
    }
    // The decryptor has its own copy, so the caller may wipe or release the key right after
    // construction.
    m_key = SecretBuffer::copyOf(key);
}

SecretKeyBatchDecryptor::~SecretKeyBatchDecryptor() = default;  // SecretBuffer wipes as it releases

bool SecretKeyBatchDecryptor::open(const QString& text, const std::function<void(std::string_view clear)>& use) {
    if (!text.startsWith(u"formatK002")) throw BadCryptoFormatException();
    const QList<QStringView> fields = QStringView(text).split(u'-');
    // Fields after the third are ignored.
    if (fields.size() < 3) {
        throw CryptoInputError("formatK002 text has " + std::to_string(fields.size()) + " fields, at least 3 expected");
    }
    const QByteArray nonce = cryptotext::decodeBase64(fields[1], "nonce");
    if (static_cast<std::size_t>(nonce.size()) != crypto_secretbox_NONCEBYTES) {
        throw CryptoInputError("nonce is " + std::to_string(nonce.size()) + " bytes, 24 expected");
    }
    const QByteArray box = cryptotext::decodeBase64(fields[2], "box");
    // A box is the 16-byte tag followed by the cipher text, so exactly 16 bytes is a valid box of
    // an empty text. The check also keeps the subtraction below from wrapping around.
    if (static_cast<std::size_t>(box.size()) < crypto_secretbox_MACBYTES) {
        throw CryptoInputError("box is " + std::to_string(box.size()) + " bytes, at least 16 expected");
    }
    const std::size_t clearSize = static_cast<std::size_t>(box.size()) - crypto_secretbox_MACBYTES;
    // The extra byte gives an empty text a real buffer too. With a scratch of 101 bytes, a clear
    // text of 150 needs 151, and max(151, 202) makes the new scratch 202 bytes.
    if (m_scratch.size() < clearSize + 1) {
        // Grown with room to spare, so that a batch of similar texts allocates a few times only.
        m_scratch = SecretBuffer(std::max<std::size_t>(clearSize + 1, 2 * m_scratch.size()));
    }
    unsigned char* clear = m_scratch.data();
    const bool opened = crypto_secretbox_open_easy(clear, batchDecryptBytes(box),
                                                   static_cast<unsigned long long>(box.size()),
                                                   batchDecryptBytes(nonce), m_key.data()) == 0;
    // Wiped whatever happens next (libsodium may have written part of a failed open).
    struct Wipe {
        unsigned char* bytes;
        std::size_t size;
        ~Wipe() { sodium_memzero(bytes, size); }
    } wipe{clear, clearSize};
    // No exception here: a wrong key is an ordinary outcome, and the callback is not run.
    if (!opened) return false;
    const QByteArrayView bytes(reinterpret_cast<const char*>(clear), static_cast<qsizetype>(clearSize));
    if (!bytes.isValidUtf8()) throw CryptoInputError("clear bytes are not valid UTF-8");
    // The callback must not call open on this same decryptor, because that would overwrite or
    // replace the scratch its view points into.
    use(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    return true;
}
