#pragma once

// The one writer of a personal vault's data file "v6-vault<index>.DATA.txt".
// Every write of the file (the engine's persist, and the master-password
// operations) goes through the vault's writer, which numbers the snapshots it
// is given in call order and lands them in that order, one at a time: an
// older snapshot never lands after a newer one.
//
// A write: the content is serialised and encrypted in a worker (formatP003
// without challenge), the file written atomically, then the has-password
// setting. While the vault is unlocked the key derived for the file's salt is
// kept (guarded memory) and reused with a fresh nonce for each write: one
// Argon2 derivation per unlock and password instead of one per write. The
// key the unlock derived to open the file is handed over (keepKey), so that
// the unlock's derivation is the only one. A snapshot under another password
// derives a new key over a new salt; forgetKey() (at lock) drops it.
//
// Held by std::shared_ptr; a write keeps the writer alive until it ends. UI
// thread only.

#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/services/foundation/SecretBuffer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What one write puts in the file, taken when the write is asked for.
struct PersoVaultFileSnapshot {
    RawPersoVaultContent content;
    // The master password's UTF-8 bytes.
    SecretBuffer password;
    // The file's second line (may be empty).
    QString encryptedMasterPasswordBackup;
    // Stored in the has-password setting after the file.
    bool hasPassword = false;
};

class PersoVaultFileWriter : public std::enable_shared_from_this<PersoVaultFileWriter> {
public:
    explicit PersoVaultFileWriter(int64_t vaultIndex) : m_vaultIndex(vaultIndex) {}

    // Lands the snapshot after every snapshot given before it, and gives back
    // its queue (the snapshot's own list, handed back from the worker rather
    // than copied). The failures of the encryption, the file write and the
    // settings write pass on; a failed write leaves the file as it was.
    QCoro::Task<std::vector<TessarynEvent>> write(PersoVaultFileSnapshot snapshot);
    // Completes once every write given before it has landed or failed.
    QCoro::Task<> waitForPendingWrites();

    // Called after each file write, before the has-password setting is written
    // (a crash test stops its process there).
    void setAfterFileWritten(std::function<void()> hook) { m_afterFileWritten = std::move(hook); }

    // Keeps the key a file of this vault was opened with, for the password it
    // was derived from, when it was derived at the costs a new key would get
    // (otherwise the next write derives one, and the file moves to them).
    // Returns whether it was kept.
    bool keepKey(SecretBuffer password, PasswordDerivedKey key);
    // Drops the kept key (wiped).
    void forgetKey();
    bool hasKey() const { return m_key != nullptr; }

    // Numbers of the last snapshot given and of the last one landed (0: none).
    uint64_t lastSnapshotNumber() const { return m_issued; }
    uint64_t lastLandedSnapshot() const { return m_landed; }
    // Number of the last snapshot whose write ended, landed or failed.
    uint64_t lastEndedSnapshot() const { return m_ended; }
    // How many keys were derived (one per unlock and password when all goes well).
    uint64_t derivationCount() const { return m_derivations; }

    // The stages of a write, for measurements: the content's text, its
    // encryption, the file's two lines.
    static std::string serialise(const RawPersoVaultContent& content);
    static QString encrypt(std::string_view clearText, const PasswordDerivedKey& key);
    static QString fileText(const QString& encryptedContent, const QString& encryptedMasterPasswordBackup);
    // What a write does in its worker: the file's UTF-8 bytes (the text of
    // fileText(encrypt(serialise(content), key), backup)) put in out, the
    // content's text made in clear, encrypted in place and wiped. Both buffers'
    // room is reused.
    static void fileBytes(const RawPersoVaultContent& content, const PasswordDerivedKey& key,
                          const QString& encryptedMasterPasswordBackup, std::string& clear, QByteArray& out);

private:
    struct KeptKey;
    struct Buffers;

    const int64_t m_vaultIndex;
    AsyncLock m_turns;
    uint64_t m_issued = 0;
    uint64_t m_landed = 0;
    uint64_t m_ended = 0;
    uint64_t m_derivations = 0;
    std::shared_ptr<const KeptKey> m_key;
    std::shared_ptr<Buffers> m_buffers;
    std::function<void()> m_afterFileWritten;
};
