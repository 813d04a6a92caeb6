/*
 * Chooses one callback by the failure's type; a typed failure without onError is dropped, not
 * passed on to onUnexpectedError.
 */
#include "business_logic/stories/StoryFailures.h"

#include "business_logic/business_state/exceptions/TessarynException.h"

void tellStoryFailure(const std::exception_ptr& failure, const std::function<void(std::exception_ptr)>& onError,
                      const std::function<void()>& onUnexpectedError) {
    if (const std::exception_ptr typed = tessarynExceptionOrNull(failure)) {
        if (onError) onError(typed);
    } else if (onUnexpectedError) {
        onUnexpectedError();
    }
}
