#include "business_logic/external_models/tessaryn_event/TaggedUnion.h"

#include "business_logic/services/foundation/ErrorReporter.h"

namespace taggedunion {

void reportUnreadable(std::exception_ptr error, const QString& context, std::string_view what) {
    try {
        std::rethrow_exception(error);
    } catch (const JsonUnionTypeError&) {
        // Its message quotes the "T" value, which comes from outside.
        reportException(std::make_exception_ptr(JsonFormatError("T", "invalid union type")), context);
    } catch (const JsonError&) {
        // Type and format errors name the key and the JSON types only.
        reportException(std::current_exception(), context);
    } catch (...) {
        reportException(std::make_exception_ptr(JsonFormatError("<root>", "unreadable " + std::string(what))),
                        context);
    }
}

}  // namespace taggedunion
