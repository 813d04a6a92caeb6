/*
 * Encrypts and opens a vault's data text in password workers while sparing repeated key
 * derivations. Each operation first compares its password with the kept pair, hands the worker
 * shared copies of what it needs, and gets results or exceptions back through a shared Outcome.
 * Only after the wait does it update m_kept, and only if forget() has not changed m_generation
 * meanwhile, so the workers never touch the holder's own fields.
 */
#include "business_logic/stories/pro_vault/ProVaultDataKey.h"

#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <QCoroFuture>

#include <sodium.h>

#include <exception>
#include <optional>
#include <utility>

// The password sits beside its key so that dataKeyFor can refuse the key for any other password.
// Once published it is const and shared: a worker goes on reading its copy even when m_kept is
// replaced or reset.
struct ProVaultDataKey::Kept {
    SecretBuffer password;
    PasswordDerivedKey key;
};

namespace {

// The kept key when it belongs to this password.
std::shared_ptr<const ProVaultDataKey::Kept> dataKeyFor(const std::shared_ptr<const ProVaultDataKey::Kept>& kept,
                                                        const SecretBuffer& passwordUtf8) {
    if (kept && kept->password.constantTimeEquals(passwordUtf8)) return kept;
    return nullptr;
}

}  // namespace

QCoro::Task<QString> ProVaultDataKey::encrypt(std::string clearText, SecretBuffer passwordUtf8) {
    // std::function needs a copyable callable, so the text is shared instead of moved into the
    // lambda. The lambda empties it and can therefore give the text only once.
    auto clear = std::make_shared<std::string>(std::move(clearText));
    return encryptMade([clear] { return std::move(*clear); }, std::move(passwordUtf8));
}

QCoro::Task<QString> ProVaultDataKey::encryptContent(std::shared_ptr<const RawProVaultContent> content,
                                                     SecretBuffer passwordUtf8) {
    auto held = std::make_shared<std::shared_ptr<const RawProVaultContent>>(std::move(content));
    return encryptMade(
        [held] {
            std::string text = (*held)->toCompactText();
            // The closure may outlive this call, so the content is let go explicitly as soon as
            // its text exists.
            held->reset();
            return text;
        },
        std::move(passwordUtf8));
}

QCoro::Task<QString> ProVaultDataKey::encryptMade(std::function<std::string()> makeClear, SecretBuffer passwordUtf8) {
    // m_generation and m_kept are used after the wait, when the caller may have dropped its own
    // pointer to this object.
    const auto self = shared_from_this();
    struct Outcome {
        std::optional<QString> text;
        std::shared_ptr<const Kept> derived;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    // Shows a forget() that ran during the wait: started at 3 and forgotten to 4, the comparison
    // after the wait fails and the derived key goes away with outcome.
    const uint64_t generation = m_generation;
    const std::shared_ptr<const Kept> kept = dataKeyFor(m_kept, passwordUtf8);
    // With a kept key the worker needs no password and gets an empty buffer. dataKeyFor reads
    // passwordUtf8, so it has to run before this move.
    auto password = std::make_shared<SecretBuffer>(kept ? SecretBuffer() : std::move(passwordUtf8));
    // Named first: GCC 12 destroys a capturing lambda that is a temporary of a
    // co_await expression twice.
    auto future = TessarynCryptographyV2::runInPasswordWorker([outcome, makeClear = std::move(makeClear), kept,
                                                                password] {
        std::string clear;
        try {
            clear = makeClear();
            std::shared_ptr<const Kept> use = kept;
            if (!use) {
                auto made = std::make_shared<Kept>();
                made->key = TessarynCryptographyV2::derivePasswordKey(password->view());
                // Moved only after the derivation, which reads the same buffer.
                made->password = std::move(*password);
                outcome->derived = made;
                use = std::move(made);
            }
            outcome->text = TessarynCryptographyV2::encryptInPlaceWithDerivedKey(clear, use->key, true);
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        // Placed after the handler so that the clear text is wiped on failure as well as on
        // success.
        if (!clear.empty()) sodium_memzero(clear.data(), clear.size());
    });
    co_await future;
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    if (outcome->derived && generation == m_generation) m_kept = std::move(outcome->derived);
    co_return std::move(*outcome->text);
}

QCoro::Task<RawProVaultContent> ProVaultDataKey::open(QString encryptedText, SecretBuffer passwordUtf8) {
    const auto self = shared_from_this();
    struct Outcome {
        std::optional<RawProVaultContent> content;
        std::shared_ptr<const Kept> derived;
        bool opened = false;
        std::exception_ptr toReport;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    const uint64_t generation = m_generation;
    const std::shared_ptr<const Kept> kept = dataKeyFor(m_kept, passwordUtf8);
    // Unlike encryption, opening passes the password on even with a kept key, since the text may
    // carry another salt or other limits.
    auto password = std::make_shared<SecretBuffer>(std::move(passwordUtf8));
    auto future = TessarynCryptographyV2::runInPasswordWorker([outcome, text = std::move(encryptedText), kept,
                                                                password] {
        try {
            // A private copy of the kept key: the reader may replace what it is given, while the
            // kept one is const and may be in use by another operation.
            PasswordDerivedKey key;
            if (kept) {
                key.salt = kept->key.salt;
                key.opsLimit = kept->key.opsLimit;
                key.memLimit = kept->key.memLimit;
                key.boxKey = SecretBuffer::copyOf(kept->key.boxKey.view());
                key.authKey = SecretBuffer::copyOf(kept->key.authKey.view());
            }
            PasswordDecryptedBytes clear = TessarynCryptographyV2::decryptTextWithPassword(
                text, *password, RawProVaultContent::kTextPadding, key);
            outcome->toReport = clear.toReport;
            // Leaves both failure and opened unset, which the code after the wait turns into
            // WrongMasterPasswordException.
            if (!clear.isSuccess) return;
            outcome->opened = true;
            if (clear.keptKeyReplaced) {
                auto made = std::make_shared<Kept>();
                made->password = std::move(*password);
                made->key = std::move(key);
                outcome->derived = std::move(made);
            }
            outcome->content.emplace(RawProVaultContent::fromPaddedJsonString(clear.bytes()));
        } catch (...) {
            outcome->failure = std::current_exception();
        }
    });
    co_await future;
    if (outcome->toReport) {
        reportException(outcome->toReport, QString::fromLatin1(TessarynCryptographyV2::kDecryptContext));
    }
    // Stored before the failure is raised, so a text that opened but whose content did not read
    // still leaves its key for the next operation. encryptMade does the reverse and keeps no key
    // after a failure.
    if (outcome->derived && generation == m_generation) m_kept = std::move(outcome->derived);
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    if (!outcome->opened) throw WrongMasterPasswordException();
    co_return std::move(*outcome->content);
}
