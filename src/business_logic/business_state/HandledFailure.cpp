/*
 * Rethrows the held exception to sort it by type: TessarynException and std::runtime_error,
 * derived types included, give true; null gives false.
 */
#include "business_logic/business_state/HandledFailure.h"

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <stdexcept>

bool isHandledFailure(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const TessarynException&) {
        return true;
    } catch (const std::runtime_error&) {
        return true;
    } catch (...) {
        return false;
    }
}
