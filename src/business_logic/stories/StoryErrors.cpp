/*
 * Rethrows the failure to learn its type, which an exception_ptr does not show; null must leave
 * first, as it cannot be rethrown.
 */
#include "business_logic/stories/StoryErrors.h"

#include "business_logic/business_state/exceptions/TessarynException.h"

std::exception_ptr tessarynExceptionOrNull(const std::exception_ptr& error) {
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const TessarynException&) {
        return error;
    } catch (...) {
        return nullptr;
    }
}
