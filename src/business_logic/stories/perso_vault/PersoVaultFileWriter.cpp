#include "business_logic/stories/perso_vault/PersoVaultFileWriter.h"

#include "business_logic/external_models/perso_data_file/PersoDataFileContent.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/StateError.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

// A derived key and the password it was derived from (to tell whether a
// snapshot's password is the same).
struct PersoVaultFileWriter::KeptKey {
    SecretBuffer password;
    PasswordDerivedKey key;
};

// The two large buffers of a write, kept from one write to the next while the
// vault is unlocked: a vault of 100,000 events takes some 25 MB for them, and
// fresh memory of that size comes from the system page by page at every
// write. The clear text is wiped after each use.
struct PersoVaultFileWriter::Buffers {
    std::string clear;
    QByteArray file;

    Buffers() = default;
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
    ~Buffers() { sodium_memzero(clear.data(), clear.size()); }
};

namespace {

// The outcome of a worker's stage: a value or the failure.
template <class T>
struct VaultFileStage {
    std::optional<T> value;
    std::exception_ptr failure;

    T take() {
        if (failure) std::rethrow_exception(failure);
        return std::move(*value);
    }
};

}  // namespace

std::string PersoVaultFileWriter::serialise(const RawPersoVaultContent& content) { return content.toJsonString(); }

QString PersoVaultFileWriter::encrypt(std::string_view clearText, const PasswordDerivedKey& key) {
    return TessarynCryptographyV2::encryptWithDerivedKey(
        QByteArrayView(clearText.data(), static_cast<qsizetype>(clearText.size())), key);
}

void PersoVaultFileWriter::fileBytes(const RawPersoVaultContent& content, const PasswordDerivedKey& key,
                                     const QString& encryptedMasterPasswordBackup, std::string& clear,
                                     QByteArray& out) {
    const QByteArray backup = encryptedMasterPasswordBackup.toUtf8();
    // Neither line may hold a line feed: the file would no longer read back.
    if (backup.contains('\n') || backup.contains('\r')) throw StateError("the master password backup holds a line break");
    sodium_memzero(clear.data(), clear.size());
    clear.clear();
    try {
        content.appendJsonString(clear);
        // The whole file's room at once: its first line is the box's base64
        // after a short head.
        out.resize(0);
        out.reserve(256 + (static_cast<qsizetype>(clear.size()) + 18) / 3 * 4 + 1 + backup.size());
        TessarynCryptographyV2::appendInPlaceWithDerivedKey(clear, key, out);
    } catch (...) {
        sodium_memzero(clear.data(), clear.size());
        clear.clear();
        throw;
    }
    sodium_memzero(clear.data(), clear.size());
    clear.clear();
    out.append('\n');
    out.append(backup);
}

QString PersoVaultFileWriter::fileText(const QString& encryptedContent, const QString& encryptedMasterPasswordBackup) {
    // Neither part may hold a line feed: the file would no longer read back.
    if (encryptedMasterPasswordBackup.contains(u'\n') || encryptedMasterPasswordBackup.contains(u'\r')) {
        throw StateError("the master password backup holds a line break");
    }
    return PersoDataFileContent{encryptedContent, encryptedMasterPasswordBackup}.toString();
}

bool PersoVaultFileWriter::keepKey(SecretBuffer password, PasswordDerivedKey key) {
    const Argon2Costs costs = TessarynCryptographyV2::argon2WriteCosts();
    if (key.opsLimit != costs.opsLimit || key.memLimit != costs.memLimit ||
        key.boxKey.size() != crypto_secretbox_KEYBYTES) {
        return false;
    }
    auto kept = std::make_shared<KeptKey>();
    kept->password = std::move(password);
    kept->key = std::move(key);
    m_key = std::move(kept);
    return true;
}

void PersoVaultFileWriter::forgetKey() {
    m_key.reset();
    m_buffers.reset();
}

QCoro::Task<> PersoVaultFileWriter::waitForPendingWrites() {
    const auto self = shared_from_this();
    // Turns are served in call order: this one comes after every write given before.
    SyncScope turn = co_await m_turns.acquire();
}

QCoro::Task<std::vector<TessarynEvent>> PersoVaultFileWriter::write(PersoVaultFileSnapshot snapshot) {
    const auto self = shared_from_this();
    const uint64_t number = ++m_issued;
    // Turns are given in call order: the snapshots land in the order they were taken.
    SyncScope turn = co_await m_turns.acquire();
    // However the turn ends (landed, failed, dropped), this snapshot's write is over.
    struct EndOfTurn {
        PersoVaultFileWriter& writer;
        uint64_t number;
        ~EndOfTurn() { writer.m_ended = std::max(writer.m_ended, number); }
    } endOfTurn{*this, number};
    if (number <= m_landed) throw StateError("a vault file snapshot came after a newer one");

    if (!m_key || !m_key->password.constantTimeEquals(snapshot.password)) {
        auto password = std::make_shared<SecretBuffer>(SecretBuffer::copyOf(snapshot.password.view()));
        auto derived = std::make_shared<VaultFileStage<std::shared_ptr<const KeptKey>>>();
        auto future = TessarynCryptographyV2::runInPasswordWorker([password, derived] {
            try {
                auto kept = std::make_shared<KeptKey>();
                kept->key = TessarynCryptographyV2::derivePasswordKey(password->view());
                kept->password = std::move(*password);
                derived->value = std::move(kept);
            } catch (...) {
                derived->failure = std::current_exception();
            }
        });
        co_await future;
        m_key = derived->take();
        ++m_derivations;
    }

    // Serialised, encrypted and put into the file's bytes in a worker, from
    // the snapshot's own copy, which the worker also releases (all but its
    // queue, handed back), in the buffers kept from the last write (nothing
    // else uses them meanwhile: writes take turns).
    auto content = std::make_shared<RawPersoVaultContent>(std::move(snapshot.content));
    const std::shared_ptr<const KeptKey> key = m_key;
    if (!m_buffers) m_buffers = std::make_shared<Buffers>();
    const std::shared_ptr<Buffers> buffers = m_buffers;
    auto future = QtConcurrent::run(
        [content = std::move(content), key, buffers, backup = snapshot.encryptedMasterPasswordBackup]() mutable {
            VaultFileStage<std::vector<TessarynEvent>> stage;
            try {
                fileBytes(*content, key->key, backup, buffers->clear, buffers->file);
                stage.value = std::move(content->eventQueue);
            } catch (...) {
                stage.failure = std::current_exception();
            }
            content.reset();
            return stage;
        });
    VaultFileStage<std::vector<TessarynEvent>> encrypted = co_await future;
    std::vector<TessarynEvent> queue = encrypted.take();
    QCoro::Task<> writing = PersoVaultPersistor::writeBytes(m_vaultIndex, buffers->file);
    co_await std::move(writing);
    if (m_afterFileWritten) m_afterFileWritten();
    // The flag follows the file, so that it never announces a password the file does not have.
    co_await HasPasswordPersistor::setHasPassword(m_vaultIndex, snapshot.hasPassword);
    m_landed = number;
    co_return queue;
}
