/*
 * Splits the query while it is still encoded and decodes the pieces afterwards, so an escaped
 * "%26" or "%3D" stays inside its name or value.
 */
#include "business_logic/services/FormQuery.h"

#include "business_logic/services/foundation/JsonInput.h"

QString formDecodeComponent(QByteArray raw) {
    // This must precede the percent decoding: "a+b%2Bc" gives "a b+c", whereas the other order
    // would blank the escaped plus too.
    raw.replace('+', ' ');
    // Keeps a leading byte-order mark, as every other text read here does.
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw);
    return jsoninput::decodeUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QList<std::pair<QString, QString>> formQueryItems(const QUrl& url) {
    QList<std::pair<QString, QString>> items;
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty()) continue;
        const auto eq = pair.indexOf('=');
        items.append({formDecodeComponent(eq < 0 ? pair : pair.left(eq)),
                      eq < 0 ? QString() : formDecodeComponent(pair.mid(eq + 1))});
    }
    return items;
}

std::optional<QString> formQueryValue(const QUrl& url, QStringView name) {
    std::optional<QString> value;
    // Runs to the end so that later duplicates win: "a=1&a=2" gives "2".
    for (const auto& [key, v] : formQueryItems(url))
        if (key == name) value = v;
    return value;
}
