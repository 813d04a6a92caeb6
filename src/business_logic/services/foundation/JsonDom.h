#pragma once

// One large JSON text (a vault content) parsed whole by simdjson's document
// parser, whose passes run with the best instructions of the machine, so that
// its readers build records and events from the parsed values. Only texts that
// parse are read this way: a reader hands any other text (malformed, nesting
// too deep, numbers beyond 64 bits or a double, unpaired surrogate escapes,
// anything it does not expect) to the On-Demand walk (JsonOnDemand.h), which
// gives the exact result or error of parseJson's rules.
//
// The parser keeps decoded copies of the text's strings, secrets included:
// they are wiped when this object goes.
//
// Only the readers' sources include this header (simdjson is large).

#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonOnDemand.h"  // simdjson, as every reader includes it
#include "business_logic/services/foundation/ShortTextTable.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

class JsonDom {
public:
    using Element = simdjson::dom::element;
    using Object = simdjson::dom::object;
    using Array = simdjson::dom::array;

    // Bytes the parser may read past the end of the text.
    static constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING;

    // Parses the text (after any byte-order mark: JsonOnDemand::input() gives
    // it so) where it is when the kPadding bytes after it are readable
    // (padded), else a copy of it (wiped when this object goes).
    JsonDom(std::string_view text, bool padded);
    // A second reader of the document `parsed` holds (for another thread: the
    // document is only read), with a sharing table of its own. It must not
    // outlive `parsed`, and it wipes nothing.
    struct ReaderOf {};
    JsonDom(const JsonDom& parsed, ReaderOf);
    ~JsonDom();
    JsonDom(const JsonDom&) = delete;
    JsonDom& operator=(const JsonDom&) = delete;

    // Whether the text parsed (nesting at most kMaxJsonDepth deep); nothing
    // else may be used when it did not.
    bool parsed() const { return m_parsed; }
    Element root() const { return m_root; }

    // The object or array of a value known to be one (an empty one otherwise).
    static Object objectOf(Element value) {
        Object object;
        if (value.get_object().get(object) != simdjson::SUCCESS) return {};
        return object;
    }
    static Array arrayOf(Element value) {
        Array array;
        if (value.get_array().get(array) != simdjson::SUCCESS) return {};
        return array;
    }

    // Texts of string values (decoded UTF-8 bytes, as the parser gives them).
    static QString text(std::string_view utf8) { return ShortTextTable::decode(utf8); }
    // As text(), except that short values read before through this object may
    // come back as the same shared text. Not for secrets.
    QString sharedText(std::string_view utf8);

    // A value as a JSON tree, as parseJson builds it (a name given twice keeps
    // its first place and its last value; integers as nlohmann holds them).
    static Json build(Element value);

    // The thread's parser when no other reader of this thread holds it (see
    // JsonDom.cpp), else one of the reader's own.
    class ParserLease {
    public:
        ParserLease();
        ~ParserLease();
        ParserLease(const ParserLease&) = delete;
        ParserLease& operator=(const ParserLease&) = delete;
        simdjson::dom::parser& parser() { return *m_parser; }
        // A buffer of at least `size` bytes and the padding after them.
        char* scratch(std::size_t size);

        struct Scratch {
            std::unique_ptr<char[]> bytes;
            std::size_t size = 0;
        };

    private:
        std::unique_ptr<simdjson::dom::parser> m_own;
        Scratch m_ownScratch;
        simdjson::dom::parser* m_parser = nullptr;
        Scratch* m_scratch = nullptr;
    };

private:
    void wipe();

    ParserLease m_lease;
    ShortTextTable m_sharedTexts;
    std::size_t m_length = 0;
    char* m_copy = nullptr;  // the scratch copy of the text, when not read in place
    bool m_parsed = false;
    Element m_root;
};
