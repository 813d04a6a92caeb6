// The reader of the JSON export form, one element of the top array at a time,
// so that memory follows the largest element and not the whole file.

#include "business_logic/services/export/ExportStructure.h"

#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/import/ImportLimits.h"

#include <optional>
#include <string>

namespace {

// UTF-16 code units of UTF-8 bytes.
int64_t utf16Length(const std::string& utf8) {
    int64_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (binary 10xxxxxx) are skipped, so each character counts once at its
        // lead byte. A two-byte character gives 1 unit; a four-byte one, with a lead byte of 0xF0
        // or more, gives 2.
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;  // a pair of surrogates
    }
    return units;
}

void checkTextLength(const std::string& utf8) {
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so a text whose byte count is within
    // the limit passes without being counted.
    if (int64_t(utf8.size()) <= importlimits::kMaxCellCharacters) return;
    if (utf16Length(utf8) > importlimits::kMaxCellCharacters) {
        importlimits::throwLimitPassed(importlimits::kCellCharactersName);
    }
}

// The index serves only to name the element in errors. All fields are read before the kind of row
// is chosen, so a field of the wrong type is an error even where the chosen kind does not keep it.
CSVParseResult rowOfElement(const Json& element, std::size_t index) {
    const std::string what = "[" + std::to_string(index) + "]";
    const Json& object = jsonread::object(element, what);
    const auto text = [&object](std::string_view key) {
        return jsonread::optionalString(object, key).value_or(QString());
    };
    QString name = text("name");
    QString username = text("username");
    QString password = text("password");
    QString note = text("note");
    QString folder = text("folder");
    QStringList urls;
    if (const Json* array = jsonread::optionalArray(object, "urls")) {
        for (const Json& url : *array) urls.append(jsonread::asString(url, "urls"));
    }
    const QString totp = text("totp");
    // The addresses are tested before the empty ones are removed, so "urls": [""] still makes an
    // account, with no addresses. A name alone makes a secure code, and so does a login alone; the
    // login and the one-time key are then dropped.
    if (!urls.isEmpty() || (!name.isEmpty() && !username.isEmpty())) {
        urls.removeAll(QString());
        return CSVParseResultInternetAccount{std::move(folder), std::move(note), std::move(name), std::move(urls),
                                             std::move(username), std::move(password), totp};
    }
    return CSVParseResultSecureCode{std::move(folder), std::move(note), std::move(name), std::move(password)};
}

// The top array's elements are built one by one as JSON trees and read as
// they end; everything else is checked as it comes.
class ElementwiseReader {
public:
    using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

    std::vector<CSVParseResult> rows;

    bool null() { return scalar([](DomParser& p) { return p.null(); }); }
    bool boolean(bool value) { return scalar([value](DomParser& p) { return p.boolean(value); }); }
    bool number_integer(Json::number_integer_t value) {
        return scalar([value](DomParser& p) { return p.number_integer(value); });
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return scalar([value](DomParser& p) { return p.number_unsigned(value); });
    }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        return scalar([value, &text](DomParser& p) { return p.number_float(value, text); });
    }
    bool string(Json::string_t& value) {
        checkTextLength(value);
        return scalar([&value](DomParser& p) { return p.string(value); });
    }
    bool binary(Json::binary_t& value) {
        return scalar([&value](DomParser& p) { return p.binary(value); });
    }
    bool key(Json::string_t& value) {
        checkTextLength(value);
        // Keys come only inside an object, which is at least at depth 2, so an element is under
        // construction here.
        return m_element->key(value);
    }
    bool start_object(std::size_t size) {
        if (m_depth == 0) throw JsonTypeError("<root>", "array", "object");
        return open([size](DomParser& p) { return p.start_object(size); });
    }
    bool end_object() { return close([](DomParser& p) { return p.end_object(); }); }
    bool start_array(std::size_t size) {
        // The top array gets no tree of its own; only the depth records it.
        if (m_depth == 0) {
            m_depth = 1;
            return true;
        }
        return open([size](DomParser& p) { return p.start_array(size); });
    }
    bool end_array() {
        if (m_depth == 1) {
            m_depth = 0;
            return true;
        }
        return close([](DomParser& p) { return p.end_array(); });
    }

private:
    template <class Event>
    bool open(const Event& event) {
        // The top array counts as one level, so at most kMaxJsonDepth containers are open at once.
        if (m_depth >= kMaxJsonDepth) throw JsonFormatError("<root>", "nesting too deep");
        // A container opened at depth 1 is a new element, so its parser must exist before the
        // event is passed on. For [{"urls":["x"]}] the depth goes 1, 2, 3, then back to 1, where
        // close turns the element into a row.
        if (m_depth == 1) begin();
        ++m_depth;
        return event(*m_element);
    }
    template <class Event>
    bool close(const Event& event) {
        // The parser must see the closing event before end() discards it.
        const bool result = event(*m_element);
        --m_depth;
        if (m_depth == 1) end();
        return result;
    }
    template <class Event>
    bool scalar(const Event& event) {
        // A scalar as the whole document is parsed into a throwaway value only to name its type in
        // the error.
        if (m_depth == 0) {
            Json root;
            DomParser parser(root, false);
            event(parser);
            throw JsonTypeError("<root>", "array", jsonTypeName(root));
        }
        if (m_depth > 1) return event(*m_element);
        // A scalar directly in the top array, as in [5], is a whole element: it begins and ends
        // here, and rowOfElement judges it.
        begin();
        const bool result = event(*m_element);
        end();
        return result;
    }
    void begin() {
        // Checked before the element is built, so one element beyond the limit stops the reading
        // as it starts.
        if (int64_t(rows.size()) >= importlimits::kMaxRows) importlimits::throwLimitPassed(importlimits::kRowsName);
        m_value = Json();
        m_element.emplace(m_value, true);
    }
    void end() {
        // The parser refers to m_value, so it goes before the value is read and replaced. Each
        // element yields exactly one row, so rows.size() is this element's index. Clearing m_value
        // afterwards frees its tree before the next element.
        m_element.reset();
        rows.push_back(rowOfElement(m_value, rows.size()));
        m_value = Json();
    }

    // 0 outside the top array, 1 directly inside it, 2 or more inside an element; m_element is set
    // only while an element is being built.
    int m_depth = 0;
    Json m_value;
    std::optional<DomParser> m_element;
};

}  // namespace

std::vector<CSVParseResult> ExportStructure::fromJson(QByteArrayView utf8Text) {
    if (utf8Text.isEmpty()) return {};
    const std::string_view text(utf8Text.data(), std::size_t(utf8Text.size()));
    // The view taken from this object is read during the whole parse, so it must stay alive until
    // then.
    const jsoninput::RepairedJsonText repaired(text);
    const std::string_view input = repaired.view();
    // The wrapper also supplies the parse-error handler that sax_parse requires and
    // ElementwiseReader does not define.
    jsoninput::TypedErrors<ElementwiseReader> reader;
    Json::sax_parse(input.begin(), input.end(), &reader);
    // rows is a member, so without the move the whole vector would be copied.
    return std::move(reader.rows);
}
