/*
 * Carries a broadcast message from the server's JSON to the form the application uses. fromJson
 * first fills DTOs that keep dates as text and absent values as unset; the fromDTO functions then
 * parse the dates and replace absent texts and flags by defaults. A malformed date therefore
 * passes the JSON step and fails only in the conversion. The hashes at the end cover the same
 * fields as the defaulted equality of their types.
 */
#include "business_logic/external_models/emergency_message/EmergencyMessage.h"

#include "business_logic/external_models/value_hash/ValueHash.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

namespace {

// An empty text is written as "" and only an unset one as null, so the two stay distinct in the
// output.
Json textOrNull(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }
Json boolOrNull(const std::optional<bool>& v) { return v ? Json(*v) : Json(nullptr); }

// Unset gives nullopt, but a text that is present and unreadable throws instead of passing for an
// absent date. The key serves only to name the field in the error.
std::optional<DateTimeValue> parseOptionalDate(const std::optional<QString>& text, const char* key) {
    if (!text) return std::nullopt;
    auto date = DateTimeValue::fromIso8601(*text);
    if (!date) throw JsonFormatError(key, "invalid date");
    return date;
}

}  // namespace

Json EmergencyMessageDto::toJson() const {
    Json j = Json::object();
    j["publishDate"] = textOrNull(publishDate);
    j["maxDate"] = textOrNull(maxDate);
    j["minVersion"] = textOrNull(minVersion);
    j["maxVersion"] = textOrNull(maxVersion);
    j["hideAndroid"] = boolOrNull(hideAndroid);
    j["hideWindows"] = boolOrNull(hideWindows);
    j["hideIOS"] = boolOrNull(hideIOS);
    j["hideMacOS"] = boolOrNull(hideMacOS);
    j["hideLinux"] = boolOrNull(hideLinux);
    j["link"] = textOrNull(link);
    j["fr"] = textOrNull(fr);
    j["en"] = textOrNull(en);
    return j;
}

EmergencyMessageDto EmergencyMessageDto::fromJson(const Json& object) {
    using namespace jsonread;
    const Json& o = jsonread::object(object);
    EmergencyMessageDto d;
    d.publishDate = optionalString(o, "publishDate");
    d.maxDate = optionalString(o, "maxDate");
    d.minVersion = optionalString(o, "minVersion");
    d.maxVersion = optionalString(o, "maxVersion");
    d.hideAndroid = optionalBool(o, "hideAndroid");
    d.hideWindows = optionalBool(o, "hideWindows");
    d.hideIOS = optionalBool(o, "hideIOS");
    d.hideMacOS = optionalBool(o, "hideMacOS");
    d.hideLinux = optionalBool(o, "hideLinux");
    d.link = optionalString(o, "link");
    d.fr = optionalString(o, "fr");
    d.en = optionalString(o, "en");
    return d;
}

QString EmergencyMessageDto::toString() const {
    return TextForm(QStringLiteral("EmergencyMessageDto"))
        .field("publishDate", publishDate)
        .field("maxDate", maxDate)
        .field("minVersion", minVersion)
        .field("maxVersion", maxVersion)
        .field("hideAndroid", hideAndroid)
        .field("hideWindows", hideWindows)
        .field("hideIOS", hideIOS)
        .field("hideMacOS", hideMacOS)
        .field("hideLinux", hideLinux)
        .field("link", link)
        .field("fr", fr)
        .field("en", en)
        .str();
}

EmergencyMessageResponseDto EmergencyMessageResponseDto::fromJson(const Json& object) {
    const Json& o = jsonread::object(object);
    EmergencyMessageResponseDto r;
    // No message leaves emergencyMessageDto unset and is not an error. The JSON key differs from
    // the field name, so renaming one must not drag the other along.
    if (const Json* message = jsonread::member(o, "emergencyMessage"))
        r.emergencyMessageDto = EmergencyMessageDto::fromJson(jsonread::object(*message, "emergencyMessage"));
    // The key has no "In", unlike the field. The value must be a JSON integer and is then widened
    // to double, which is exact up to 2^53.
    r.emergencyMessageCheckFrequencyInMinutes =
        static_cast<double>(jsonread::requiredStrictInt(o, "emergencyMessageCheckFrequencyMinutes"));
    return r;
}

