#include "business_logic/external_models/trusted_contact_message/TrustedContactMessage.h"

#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/JsonUnionTypeError.h"

#include <array>

namespace {

using Reader = TrustedContactMessage (*)(const Json&);

struct ReaderEntry {
    std::string_view tag;
    Reader read;
};

template <class M>
TrustedContactMessage readKind(const Json& object) {
    return EventCodec<M>::read(object);
}

template <std::size_t... I>
constexpr auto makeReaders(std::index_sequence<I...>) {
    return std::array<ReaderEntry, sizeof...(I)>{
        ReaderEntry{std::variant_alternative_t<I, TrustedContactMessageVariant>::tag,
                    &readKind<std::variant_alternative_t<I, TrustedContactMessageVariant>>}...};
}

constexpr auto kReaders =
    makeReaders(std::make_index_sequence<std::variant_size_v<TrustedContactMessageVariant>>{});

const QString kClassName = QStringLiteral("TrustedContactMessage");

}  // namespace

TrustedContactMessage TrustedContactMessage::fromJson(const Json& object) {
    jsonread::object(object);
    const auto t = object.find("T");
    const Json* tag = t == object.end() ? nullptr : &*t;
    if (tag && tag->is_string()) {
        const std::string& text = tag->get_ref<const std::string&>();
        for (const ReaderEntry& entry : kReaders)
            if (entry.tag == text) return entry.read(object);
    }
    throw JsonUnionTypeError(kClassName.toStdString(), tag);
}

std::optional<TrustedContactMessage> TrustedContactMessage::readDecryptedText(std::string_view text) {
    const QString context = QStringLiteral("TrustedContactMessage.read");
    try {
        return fromJson(parseJson(text));
    } catch (const JsonUnionTypeError&) {
        // Its message quotes the "T" value, which comes from the other side.
        reportException(std::make_exception_ptr(JsonFormatError("T", "invalid union type")), context);
    } catch (const JsonError&) {
        // Type and format errors name the key and the JSON types only.
        reportException(std::current_exception(), context);
    } catch (...) {
        reportException(std::make_exception_ptr(JsonFormatError("<root>", "unreadable message")), context);
    }
    return std::nullopt;
}

Json TrustedContactMessage::toJson() const {
    return std::visit([](const auto& m) { return EventCodec<std::decay_t<decltype(m)>>::write(m); }, m_message);
}

std::string TrustedContactMessage::toJsonText() const { return compactJson(toJson()); }

std::string_view TrustedContactMessage::tag() const {
    return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::tag; }, m_message);
}

std::size_t TrustedContactMessage::hash() const {
    return std::visit(
        [this](const auto& m) { return EventCodec<std::decay_t<decltype(m)>>::hash(m, 0x3c5 + m_message.index()); },
        m_message);
}

QString TrustedContactMessage::toString() const {
    return std::visit(
        [](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            return EventCodec<M>::text(m, kClassName + QLatin1Char('.') + textform::of(M::tag));
        },
        m_message);
}
