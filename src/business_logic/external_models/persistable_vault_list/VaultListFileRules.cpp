#include "business_logic/external_models/persistable_vault_list/VaultListFileRules.h"

#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <algorithm>
#include <limits>

namespace {

// What the parser does with a failure that is not malformed JSON (a number
// beyond the range of a double).
enum class OtherFailures {
    raised,   // the typed error: for the whole text, only malformed JSON is damage
    stopped,  // like malformed JSON: the text read so far is not one this reader can hold
};

// Parses without building anything; records where the parser stopped.
struct CheckingSax : nlohmann::json_sax<Json> {
    explicit CheckingSax(OtherFailures others) : others(others) {}
    OtherFailures others;
    std::size_t errorByte = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
        if (others == OtherFailures::raised && dynamic_cast<const nlohmann::detail::parse_error*>(&error) == nullptr)
            jsoninput::throwParserFailure(error, position);
        errorByte = position;
        return false;
    }
};

// 0 when the text is a complete JSON text, else the parser's error position
// (the count of bytes read when it gave up).
std::size_t syntaxErrorByte(std::string_view text, OtherFailures others = OtherFailures::raised) {
    CheckingSax sax(others);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax);
    if (ok) return 0;
    return std::max<std::size_t>(sax.errorByte, 1);
}

qsizetype characterCount(std::string_view text) { return jsoninput::decodeUtf8(text).size(); }

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// For a text whose first value is an object, an array or a string: the end of
// that value (one past its closing character), or npos when it never closes.
// Exact on valid JSON, which is all that matters: only a valid prefix can parse.
std::size_t endOfFirstValue(std::string_view text, std::size_t start) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') {
                inString = false;
                if (depth == 0) return i + 1;
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '{': case '[': ++depth; break;
            case '}': case ']':
                if (--depth == 0) return i + 1;
                if (depth < 0) return std::string_view::npos;
                break;
            default: break;
        }
    }
    return std::string_view::npos;
}

}  // namespace

namespace VaultListFileRules {

std::string toText(const PersistableVaultList& list) { return compactJson(list.toMap()); }

PersistableVaultList withSafeNextIndex(const PersistableVaultList& list, const std::vector<int64_t>& indexesWithFiles) {
    int64_t next = list.nextVaultIndex;
    auto above = [&next](int64_t index) {
        if (index >= next) next = index == std::numeric_limits<int64_t>::max() ? index : index + 1;
    };
    for (const auto& d : list.persoVaultList) above(d.index);
    for (const auto& d : list.proVaultList) above(d.index());
    for (int64_t index : indexesWithFiles) above(index);
    return next == list.nextVaultIndex ? list : list.copyWith(next);
}

std::optional<std::size_t> longestParsablePrefix(std::string_view text) {
    // The parser takes a NUL byte for the end of the input; no text holding one
    // is JSON, so only what comes before it can be.
    text = text.substr(0, text.find('\0'));
    std::size_t start = 0;
    while (start < text.size() && isJsonSpace(text[start])) ++start;
    if (start < text.size() && (text[start] == '{' || text[start] == '[' || text[start] == '"')) {
        // Any prefix that parses is this first value followed by blanks only.
        std::size_t end = endOfFirstValue(text, start);
        if (end == std::string_view::npos) return std::nullopt;
        while (end < text.size() && isJsonSpace(text[end])) ++end;
        const std::string_view prefix = text.substr(0, end);
        if (characterCount(prefix) <= 2 || syntaxErrorByte(prefix, OtherFailures::stopped) != 0) return std::nullopt;
        return end;
    }
    // Other texts: drop one character at a time, skipping at once every length
    // that still holds the byte at which the parser gave up.
    std::size_t length = text.size();
    while (characterCount(text.substr(0, length)) > 2) {
        const std::size_t errorByte = syntaxErrorByte(text.substr(0, length), OtherFailures::stopped);
        if (errorByte == 0) return length;
        length = std::min(length - 1, errorByte - 1);
    }
    return std::nullopt;
}

VaultListReadOutcome readMissingFile(const std::vector<int64_t>& indexesWithFiles) {
    VaultListReadOutcome outcome;
    outcome.list = withSafeNextIndex(PersistableVaultList::empty(), indexesWithFiles);
    outcome.mustPersist = true;
    return outcome;
}

VaultListReadOutcome readText(std::string_view original, const std::vector<int64_t>& indexesWithFiles) {
    VaultListReadOutcome outcome;
    // An unpaired surrogate escape in a name is not damage: it reads as U+FFFD.
    const std::optional<std::string> readable = jsoninput::withLoneSurrogatesReplaced(original);
    const std::string_view text = readable ? std::string_view(*readable) : original;
    std::string_view usable = text;
    bool empty = characterCount(text) <= 2;
    if (!empty) {
        const std::size_t nul = text.find('\0');
        const std::size_t errorByte = nul != std::string_view::npos ? nul + 1 : syntaxErrorByte(text);
        if (errorByte != 0) {
            outcome.damagedOriginal = std::string(original);
            outcome.logLine = QString::fromLatin1(kLogPrefix) +
                              QStringLiteral("%1 characters, malformed JSON at byte %2")
                                  .arg(characterCount(text))
                                  .arg(static_cast<qulonglong>(errorByte));
            const auto prefix = longestParsablePrefix(text);
            if (prefix) usable = text.substr(0, *prefix);
            else empty = true;
        }
    }
    const PersistableVaultList stored =
        empty ? PersistableVaultList::empty() : PersistableVaultList::fromJson(parseJson(usable));
    outcome.list = withSafeNextIndex(stored, indexesWithFiles);
    outcome.mustPersist = outcome.damagedOriginal.has_value() || outcome.list.nextVaultIndex != stored.nextVaultIndex;
    return outcome;
}

}  // namespace VaultListFileRules
