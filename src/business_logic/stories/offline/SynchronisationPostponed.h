#pragma once

// A synchronisation of a personal vault (or of one of its shared vaults) that
// got no answer from the personal server once everything it had to send was
// written on this device: the changes stay queued and the next
// synchronisation sends them. It is the same transport failure as the one
// the server gave (its kind and text kept), so what treats transport failures
// alike still does; the stories tell it apart from a failure of the change
// itself, which they show.
//
// A step that needs the server to hold what it synchronised before it goes
// on (deleting a shared vault whose content was just copied out, revoking a
// device) fails with the plain transport error instead (rethrowCause).

#include "business_logic/platform_and_web_services/api/HttpTransportError.h"

#include <exception>
#include <utility>

class SynchronisationPostponedError final : public HttpTransportError {
public:
    SynchronisationPostponedError(const HttpTransportError& cause, std::exception_ptr causePointer)
        : HttpTransportError(cause.kind(), cause.what()), m_cause(std::move(causePointer)) {
        shareLogLineOf(cause);
    }

    // Rethrows the transport failure as the server gave it.
    [[noreturn]] void rethrowCause() const { std::rethrow_exception(m_cause); }
    const std::exception_ptr& cause() const { return m_cause; }

    // The failure a synchronisation ends with: marked as postponed when the
    // changes were kept on this device (keptOnDevice) and it is a transport
    // failure that got no answer (refused, unreachable, timed out); otherwise
    // the failure as it came, without any mark a nested synchronisation gave it.
    static std::exception_ptr ofSynchronisation(const std::exception_ptr& failure, bool keptOnDevice);
    static bool isPostponed(const std::exception_ptr& failure);

private:
    std::exception_ptr m_cause;
};
