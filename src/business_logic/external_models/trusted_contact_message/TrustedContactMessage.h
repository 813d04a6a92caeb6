#pragma once

// A message that a vault sends to the other side of a trusted-contact
// relationship, through the personal server, as its compact JSON text
// encrypted under the relationship's secret key. One of five kinds told by
// "T". Keys are secrets in the log text form.

#include "business_logic/external_models/tessaryn_event/EventShapes.h"

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

// A personal shared vault offered to the contact.
TESSARYN_TWO_TEXT_EVENT(SharedVaultMessage, "sharedVault", serverSharedVaultID, sharedVaultSecret, secretField);

// The sender entrusted its data backup to this vault.
TESSARYN_EMPTY_EVENT(DataBackupMessage, "dataBackup");

// The sender withdrew its data backup.
TESSARYN_EMPTY_EVENT(DropDataBackupMessage, "dropDataBackup");

// The sender's latest password backup key.
TESSARYN_SINGLE_FIELD_EVENT(MasterPasswordBackupMessage, "masterPasswordBackup", QString, passwordBackupKey,
                            secretField);

// The sender withdrew its password backup key.
TESSARYN_EMPTY_EVENT(DropMasterPasswordBackupMessage, "dropMasterPasswordBackup");

// In tag order: the order in which the reader tries the tags.
using TrustedContactMessageVariant = std::variant<SharedVaultMessage, DataBackupMessage, DropDataBackupMessage,
                                                  MasterPasswordBackupMessage, DropMasterPasswordBackupMessage>;

template <class M>
concept TrustedContactMessageKind =
    std::is_same_v<std::decay_t<M>, SharedVaultMessage> || std::is_same_v<std::decay_t<M>, DataBackupMessage> ||
    std::is_same_v<std::decay_t<M>, DropDataBackupMessage> ||
    std::is_same_v<std::decay_t<M>, MasterPasswordBackupMessage> ||
    std::is_same_v<std::decay_t<M>, DropMasterPasswordBackupMessage>;

class TrustedContactMessage {
public:
    template <TrustedContactMessageKind M>
    TrustedContactMessage(M message) : m_message(std::move(message)) {}  // NOLINT: implicit by design

    // Strict reader. Raises JsonUnionTypeError (class "TrustedContactMessage")
    // when "T" names no kind, JsonTypeError when a field is missing, null or
    // not a text.
    static TrustedContactMessage fromJson(const Json& object);

    // The reading of a decrypted message text as the receiving side does it:
    // a text that is not JSON, not an object, or not a message this version
    // reads gives nullopt after a report under "TrustedContactMessage.read"
    // (naming the key at fault, never the content). The caller skips such a
    // message like one that does not decrypt; it never stops the others.
    static std::optional<TrustedContactMessage> readDecryptedText(std::string_view text);

    // Fields in declaration order, then "T".
    Json toJson() const;
    // The compact JSON text that is encrypted for the contact.
    std::string toJsonText() const;

    std::string_view tag() const;
    template <TrustedContactMessageKind M>
    const M* getIf() const {
        return std::get_if<M>(&m_message);
    }

    // Calls the handler of this message's kind (one per kind, taking
    // `const Kind&`; a catch-all handler is refused at compile time) and
    // returns what it returns.
    template <class... Handlers>
    decltype(auto) when(Handlers&&... handlers) const {
        struct Visitor : std::decay_t<Handlers>... {
            using std::decay_t<Handlers>::operator()...;
        };
        struct NotAMessage {};
        static_assert(!std::is_invocable_v<Visitor&, const NotAMessage&>,
                      "when() takes one handler per message kind, without a catch-all handler");
        return std::visit(Visitor{std::forward<Handlers>(handlers)...}, m_message);
    }

    bool operator==(const TrustedContactMessage& other) const { return m_message == other.m_message; }
    std::size_t hash() const;

    // "TrustedContactMessage.<tag>(field: value, ...)", keys as "***".
    QString toString() const;

private:
    TrustedContactMessageVariant m_message;
};

template <>
struct std::hash<TrustedContactMessage> {
    std::size_t operator()(const TrustedContactMessage& message) const { return message.hash(); }
};
