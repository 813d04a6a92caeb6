/*
 * Parses the text through SAX callbacks and a small state machine, so that only one value of the
 * root or of the log stands as a working tree at a time. m_where tells whose key or value comes
 * next. When a value begins, beginValue makes a DOM parser for it, and the callbacks feed that
 * parser until the value is complete. finishValue then passes the tree on, to the root's other
 * members or to the log, and the state machine takes over again.
 */
#include "business_logic/services/helpers/EventLogStreamReader.h"

#include "business_logic/services/foundation/JsonInput.h"

#include <memory>
#include <string>

namespace {

class Handler {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    EventLogStreamResult result;

    bool null() { return scalar("null", [](auto& dom) { return dom.null(); }); }
    bool boolean(bool v) { return scalar("boolean", [v](auto& dom) { return dom.boolean(v); }); }
    bool number_integer(number_integer_t v) { return scalar("integer", [v](auto& dom) { return dom.number_integer(v); }); }
    bool number_unsigned(number_unsigned_t v) {
        return scalar("integer", [v](auto& dom) { return dom.number_unsigned(v); });
    }
    bool number_float(number_float_t v, const string_t& s) {
        return scalar("number", [v, &s](auto& dom) { return dom.number_float(v, s); });
    }
    bool string(string_t& v) { return scalar("string", [&v](auto& dom) { return dom.string(v); }); }
    bool binary(binary_t& v) { return scalar("binary", [&v](auto& dom) { return dom.binary(v); }); }

    bool start_object(std::size_t length) {
        enter();
        // While m_dom is set, everything met lies inside the value being built, so m_where is left
        // alone until that value ends.
        if (m_dom) return nestedOpen([length](auto& dom) { return dom.start_object(length); });
        switch (m_where) {
            case Where::Start: m_where = Where::Root; return true;
            case Where::RootValue:
                if (m_rootKey == "eventList") {
                    result.eventList.emplace();
                    // Of repeated "eventList" members the last one counts. An object drops what an
                    // earlier array or scalar left in rest, and emplace discards the log of an
                    // earlier object.
                    result.rest.erase("eventList");
                    m_where = Where::Log;
                    return true;
                }
                break;
            case Where::LogValue: break;
            case Where::Root:
            case Where::Log: return true;  // not reached: keys come first
        }
        return beginValue([length](auto& dom) { return dom.start_object(length); });
    }

    bool start_array(std::size_t length) {
        enter();
        if (m_dom) return nestedOpen([length](auto& dom) { return dom.start_array(length); });
        if (m_where == Where::Start) throw JsonTypeError("<root>", "object", "array");
        return beginValue([length](auto& dom) { return dom.start_array(length); });
    }

    bool key(string_t& k) {
        if (m_dom) return m_dom->key(k);
        // Keys inside a value went to the DOM parser above, so this one belongs to the root or to
        // the log.
        if (m_where == Where::Root) {
            m_rootKey = k;
            m_where = Where::RootValue;
        } else {
            m_memberName = k;
            m_where = Where::LogValue;
        }
        return true;
    }

    bool end_object() {
        --m_depth;
        // With no value under construction, the brace closes the log or the root, neither of which
        // was ever given to a DOM parser.
        if (m_dom) return nestedClose([](auto& dom) { return dom.end_object(); });
        if (m_where == Where::Log) m_where = Where::Root;  // end of the log
        return true;                                        // or of the root
    }

    bool end_array() {
        --m_depth;
        // An array at the root is refused and any other is built by a DOM parser, so m_dom is set
        // here.
        return nestedClose([](auto& dom) { return dom.end_array(); });
    }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& error) {
        // The parser's message quotes the text: give the position only.
        jsoninput::throwParserFailure(error, position);
    }

private:
    enum class Where { Start, Root, RootValue, Log, LogValue };
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

    void enter() {
        // The root counts as 1 and the log as 2, although neither is built as a tree, so the limit
        // applies to the nesting in the text. Each end callback takes its level off again.
        if (++m_depth > kMaxJsonDepth) throw JsonFormatError("<root>", "nesting too deep");
    }

    template <class F>
    bool scalar(std::string_view type, F&& feed) {
        if (m_dom) return feed(*m_dom);
        if (m_where == Where::Start) throw JsonTypeError("<root>", "object", type);
        return beginValue(std::forward<F>(feed));
    }

    // A value of the root or of the log starts: build it on its own.
    template <class F>
    bool beginValue(F&& feed) {
        m_value = std::make_unique<Json>();
        m_dom = std::make_unique<Dom>(*m_value);
        m_open = 0;
        if (!feed(*m_dom)) return false;
        // An object or array has only been opened at this point, and its end callback will finish
        // it. A scalar is already complete and gets no end callback, so it is finished at once.
        if (m_value->is_structured()) {
            m_open = 1;
            return true;
        }
        finishValue();
        return true;
    }

    template <class F>
    bool nestedOpen(F&& feed) {
        ++m_open;
        return feed(*m_dom);
    }

    template <class F>
    bool nestedClose(F&& feed) {
        if (!feed(*m_dom)) return false;
        // m_open counts the containers still open within the value. For [1,[2]] it goes 1, 2, 1,
        // 0, and only the last bracket finishes the value.
        if (--m_open == 0) finishValue();
        return true;
    }

    void finishValue() {
        Json value = std::move(*m_value);
        // The DOM parser refers to *m_value, so it is destroyed first. Clearing it also sends the
        // next callbacks back to the state machine.
        m_dom.reset();
        m_value.reset();
        if (m_where == Where::LogValue) {
            readMember(value);
            m_where = Where::Log;
        } else {
            // An "eventList" that is an object never gets here, since start_object takes it as the
            // log. This one is of another kind, so it replaces any log read before it.
            if (m_rootKey == "eventList") result.eventList.reset();
            result.rest[m_rootKey] = std::move(value);
            m_where = Where::Root;
        }
    }

    void readMember(const Json& value) { EventListSerializer::readMember(*result.eventList, m_memberName, value); }

    Where m_where = Where::Start;
    int m_depth = 0;
    std::string m_rootKey;
    std::string m_memberName;
    std::unique_ptr<Json> m_value;
    std::unique_ptr<Dom> m_dom;
    int m_open = 0;
};

}  // namespace

EventLogStreamResult EventLogStreamReader::read(std::string_view text) {
    Handler handler;
    const std::optional<std::string> repaired = jsoninput::withLoneSurrogatesReplaced(text);
    // The view points into repaired when something was replaced, so that string must live until
    // parsing ends. Otherwise the caller's text is parsed without a copy.
    const std::string_view input = repaired ? std::string_view(*repaired) : text;
    // The returned flag is not needed: the callbacks return true or throw, and parse_error leaves
    // by an exception.
    Json::sax_parse(input.begin(), input.end(), &handler);
    // A member of a local object is not moved on return by itself. Without std::move, the tree in
    // rest would be copied in depth.
    return std::move(handler.result);
}
