/*
 * Parses large texts by choosing a reader from the first significant byte: an object root goes to
 * the On-Demand reader, other roots to parseJson. A decoded text is first encoded into a padded
 * UTF-8 buffer, which the reader then uses in place.
 */
#include "business_logic/services/foundation/LargeJsonText.h"

#include "business_logic/services/foundation/JsonOnDemand.h"

#include <QStringEncoder>

namespace {

Json largeJsonObjectTree(JsonOnDemand& reader) {
    JsonOnDemand::Object root = reader.rootObject();
    Json tree = reader.buildObject(root, 1);
    // Has to follow the build; the tree is returned only when neither step throws.
    reader.finish();
    return tree;
}

}  // namespace

bool largeJsonTextIsObject(std::string_view text) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) text.remove_prefix(byteOrderMark.size());
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        return c == '{';
    }
    // Empty or blank text is no object, so parseJson receives it and raises the error.
    return false;
}

QByteArray largeJsonUtf8(QStringView text) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // Room for the longest form; only the bytes written are ever touched.
    QByteArray utf8(encoder.requiredSpace(text.size()) + static_cast<qsizetype>(JsonOnDemand::kPadding),
                    Qt::Uninitialized);
    const char* const end = encoder.appendToBuffer(utf8.data(), text);
    utf8.resize(end - utf8.constData());  // keeps the buffer, and so the padding after the text
    return utf8;
}

Json parseLargeJsonText(std::string_view text) {
    if (!largeJsonTextIsObject(text)) return parseJson(text);
    JsonOnDemand reader(text);
    return largeJsonObjectTree(reader);
}

Json parseLargeJsonText(QStringView text) {
    // utf8 owns the bytes that both the view and the reader use, so it has to outlive them.
    const QByteArray utf8 = largeJsonUtf8(text);
    const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (!largeJsonTextIsObject(bytes)) return parseJson(bytes);
    JsonOnDemand reader(bytes, JsonOnDemand::InPlace{});
    return largeJsonObjectTree(reader);
}
