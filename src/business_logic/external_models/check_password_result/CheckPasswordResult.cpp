#include "business_logic/external_models/check_password_result/CheckPasswordResult.h"

#include "business_logic/business_state/exceptions/TessarynException.h"

CheckPasswordError CheckPasswordError::fromError(const std::exception_ptr& error) {
    CheckPasswordError result;
    if (!error) return result;
    try {
        std::rethrow_exception(error);
    } catch (const TessarynException& e) {
        // The pointer stays valid: the exception object lives as long as an
        // exception_ptr refers to it.
        result.m_exception = error;
        result.m_typed = &e;
    } catch (...) {
    }
    return result;
}
