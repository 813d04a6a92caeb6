/*
 * Gives the fixed user-facing text for an unreachable server and classifies stored exceptions.
 * Both classifiers rethrow the stored exception to learn its type, then ask the error itself, so
 * the rules stay in HttpTransportError and any other exception counts as false.
 */
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"

namespace {

const char* reasonText(ServerUnreachableError::Reason reason) {
    using R = ServerUnreachableError::Reason;
    switch (reason) {
    case R::connectionRefused: return "The server could not be reached: connection refused.";
    case R::connectionClosed: return "The server could not be reached: connection closed.";
    case R::hostNotFound: return "The server could not be reached: host not found.";
    case R::networkFailure: return "The server could not be reached: network failure.";
    case R::proxyConnectionRefused: return "The server could not be reached: the proxy refused the connection.";
    case R::proxyConnectionClosed: return "The server could not be reached: the proxy closed the connection.";
    case R::proxyNotFound: return "The server could not be reached: proxy not found.";
    case R::proxyAuthenticationFailed:
        return "The server could not be reached: the proxy refused the credentials.";
    case R::proxyFailure: return "The server could not be reached: the proxy failed.";
    case R::cancelled: return "The server could not be reached: the request was cancelled.";
    // Leaves the switch for the general text below, which also serves a value matching no case.
    case R::other: break;
    }
    return "The server could not be reached.";
}

}  // namespace

ServerUnreachableError::ServerUnreachableError(Reason reason)
    : HttpTransportError(Kind::serverUnreachable, reasonText(reason)), m_reason(reason) {}

bool isNetworkFailure(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so no error must be answered before
    // the try.
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpTransportError& e) {
        return e.isNetworkFailure();
    } catch (...) {
        return false;
    }
}

bool isNoHttpAnswerFailure(const std::exception_ptr& error) {
    // The same null guard as above. The two answers can differ: a TlsError is a network failure
    // but not a missing answer, so this function returns false for it.
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpTransportError& e) {
        return e.isNoAnswer();
    } catch (...) {
        return false;
    }
}
