/*
 * Stores a vault's unsent edits as encrypted text and reads them back, with the heavy work done in
 * workers. Writing goes from content to JSON to ciphertext to file, and the AsyncLock turn is held
 * over the whole path so that writes and removals cannot overtake each other. Reading chooses
 * between key and password by the text's prefix and brings failures back as values, rethrown on
 * the awaiting side. The remaining functions move or remove files without taking a turn.
 */
#include "business_logic/stories/pro_vault/ProPendingEdits.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/CryptoText.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstdio>

#include <exception>
#include <utility>

namespace {

// The outcome of a worker's stage: a value or the failure.
template <class T>
struct PendingEditsStage {
    std::optional<T> value;
    std::exception_ptr failure;

    // Rethrows the worker's failure with its own type on the awaiting side. The value is moved
    // out, so call this once, and only after the worker has set one of the two fields.
    T take() {
        if (failure) std::rethrow_exception(failure);
        return std::move(*value);
    }
};

Json pendingEditsEventsJson(const std::vector<TessarynEvent>& events) {
    Json list = Json::array();
    for (const TessarynEvent& event : events) list.push_back(event.toJsonSafe());
    return list;
}

std::vector<TessarynEvent> pendingEditsEventsOf(const Json& list) {
    std::vector<TessarynEvent> events;
    events.reserve(list.size());
    for (const Json& entry : list) events.push_back(TessarynEvent::fromJson(entry));
    return events;
}

// Overwrites the characters in place with sodium_memzero, which the compiler may not optimise
// away; clearing the string would leave the edits readable in memory.
void pendingEditsWipe(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
}

}  // namespace

// ---- content -----------------------------------------------------------------------

bool ProPendingEditsContent::empty() const {
    if (!eventQueue.empty()) return false;
    // A shared vault whose list is empty does not count as pending. write depends on this to
    // remove the file instead of storing one without edits.
    for (const auto& [id, events] : sharedVaultEvents) {
        if (!events.empty()) return false;
    }
    return true;
}

std::string ProPendingEditsContent::toJsonText() const {
    Json root = Json::object();
    root["eventQueue"] = pendingEditsEventsJson(eventQueue);
    Json shared = Json::array();
    for (const auto& [id, events] : sharedVaultEvents) {
        // With 3 holding one event and 7 holding none, only the entry for 3 is written. The map's
        // own order gives the ascending ids.
        if (events.empty()) continue;
        Json entry = Json::object();
        entry["id"] = id;
        entry["pendingEvents"] = pendingEditsEventsJson(events);
        shared.push_back(std::move(entry));
    }
    root["sharedVaults"] = std::move(shared);
    return compactJson(root);
}

ProPendingEditsContent ProPendingEditsContent::fromJsonText(std::string_view text) {
    try {
        const Json root = parseJson(text);
        jsonread::object(root);
        ProPendingEditsContent content;
        content.eventQueue = pendingEditsEventsOf(jsonread::requiredArray(root, "eventQueue"));
        for (const Json& entry : jsonread::requiredArray(root, "sharedVaults")) {
            jsonread::object(entry, "sharedVaults");
            const int64_t id = jsonread::requiredStrictInt(entry, "id");
            std::vector<TessarynEvent> events = pendingEditsEventsOf(jsonread::requiredArray(entry, "pendingEvents"));
            // Skipped before the map is touched, since operator[] would create an empty list for
            // this id.
            if (events.empty()) continue;
            // Entries that repeat an id are joined in file order: two entries for 3 holding [a]
            // and [b] give [a, b], so no edit is lost.
            std::vector<TessarynEvent>& kept = content.sharedVaultEvents[id];
            for (TessarynEvent& event : events) kept.push_back(std::move(event));
        }
        return content;
    } catch (const JsonError& error) {
        // Only the key is named: a message may quote a value.
        throw ProPendingEditsFormatException(QStringLiteral("key ") + QString::fromStdString(error.key()));
    }
}

// ---- the file ----------------------------------------------------------------------

