#include "business_logic/services/foundation/LargeJsonText.h"

#include "business_logic/services/foundation/JsonOnDemand.h"

namespace {

// Whether the root is an object: its first byte after an optional byte-order
// mark and blanks is an opening brace.
bool largeJsonTextIsObject(std::string_view text) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) text.remove_prefix(byteOrderMark.size());
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        return c == '{';
    }
    return false;
}

}  // namespace

Json parseLargeJsonText(std::string_view text) {
    if (!largeJsonTextIsObject(text)) return parseJson(text);
    JsonOnDemand reader(text);
    JsonOnDemand::Object root = reader.rootObject();
    Json tree = reader.buildObject(root, 1);
    reader.finish();
    return tree;
}