QString EmergencyMessageResponseDto::toString() const {
    // The nested message is already a finished text form, so it goes in through raw; an unset one
    // is shown as null.
    return TextForm(QStringLiteral("EmergencyMessageResponseDto"))
        .raw("emergencyMessageDto", emergencyMessageDto ? emergencyMessageDto->toString() : QStringLiteral("null"))
        .field("emergencyMessageCheckFrequencyInMinutes", emergencyMessageCheckFrequencyInMinutes)
        .str();
}

// Absence is lost here for texts and flags: an unset "fr" and an empty one both become "", and an
// unset hide flag becomes false. Versions and link stay optional.
EmergencyMessage EmergencyMessage::fromDTO(const EmergencyMessageDto& dto) {
    EmergencyMessage m;
    m.publishDate = parseOptionalDate(dto.publishDate, "publishDate");
    m.maxDate = parseOptionalDate(dto.maxDate, "maxDate");
    m.minVersion = dto.minVersion;
    m.maxVersion = dto.maxVersion;
    m.link = dto.link;
    // Both languages are always entered, in this order. Equality and hash depend on the order, so
    // swapping the pairs would change both.
    m.texts = {{QStringLiteral("fr"), dto.fr.value_or(QString())}, {QStringLiteral("en"), dto.en.value_or(QString())}};
    m.hideAndroid = dto.hideAndroid.value_or(false);
    m.hideIOS = dto.hideIOS.value_or(false);
    m.hideMacOS = dto.hideMacOS.value_or(false);
    m.hideWindows = dto.hideWindows.value_or(false);
    m.hideLinux = dto.hideLinux.value_or(false);
    return m;
}

// Every field compared by operator== is mixed in, in a fixed order. A field added to the struct
// joins the equality by itself but has to be added here by hand.
std::size_t std::hash<EmergencyMessage>::operator()(const EmergencyMessage& m) const {
    std::size_t seed = 0xe3e5;
    hashMix(seed, hashOf(m.publishDate));
    hashMix(seed, hashOf(m.maxDate));
    hashMix(seed, hashOf(m.minVersion));
    hashMix(seed, hashOf(m.maxVersion));
    hashMix(seed, hashOf(m.link));
    for (const auto& [key, text] : m.texts) {
        hashMix(seed, hashOf(key));
        hashMix(seed, hashOf(text));
    }
    // Each flag has its own bit, so different combinations give different numbers from 0 to 31:
    // hideAndroid with hideMacOS gives 1 | 4 = 5.
    std::size_t flags = (m.hideAndroid ? 1u : 0u) | (m.hideIOS ? 2u : 0u) | (m.hideMacOS ? 4u : 0u) |
                        (m.hideWindows ? 8u : 0u) | (m.hideLinux ? 16u : 0u);
    hashMix(seed, flags);
    return seed;
}

EmergencyMessageWithCheckInterval EmergencyMessageWithCheckInterval::fromDTO(const EmergencyMessageResponseDto& r) {
    EmergencyMessageWithCheckInterval w;
    // Without a message the interval is still passed on, so the caller knows when to ask again. A
    // date refused in the message throws out of here, and the interval is then not delivered
    // either.
    if (r.emergencyMessageDto) w.message = EmergencyMessage::fromDTO(*r.emergencyMessageDto);
    w.checkIntervalInMinutes = r.emergencyMessageCheckFrequencyInMinutes;
    return w;
}

std::size_t std::hash<EmergencyMessageDto>::operator()(const EmergencyMessageDto& d) const {
    std::size_t seed = 0xd70;
    // Looping over pointers avoids copying the optionals. Texts and flags need separate loops
    // because a braced list must hold a single type.
    for (const auto* text : {&d.publishDate, &d.maxDate, &d.minVersion, &d.maxVersion, &d.link, &d.fr, &d.en})
        hashMix(seed, hashOf(*text));
    for (const auto* flag : {&d.hideAndroid, &d.hideWindows, &d.hideIOS, &d.hideMacOS, &d.hideLinux})
        hashMix(seed, hashOf(*flag));
    return seed;
}

std::size_t std::hash<EmergencyMessageResponseDto>::operator()(const EmergencyMessageResponseDto& r) const {
    std::size_t seed = 0xd71;
    hashMix(seed, hashOf(r.emergencyMessageDto));
    hashMix(seed, hashOf(r.emergencyMessageCheckFrequencyInMinutes));
    return seed;
}
