#pragma once

// The edits of a Pro vault not yet uploaded, kept on disk so that a lock, a
// quit or a crash never loses them: "v6-vault<index>.PRO_PENDING.txt", one
// formatP003 text (without challenge) under the master password of the JSON
//   {"eventQueue":[<event>...],"sharedVaults":[{"id":<n>,"pendingEvents":[<event>...]}...]}
// (the main vault's queue, then each shared vault's pending edits, in
// ascending id; shared vaults without pending edits are left out).
//
// The file holds only unsent edits, never the content: it is kept whether or
// not the vault may be used offline, and removed when nothing is pending.
//
// One writer per vault (the engine's). Writes and removals land in call order,
// one at a time, each write atomic (a crash leaves the old or the new file).
// While the vault is unlocked the key derived for the writer's salt is kept
// (guarded memory) and reused with a fresh nonce for each write: one Argon2
// derivation per unlock and password. forgetKey() (at lock) drops it.
//
// Held by std::shared_ptr; a write keeps the writer alive until it ends. UI
// thread only.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/services/foundation/SecretBuffer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file does not open under the password (wrong password, altered text, or
// not a password text at all).
TESSARYN_PLAIN_EXCEPTION(ProPendingEditsUnreadableException, ProgrammingError);
// The file opens but its content is not the expected JSON (the key is named in
// the cause, never a value).
class ProPendingEditsFormatException final : public ProgrammingError {
public:
    explicit ProPendingEditsFormatException(ExceptionCause cause)
        : ProgrammingError(QStringLiteral("ProPendingEditsFormatException"), std::move(cause)) {}
};

// What the file holds.
struct ProPendingEditsContent {
    // The main vault's queue, in order.
    std::vector<TessarynEvent> eventQueue;
    // Each shared vault's pending edits, by shared vault id (no empty lists).
    std::map<int64_t, std::vector<TessarynEvent>> sharedVaultEvents;

    // True when no edit is pending anywhere.
    bool empty() const;

    // The JSON text above (events in their stored form). The inverse raises
    // ProPendingEditsFormatException for a text that is not that JSON or an
    // event that does not read.
    std::string toJsonText() const;
    static ProPendingEditsContent fromJsonText(std::string_view text);
};

class ProPendingEdits : public std::enable_shared_from_this<ProPendingEdits> {
public:
    explicit ProPendingEdits(int64_t vaultIndex) : m_vaultIndex(vaultIndex) {}

    // "vault<index>.PRO_PENDING.txt" (the directory adds "v6-").
    static QString fileName(int64_t vaultIndex);

    // Lands the content after every write and removal asked before it: the
    // file encrypted under the password (UTF-8 bytes), or removed when the
    // content is empty. Failures of the derivation, encryption or file write
    // pass on; a failed write leaves the file as it was.
    QCoro::Task<> write(ProPendingEditsContent content, SecretBuffer password);
    // Removes the file (in turn with the writes).
    QCoro::Task<> remove();

    // Drops the kept key (wiped).
    void forgetKey();
    // How many keys were derived (one per unlock and password when all goes well).
    uint64_t derivationCount() const { return m_derivations; }

    // The file of a vault read and decrypted in a worker: none when there is
    // no file (or an empty one). ProPendingEditsUnreadableException when it
    // does not open under the password, ProPendingEditsFormatException when
    // its content does not read; failures of the file system pass on.
    static QCoro::Task<std::optional<ProPendingEditsContent>> read(int64_t vaultIndex, QString password);

    // Moves a file that could not be read aside, as
    // "<file name>.damaged-<yyyyMMdd-HHmmss>" (with "-2", ... when taken), and
    // returns the new file name; none when there was no file.
    static std::optional<QString> setAside(int64_t vaultIndex, const QDateTime& now);

private:
    struct KeptKey;

    const int64_t m_vaultIndex;
    AsyncLock m_turns;
    uint64_t m_derivations = 0;
    std::shared_ptr<const KeptKey> m_key;
    uint64_t m_keyGeneration = 0;  // counts forgetKey() calls
};
