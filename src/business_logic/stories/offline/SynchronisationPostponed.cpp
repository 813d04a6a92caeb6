#include "business_logic/stories/offline/SynchronisationPostponed.h"

namespace {

// failure marked as postponed when it is a transport failure that got no
// answer; otherwise failure itself.
std::exception_ptr markedWhenNoAnswer(const std::exception_ptr& failure) {
    if (!failure) return failure;
    try {
        std::rethrow_exception(failure);
    } catch (const SynchronisationPostponedError&) {
        return failure;
    } catch (const HttpTransportError& transport) {
        if (transport.isNoAnswer()) return std::make_exception_ptr(SynchronisationPostponedError(transport, failure));
    } catch (...) {
    }
    return failure;
}

// The transport failure a mark holds; any other failure itself.
std::exception_ptr unmarked(const std::exception_ptr& failure) {
    if (!failure) return failure;
    try {
        std::rethrow_exception(failure);
    } catch (const SynchronisationPostponedError& postponed) {
        return postponed.cause();
    } catch (...) {
        return failure;
    }
}

}  // namespace

std::exception_ptr SynchronisationPostponedError::ofSynchronisation(const std::exception_ptr& failure,
                                                                    bool keptOnDevice) {
    return keptOnDevice ? markedWhenNoAnswer(failure) : unmarked(failure);
}

bool SynchronisationPostponedError::isPostponed(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const SynchronisationPostponedError&) {
        return true;
    } catch (...) {
        return false;
    }
}
