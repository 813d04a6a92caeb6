/*
 * Runs each stored cancel callback at most once, and names a listener's exception after its
 * observable before handing it to the error reporter.
 */
#include "business_logic/services/foundation/ObservableValue.h"

#include "business_logic/services/foundation/ErrorReporter.h"

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // The current listener is removed first; overwriting m_cancel alone would leave it
        // registered with no way to cancel it.
        unsubscribe();
        m_cancel = std::exchange(other.m_cancel, nullptr);
    }
    return *this;
}

void Subscription::unsubscribe() noexcept {
    if (auto cancel = std::exchange(m_cancel, nullptr)) {
        try {
            cancel();
        } catch (...) {
            // Removing a listener only erases an entry; nothing to report.
        }
    }
}

namespace observable_detail {

void reportListenerFailure(std::exception_ptr error, const QString& observableName) noexcept {
    reportException(std::move(error), observableName + QStringLiteral(".notify"));
}

}  // namespace observable_detail
