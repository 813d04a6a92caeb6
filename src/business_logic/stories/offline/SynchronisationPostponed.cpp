#include "business_logic/stories/offline/SynchronisationPostponed.h"

std::exception_ptr SynchronisationPostponedError::markedWhenNoAnswer(const std::exception_ptr& failure) {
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

std::exception_ptr SynchronisationPostponedError::unmarked(const std::exception_ptr& failure) {
    if (!failure) return failure;
    try {
        std::rethrow_exception(failure);
    } catch (const SynchronisationPostponedError& postponed) {
        return postponed.m_cause;
    } catch (...) {
        return failure;
    }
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
