/*
 * Keeps a write-once flag in a function-local static, with a claimed mark beside it so that a read
 * before the answer has arrived and a second attempt to set it both throw.
 */
#include "business_logic/business_state/app_indicators/PlatformFlags.h"

#include "business_logic/services/foundation/LateInitializationError.h"

#include <optional>

namespace {

const char* const kIsIOS16OrLessName = "isIOS16OrLess";

struct IsIOS16OrLessField {
    bool claimed = false;  // a call has started: the field is being or has been set
    std::optional<bool> value;
};

IsIOS16OrLessField& isIOS16OrLessField() {
    static IsIOS16OrLessField field;
    return field;
}

}  // namespace

QCoro::Task<> checkIOS16OrLess(PlatformFlagQuery query) {
    IsIOS16OrLessField& field = isIOS16OrLessField();
    if (field.claimed) throw LateInitializationError::alreadyInitialized(kIsIOS16OrLessName);
    // Marked before the co_await suspends: a second call made while the first still waits for its
    // query is refused instead of asking again. Until the answer is stored, isIOS16OrLess() still
    // throws, since it looks at value and not at this mark.
    field.claimed = true;
    try {
        const bool answer = co_await query();
        field.value = answer;
    } catch (...) {
        field.claimed = false;  // not set: a later call may try again
        throw;
    }
}

bool isIOS16OrLess() {
    const IsIOS16OrLessField& field = isIOS16OrLessField();
    if (!field.value) throw LateInitializationError::notInitialized(kIsIOS16OrLessName);
    return *field.value;
}

QCoro::Task<> fetchIsChromeOS(PlatformFlagQuery query) {
    const bool ignored = co_await query();
    Q_UNUSED(ignored);
}
