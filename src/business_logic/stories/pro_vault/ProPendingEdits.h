#pragma once

// The edits of a Pro vault not yet uploaded, kept on disk so that a lock, a
// quit or a crash never loses them: "v6-vault<index>.PRO_PENDING.txt", one
// formatK002 text of the JSON
//   {"eventQueue":[<event>...],"sharedVaults":[{"id":<n>,"pendingEvents":[<event>...]}...]}
// (the main vault's queue, then each shared vault's pending edits, in
// ascending id; shared vaults without pending edits are left out).
//
// Its key is derived from the private half of the vault content's sharing key
// pair (keyOf): that key pair lives inside the content, which only the master
// password opens, and no change of master password (on this device or on
// another one) nor a reset replaces it. So edits made while this device still
// held a password that another device has since changed open at the unlock
// with the new one. Files of earlier versions are formatP003 texts under the
// master password of their time: they are still read with the password of the
// unlock (and written again in the new form).
//
// The file holds only unsent edits, never the content: it is kept whether or
// not the vault may be used offline, and removed when nothing is pending.
//
// One writer per vault (the engine's). Writes and removals land in call order,
// one at a time, each write atomic (a crash leaves the old or the new file).
//
// Held by std::shared_ptr; a write keeps the writer alive until it ends. UI
// thread only.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/cryptography/Base64KeyPair.h"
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

// The file does not open (altered text, a key that is not the vault's, or not
// a text of either form at all).
TESSARYN_PLAIN_EXCEPTION(ProPendingEditsUnreadableException, ProgrammingError);
// A file of an earlier version (under a master password) that the password of
// the unlock does not open: written under a password that was changed since.
// Only that password opens it (readUnderPreviousPassword).
TESSARYN_PLAIN_EXCEPTION(ProPendingEditsUnderPreviousPasswordException, ProgrammingError);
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
    // Where a file of an earlier version waits for the password it was written
    // under: "vault<index>.PRO_PENDING.txt.previous-password".
    static QString previousPasswordFileName(int64_t vaultIndex);

    // The file's key for a vault content's sharing key pair (32 bytes, in
    // guarded memory). CryptoInputError for a private key that is not 32 bytes
    // of base64.
    static SecretBuffer keyOf(const Base64KeyPair& sharingKeyPair);

    // Lands the content after every write and removal asked before it: the
    // file encrypted under the key (keyOf), or removed when the content is
    // empty. Failures of the encryption or file write pass on; a failed write
    // leaves the file as it was.
    QCoro::Task<> write(ProPendingEditsContent content, SecretBuffer key);
    // Removes the file (in turn with the writes).
    QCoro::Task<> remove();

    // The file of a vault read and decrypted in a worker: none when there is
    // no file (or an empty one). A file of this version opens with the key; a
    // file of an earlier version with the password (UTF-8 bytes).
    // ProPendingEditsUnderPreviousPasswordException when such a file is a
    // well-formed password text the password does not open;
    // ProPendingEditsUnreadableException when the file does not open
    // otherwise; ProPendingEditsFormatException when its content does not
    // read; failures of the file system pass on.
    static QCoro::Task<std::optional<ProPendingEditsContent>> read(int64_t vaultIndex, SecretBuffer key,
                                                                   SecretBuffer password);
    // The file waiting for its previous password, opened with password: none
    // when there is no such file, ProPendingEditsUnderPreviousPasswordException
    // when the password does not open it, the other failures as read's.
    static QCoro::Task<std::optional<ProPendingEditsContent>> readUnderPreviousPassword(int64_t vaultIndex,
                                                                                        SecretBuffer password);

    // Moves a file that could not be read aside, as
    // "<file name>.damaged-<yyyyMMdd-HHmmss>" (with "-2", ... when taken), and
    // returns the new file name; none when there was no file.
    static std::optional<QString> setAside(int64_t vaultIndex, const QDateTime& now);
    // Moves the file to previousPasswordFileName (atomically), where it waits
    // for that password; when a file waits there already, the file is set
    // aside instead (setAside). The name it now has; none when there was no file.
    static std::optional<QString> keepForPreviousPassword(int64_t vaultIndex, const QDateTime& now);
    // Whether a file waits for its previous password.
    static bool hasFileUnderPreviousPassword(int64_t vaultIndex);
    // The file waiting for its previous password set aside as setAside does;
    // none when there was none.
    static std::optional<QString> setPreviousPasswordFileAside(int64_t vaultIndex, const QDateTime& now);
    // Removes the file waiting for its previous password (its edits taken back).
    static void removePreviousPasswordFile(int64_t vaultIndex);

private:
    const int64_t m_vaultIndex;
    AsyncLock m_turns;
};
