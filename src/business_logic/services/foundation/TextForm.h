#pragma once

// Text forms of records for logs: "ClassOrTag(field: value, field2: value2)".
// Values: texts as they are, absent values as null, lists as [a, b], JSON
// objects as {key: value}, dates as "2024-03-05 14:07:09.123" (microseconds
// only when not zero, "Z" for UTC). Secret fields (passwords, keys, codes, card
// numbers, CVV, one-time-password secrets, notes, partner account data...) are
// written as "***", or null when absent, so that a text form may go to the log.
//
//     TextForm("TessarynEvent.editInternetAccountPassword")
//         .field("elId", elId).secret("pwd", pwd).field("date", date).str()

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <string_view>
#include <vector>

namespace textform {

// What a secret value shows as.
inline QString redacted() { return QStringLiteral("***"); }

inline QString of(const QString& text) { return text; }
inline QString of(const char* text) { return QString::fromUtf8(text); }
inline QString of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString of(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
template <std::integral T>
    requires(!std::same_as<T, bool>)
QString of(T value) {
    return QString::number(value);
}
QString of(double value);
// "2024-03-05 14:07:09.123456Z": the ISO-8601 form with a blank in place of "T".
QString of(const DateTimeValue& date);
// Texts unquoted, {key: value} and [a, b].
QString of(const Json& value);
QString of(const QStringList& list);

template <class T>
QString of(const std::optional<T>& value) {
    return value ? of(*value) : QStringLiteral("null");
}
template <class T>
QString of(const std::vector<T>& list) {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(list.size()));
    for (const auto& v : list) parts.append(of(v));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The shape of a JSON value with every scalar replaced by "***": object keys
// stay visible ({elId: ***, T: ***}), arrays show one entry per element.
// For opaque payloads whose content may hold secrets.
QString shape(const Json& value);

}  // namespace textform

class TextForm {
public:
    explicit TextForm(QString name) : m_name(std::move(name)) {}

    // A field shown with its value's text form.
    template <class T>
    TextForm& field(std::string_view name, const T& value) {
        return raw(name, textform::of(value));
    }
    // A field whose value is already a text form (a nested record's, an enumeration's).
    TextForm& raw(std::string_view name, const QString& formatted);
    // A secret field: "***", whatever the value.
    TextForm& secret(std::string_view name) { return raw(name, textform::redacted()); }
    // A secret field that may be absent: "***" when present, null when absent.
    template <class T>
    TextForm& secret(std::string_view name, const std::optional<T>& value) {
        return raw(name, value ? textform::redacted() : QStringLiteral("null"));
    }
    template <class T>
    TextForm& secret(std::string_view name, const T&) {
        return secret(name);
    }

    QString str() const;

private:
    QString m_name;
    QStringList m_fields;
};
