/*
 * Reads and writes the message variant by delegating to the shared tagged-union helpers, which
 * work from the list of kinds in TrustedContactMessageVariant. Errors reach the caller from
 * fromJson, whereas readDecryptedText absorbs them.
 */
#include "business_logic/external_models/trusted_contact_message/TrustedContactMessage.h"

#include "business_logic/external_models/tessaryn_event/TaggedUnion.h"

namespace {

const QString kClassName = QStringLiteral("TrustedContactMessage");

}  // namespace

TrustedContactMessage TrustedContactMessage::fromJson(const Json& object) {
    return taggedunion::readByTag<TrustedContactMessage, TrustedContactMessageVariant>(object,
                                                                                        "TrustedContactMessage");
}

std::optional<TrustedContactMessage> TrustedContactMessage::readDecryptedText(std::string_view text) {
    try {
        // Parsing and reading share one try block, so bad JSON, an unknown tag and a bad field all
        // end in the same report and nullopt.
        return fromJson(parseJson(text));
    } catch (...) {
        taggedunion::reportUnreadable(std::current_exception(), QStringLiteral("TrustedContactMessage.read"),
                                      "message");
    }
    return std::nullopt;
}

Json TrustedContactMessage::toJson() const { return taggedunion::write(m_message); }

// Text produced here is what readDecryptedText parses on the other side.
std::string TrustedContactMessage::toJsonText() const { return compactJson(toJson()); }

std::string_view TrustedContactMessage::tag() const { return taggedunion::tagOf(m_message); }

// The constant is a fixed starting value; equality does not depend on it.
std::size_t TrustedContactMessage::hash() const { return taggedunion::hash(m_message, 0x3c5); }

QString TrustedContactMessage::toString() const { return taggedunion::text(m_message, kClassName); }
