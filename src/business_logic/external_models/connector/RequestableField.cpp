/*
 * Maps two enums to and from text through constant arrays indexed by the enumerator's value.
 * Reading scans an array for an exact match and casts the position back to the enum; a text
 * without a match throws. Each array must therefore follow the order of its enum.
 */
#include "business_logic/external_models/connector/RequestableField.h"

#include <array>

namespace {

constexpr std::array<const char*, 9> kFieldNames = {"firstname",     "lastname",    "dateOfBirth",
                                                    "title",         "email",       "postalAddress",
                                                    "phoneNumber",   "iban",        "newsletterConsent"};
constexpr std::array<const char*, 5> kStatusNames = {"pending", "denied", "canceled", "done", "error"};
// Runs parallel to kStatusNames. These upper-case texts serve both reading and writing, while the
// lower-case ones appear only in toString.
constexpr std::array<const char*, 5> kStatusWireNames = {"PENDING", "DENIED", "CANCELED", "DONE", "ERROR"};

}  // namespace

ValueNotManagedException::ValueNotManagedException(const QString& value, std::string key)
    : JsonFormatError(std::move(key), ("Value " + value + " not managed").toStdString(), ExactMessage{}),
      m_value(value) {}

QString fieldName(RequestableField field) { return QLatin1String(kFieldNames[static_cast<std::size_t>(field)]); }

// "iban" matches at position 7 and becomes RequestableField::iban; "IBAN" matches nothing and
// throws, carrying the key "type".
RequestableField fieldFromString(const QString& text) {
    for (std::size_t i = 0; i < kFieldNames.size(); ++i)
        if (text == QLatin1String(kFieldNames[i])) return static_cast<RequestableField>(i);
    throw ValueNotManagedException(text, "type");
}

QString deletionStatusName(DeletionStatus status) {
    return QLatin1String(kStatusWireNames[static_cast<std::size_t>(status)]);
}

DeletionStatus deletionStatusFromString(const QString& text) {
    for (std::size_t i = 0; i < kStatusWireNames.size(); ++i)
        if (text == QLatin1String(kStatusWireNames[i])) return static_cast<DeletionStatus>(i);
    throw ValueNotManagedException(text, "status");
}

QString toString(RequestableField field) { return QStringLiteral("RequestableField.") + fieldName(field); }

QString toString(DeletionStatus status) {
    return QStringLiteral("DeletionStatus.") + QLatin1String(kStatusNames[static_cast<std::size_t>(status)]);
}