namespace {

// The label of the derivation: this key serves for nothing else.
constexpr char kPendingEditsKeyContext[crypto_kdf_CONTEXTBYTES + 1] = "ProPendE";
// The id and the context both enter the derivation. Changing either one gives a different key, and
// files already written would no longer open.
constexpr uint64_t kPendingEditsKeyId = 1;

// The clear JSON of a file's text, opened in a worker: with the key for a
// text of this version, with the password for a password text of an earlier
// one.
struct PendingEditsOpened {
    // After pendingEditsOpen either content or error is set. toReport is independent of them and
    // may accompany both.
    std::optional<ProPendingEditsContent> content;
    std::exception_ptr toReport;
    std::exception_ptr error;
};

// Runs in a worker and lets no exception out of its try block: each failure is stored in the
// outcome. key may be null, which is how the file waiting for its previous password is read.
PendingEditsOpened pendingEditsOpen(const QByteArray& bytes, const SecretBuffer* key, const SecretBuffer& password) {
    PendingEditsOpened outcome;
    try {
        if (bytes.startsWith("formatK002")) {
            // A text in the key form cannot be opened by a password, so without a key it is
            // unreadable and the password is not tried.
            if (!key) throw ProPendingEditsUnreadableException();
            const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(QString::fromLatin1(bytes), key->view());
            if (!clear.isSuccess || !clear.decryptedText) throw ProPendingEditsUnreadableException();
            std::string text = clear.decryptedText->toStdString();
            try {
                outcome.content.emplace(ProPendingEditsContent::fromJsonText(text));
            } catch (...) {
                // The clear text is wiped on this path too, before the parsing failure goes on.
                pendingEditsWipe(text);
                throw;
            }
            pendingEditsWipe(text);
            return outcome;
        }
        // The key a successful read derives is dropped with it.
        PasswordDerivedKey unkept;
        PasswordDecryptedBytes clear = TessarynCryptographyV2::decryptBytesWithPassword(bytes, password, 0, unkept);
        // Taken before the success check, so that the report survives the throws below.
        outcome.toReport = clear.toReport;
        if (!clear.isSuccess) {
            // A well-formed text that the password does not open was written
            // under another one; a malformed text opens under none.
            if (clear.toReport) throw ProPendingEditsUnreadableException();
            throw ProPendingEditsUnderPreviousPasswordException();
        }
        outcome.content.emplace(ProPendingEditsContent::fromJsonText(clear.bytes()));
    } catch (const BadCryptoFormatException&) {
        // Malformed input to the cryptography means a damaged file for the caller, so both kinds
        // of input error become the same exception. Others, such as the wrong-password and format
        // exceptions, keep their type.
        outcome.error = std::make_exception_ptr(ProPendingEditsUnreadableException());
    } catch (const CryptoInputError&) {
        outcome.error = std::make_exception_ptr(ProPendingEditsUnreadableException());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

QCoro::Task<std::optional<ProPendingEditsContent>> pendingEditsReadFile(QString path,
                                                                        std::shared_ptr<const SecretBuffer> key,
                                                                        std::shared_ptr<const SecretBuffer> password) {
    auto reading = TessarynFiles::readTextInWorker(path);
    const std::optional<QString> text = co_await std::move(reading);
    // A file holding only white space counts as no file, not as a damaged one.
    if (!text || text->trimmed().isEmpty()) co_return std::nullopt;

    // Shared with the worker, so the place it writes to exists for as long as the worker runs,
    // whatever happens to this coroutine.
    auto outcome = std::make_shared<PendingEditsOpened>();
    // Trimmed so that the prefix test sees the very first character of the text, even after
    // leading white space.
    const QByteArray bytes = text->trimmed().toUtf8();
    // Named first: GCC 12 destroys a capturing lambda that is a temporary of a
    // co_await expression twice.
    auto future = TessarynCryptographyV2::runInPasswordWorker([outcome, bytes, key, password] {
        *outcome = pendingEditsOpen(bytes, key.get(), *password);
    });
    co_await future;
    // Reported before the rethrow below, so the report is made whether or not the file opened.
    if (outcome->toReport) {
        reportException(outcome->toReport, QString::fromLatin1(TessarynCryptographyV2::kDecryptContext));
    }
    if (outcome->error) std::rethrow_exception(outcome->error);
    co_return std::move(outcome->content);
}

}  // namespace

QString ProPendingEdits::fileName(int64_t vaultIndex) {
    return QStringLiteral("vault") + QString::number(vaultIndex) + QStringLiteral(".PRO_PENDING.txt");
}

QString ProPendingEdits::previousPasswordFileName(int64_t vaultIndex) {
    return fileName(vaultIndex) + QStringLiteral(".previous-password");
}

// The derivation is deterministic: the same private key gives the same file key each time, so the
// file key itself never needs storing.
SecretBuffer ProPendingEdits::keyOf(const Base64KeyPair& sharingKeyPair) {
    const SecretBuffer privateKey = cryptotext::decodeBase64Secret(sharingKeyPair.privateKey, "sharing private key");
    // The derivation reads exactly crypto_kdf_KEYBYTES bytes through a bare pointer, so the size
    // must be checked before the call.
    if (privateKey.size() != crypto_kdf_KEYBYTES) {
        throw CryptoInputError("sharing private key is " + std::to_string(privateKey.size()) + " bytes, 32 expected");
    }
    SecretBuffer key(crypto_secretbox_KEYBYTES);
    if (crypto_kdf_derive_from_key(key.data(), key.size(), kPendingEditsKeyId, kPendingEditsKeyContext,
                                   privateKey.data()) != 0) {
        throw CryptoLibraryError("key derivation failed");
    }
    return key;
}

QCoro::Task<> ProPendingEdits::write(ProPendingEditsContent content, SecretBuffer key) {
    // Declared before the turn, so it is destroyed after it: the lock inside this object is still
    // alive when the turn is given back.
    const auto self = shared_from_this();
    // Turns are given in call order: the last content asked for lands last.
    SyncScope turn = co_await m_turns.acquire();
    const QString path = TessarynFiles::getFile(fileName(m_vaultIndex));
    // Decided only once the turn is held. Removing the file earlier would let a write still under
    // way put old edits back.
    if (content.empty()) {
        TessarynFiles::removeFile(path);
        co_return;
    }

    // Serialised and encrypted in a worker, then written atomically.
    auto held = std::make_shared<const ProPendingEditsContent>(std::move(content));
    auto heldKey = std::make_shared<const SecretBuffer>(std::move(key));
    // The lambda is mutable so that it can let go of the content and the key itself, in the
    // worker, without waiting for the future to be destroyed.
    auto future = QtConcurrent::run([held = std::move(held), heldKey = std::move(heldKey)]() mutable {
        PendingEditsStage<QByteArray> stage;
        std::string clear;
        try {
            clear = held->toJsonText();
            // The JSON text now holds all that is needed, so the events are released before the
            // encryption starts.
            held.reset();
            stage.value = TessarynCryptographyV2::encryptUtf8WithSecretKey(
                QByteArrayView(clear.data(), static_cast<qsizetype>(clear.size())), heldKey->view());
        } catch (...) {
            stage.failure = std::current_exception();
        }
        // Reached after success and failure alike, because the catch above stores the exception
        // instead of passing it on. The second reset of held covers a failure inside toJsonText.
        pendingEditsWipe(clear);
        held.reset();
        heldKey.reset();
        return stage;
    });
    PendingEditsStage<QByteArray> encrypted = co_await future;
    // Throws here if the worker failed, before the path is touched, so the previous file stays in
    // place.
    QByteArray text = encrypted.take();
    auto writing = TessarynFiles::writeBytesInWorker(path, std::move(text));
    // The turn is kept until the file has landed; the next write or removal starts after that.
    co_await std::move(writing);
}

QCoro::Task<> ProPendingEdits::remove() {
    const auto self = shared_from_this();
    // Waits for writes asked earlier. One that is still encrypting would otherwise create the file
    // again after its removal.
    SyncScope turn = co_await m_turns.acquire();
    TessarynFiles::removeFile(TessarynFiles::getFile(fileName(m_vaultIndex)));
}

QCoro::Task<std::optional<ProPendingEditsContent>> ProPendingEdits::read(int64_t vaultIndex, SecretBuffer key,
                                                                         SecretBuffer password) {
    // Reading takes no turn, so it is not ordered with a writer's tasks. A caller that needs the
    // latest edits must first await the write that stores them.
    auto reading = pendingEditsReadFile(TessarynFiles::getFile(fileName(vaultIndex)),
                                        std::make_shared<const SecretBuffer>(std::move(key)),
                                        std::make_shared<const SecretBuffer>(std::move(password)));
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<ProPendingEditsContent>> ProPendingEdits::readUnderPreviousPassword(int64_t vaultIndex,
                                                                                              SecretBuffer password) {
    // The null key restricts this reading to password texts; a text in the key form ends as
    // unreadable.
    auto reading = pendingEditsReadFile(TessarynFiles::getFile(previousPasswordFileName(vaultIndex)), nullptr,
                                        std::make_shared<const SecretBuffer>(std::move(password)));
    co_return co_await std::move(reading);
}

std::optional<QString> ProPendingEdits::setAside(int64_t vaultIndex, const QDateTime& now) {
    const QString path = TessarynFiles::getFile(fileName(vaultIndex));
    const std::optional<QByteArray> bytes = TessarynFiles::readFile(path);
    if (!bytes) return std::nullopt;
    // The copy is made first and the original removed after it. A stop between the two leaves the
    // edits under both names, and an exception from the copy leaves the original where it was.
    const QString copy = TessarynFiles::copyAside(path, *bytes, now);
    TessarynFiles::removeFile(path);
    return copy;
}

std::optional<QString> ProPendingEdits::keepForPreviousPassword(int64_t vaultIndex, const QDateTime& now) {
    const QString path = TessarynFiles::getFile(fileName(vaultIndex));
    if (!QFileInfo(path).isFile()) return std::nullopt;
    // Checked before the rename, which on some platforms silently replaces an existing target: the
    // edits already waiting there would be lost.
    if (hasFileUnderPreviousPassword(vaultIndex)) return setAside(vaultIndex, now);
    const QString target = TessarynFiles::getFile(previousPasswordFileName(vaultIndex));
    // One step in one directory: the file is under one name or the other.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        // errno is saved at once, because building the exception's strings may change it.
        const int error = errno;
        throw LocalFileException(QStringLiteral("rename"), fileName(vaultIndex), systemErrorText(error));
    }
    // The name as it stands in the directory, prefix included: for vault 2,
    // v6-vault2.PRO_PENDING.txt.previous-password.
    return QString::fromLatin1(TessarynFiles::kFilePrefix) + previousPasswordFileName(vaultIndex);
}

bool ProPendingEdits::hasFileUnderPreviousPassword(int64_t vaultIndex) {
    return QFileInfo(TessarynFiles::getFile(previousPasswordFileName(vaultIndex))).isFile();
}

std::optional<QString> ProPendingEdits::setPreviousPasswordFileAside(int64_t vaultIndex, const QDateTime& now) {
    const QString path = TessarynFiles::getFile(previousPasswordFileName(vaultIndex));
    const std::optional<QByteArray> bytes = TessarynFiles::readFile(path);
    if (!bytes) return std::nullopt;
    // Kept beside the file of unsent edits, under the name of its damaged copies.
    const QString copy = TessarynFiles::copyAside(TessarynFiles::getFile(fileName(vaultIndex)), *bytes, now);
    // Removed only after the copy exists. From then on hasFileUnderPreviousPassword is false, and
    // keepForPreviousPassword can use the name again.
    TessarynFiles::removeFile(path);
    return copy;
}

// Deletes without keeping a copy, so call it only once the edits it holds have been taken over;
// setPreviousPasswordFileAside is the variant that keeps them.
void ProPendingEdits::removePreviousPasswordFile(int64_t vaultIndex) {
    TessarynFiles::removeFile(TessarynFiles::getFile(previousPasswordFileName(vaultIndex)));
}
