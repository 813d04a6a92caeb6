/*
 * Builds log text from values and records. JSON goes through one recursive walk, render(), which
 * writes the brackets and keys and leaves scalars to a function given by the caller: of() prints
 * them, shape() hides them. TextForm collects "name: value" pieces in call order, and str() joins
 * them.
 */
#include "business_logic/services/foundation/TextForm.h"

namespace textform {

// 17 significant digits are enough to tell any two doubles apart, at the price of forms such as
// 0.10000000000000001 for 0.1.
QString of(double value) { return QString::number(value, 'g', 17); }

QString of(const DateTimeValue& date) {
    QString text = date.toIso8601();
    const auto t = text.indexOf(QLatin1Char('T'));
    if (t >= 0) text[t] = QLatin1Char(' ');
    return text;
}

QString of(const QStringList& list) { return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']'); }

namespace {

template <class Leaf>
QString render(const Json& value, const Leaf& leaf) {
    switch (value.type()) {
        case Json::value_t::object: {
            QStringList parts;
            for (auto it = value.begin(); it != value.end(); ++it)
                parts.append(of(std::string_view(it.key())) + QStringLiteral(": ") + render(it.value(), leaf));
            return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
        case Json::value_t::array: {
            QStringList parts;
            for (const auto& v : value) parts.append(render(v, leaf));
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        default:
            return leaf(value);
    }
}

}  // namespace

QString of(const Json& value) {
    return render(value, [](const Json& v) -> QString {
        if (v.is_string()) return of(std::string_view(v.get_ref<const std::string&>()));
        if (v.is_null()) return QStringLiteral("null");
        return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
    });
}

// Keys pass through unmasked, so they must not be secret themselves: {"a":[1,"x"]} gives {a: [***,
// ***]}, and an empty object stays {}.
QString shape(const Json& value) {
    return render(value, [](const Json&) { return redacted(); });
}

}  // namespace textform

TextForm& TextForm::raw(std::string_view name, const QString& formatted) {
    m_fields.append(textform::of(name) + QStringLiteral(": ") + formatted);
    return *this;
}

QString TextForm::str() const {
    return m_name + QLatin1Char('(') + m_fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}
