#include "business_logic/services/foundation/AsyncLock.h"

#include <QMetaObject>

#include <algorithm>
#include <stdexcept>

// ---- SyncScope --------------------------------------------------------------

SyncScope& SyncScope::operator=(SyncScope&& other) noexcept {
    if (this != &other) {
        release();
        m_lock = std::exchange(other.m_lock, nullptr);
    }
    return *this;
}

void SyncScope::requireHeld(const AsyncLock& lock) const {
    if (!holds(lock)) throw std::logic_error("operation requires a section of the lock that is not held");
}

void SyncScope::release() noexcept {
    if (AsyncLock* lock = std::exchange(m_lock, nullptr)) lock->release();
}

// ---- AsyncLock::Acquisition -------------------------------------------------

bool AsyncLock::Acquisition::await_ready() noexcept {
    // A free lock has no waiters (a release hands it straight to the first one).
    if (m_lock->m_locked) return false;
    m_lock->m_locked = true;
    m_owning = true;
    return true;
}

void AsyncLock::Acquisition::await_suspend(std::coroutine_handle<> awaiting) {
    m_waiter = std::make_shared<Waiter>(Waiter{awaiting, false});
    m_lock->m_waiters.push_back(m_waiter);
}

SyncScope AsyncLock::Acquisition::await_resume() noexcept {
    // Reached either straight from await_ready or after a release granted the lock to us.
    m_owning = false;
    m_waiter.reset();
    return SyncScope(m_lock);
}

AsyncLock::Acquisition::~Acquisition() {
    // Only reached with the lock or a place in the queue when the waiting
    // coroutine was destroyed before it resumed.
    if (m_owning) {
        m_lock->release();
    } else if (m_waiter) {
        if (m_waiter->granted) m_lock->release();
        else m_lock->removeWaiter(m_waiter);
    }
}

// ---- AsyncLock ---------------------------------------------------------------

void AsyncLock::release() noexcept {
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // Hand the lock straight to the first waiter: it stays locked, so nobody can overtake.
    std::shared_ptr<Waiter> next = std::move(m_waiters.front());
    m_waiters.pop_front();
    next->granted = true;
    std::weak_ptr<Waiter> weak = next;
    QMetaObject::invokeMethod(
        &m_context,
        [weak] {
            // Gone when the waiting coroutine was destroyed meanwhile; its
            // Acquisition has then passed the lock on already.
            if (std::shared_ptr<Waiter> waiter = weak.lock()) waiter->handle.resume();
        },
        Qt::QueuedConnection);
}

void AsyncLock::removeWaiter(const std::shared_ptr<Waiter>& waiter) noexcept {
    auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
    if (it != m_waiters.end()) m_waiters.erase(it);
}
