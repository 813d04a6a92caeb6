/*
 * Sorts a captured failure by type by rethrowing it and catching it again, since an exception_ptr
 * does not expose its type directly.
 */
#include "business_logic/business_state/exceptions/FailureHandOff.h"

#include "business_logic/business_state/exceptions/TessarynException.h"

void handOffFailure(const std::exception_ptr& failure, const std::function<void(const TessarynException*)>& handOff) {
    if (!failure) {
        handOff(nullptr);
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const TessarynException& typed) {
        handOff(&typed);
    } catch (...) {
        handOff(nullptr);
    }
}

std::exception_ptr tessarynExceptionOrNull(const std::exception_ptr& failure) {
    std::exception_ptr typed;
    handOffFailure(failure, [&](const TessarynException* exception) {
        // Keeps the exception_ptr, which shares ownership of the exception, rather than the
        // borrowed pointer.
        if (exception) typed = failure;
    });
    return typed;
}
