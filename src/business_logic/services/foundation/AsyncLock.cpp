#include "business_logic/services/foundation/AsyncLock.h"

#include "business_logic/services/foundation/StateError.h"

#include <QMetaObject>

#include <algorithm>

// One section of a lock: the top-level hold of the lock, or a nested section
// of another section. Shared by the scope that owns it, the scopes nested in
// it and the nested sections waiting for their turn, so that each of them can
// tell whether it still runs inside the lock.
struct SyncScope::Section {
    AsyncLock* lock;                 // the lock the whole nest belongs to
    AsyncLock* held;                 // what this section holds: lock, or the turn lock of outer
    std::shared_ptr<Section> outer;  // none for the top-level section
    bool open = true;
    std::unique_ptr<AsyncLock> turns;  // orders the nested sections of this one; made at the first

    Section(AsyncLock* lock_, AsyncLock* held_, std::shared_ptr<Section> outer_)
        : lock(lock_), held(held_), outer(std::move(outer_)) {}

    bool isOpen() const {
        for (const Section* s = this; s; s = s->outer.get()) {
            if (!s->open) return false;
        }
        return true;
    }
};

// ---- SyncScope --------------------------------------------------------------

SyncScope& SyncScope::operator=(SyncScope&& other) noexcept {
    if (this != &other) {
        release();
        m_section = std::move(other.m_section);
    }
    return *this;
}

bool SyncScope::holds(const AsyncLock& lock) const {
    return m_section && m_section->lock == &lock && m_section->isOpen();
}

bool SyncScope::isHeld() const { return m_section && m_section->isOpen(); }

void SyncScope::requireHeld(const AsyncLock& lock) const {
    if (!holds(lock)) throw StateError("operation requires a section of the lock that is not held");
}

void SyncScope::release() noexcept {
    if (std::shared_ptr<Section> section = std::move(m_section)) {
        section->open = false;
        section->held->release();
    }
}

SyncScope::Nesting SyncScope::nested() const {
    if (!isHeld()) throw StateError("a nested section was opened after its section had ended");
    if (!m_section->turns) m_section->turns = std::make_unique<AsyncLock>();
    return Nesting(m_section, m_section->turns->acquire());
}

SyncScope SyncScope::Nesting::await_resume() {
    AsyncLock* turns = m_turn.m_lock;
    m_turn.takeOver();
    // From here on the turn is ours: pass it on whatever happens.
    std::shared_ptr<Section> section;
    try {
        if (!m_outer->isOpen()) throw StateError("a nested section began after its section had ended");
        section = std::make_shared<Section>(m_outer->lock, turns, m_outer);
    } catch (...) {
        turns->release();
        throw;
    }
    return SyncScope(std::move(section));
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

void AsyncLock::Acquisition::takeOver() noexcept {
    // Reached either straight from await_ready or after a release granted the lock to us.
    m_owning = false;
    m_waiter.reset();
}

SyncScope AsyncLock::Acquisition::await_resume() noexcept {
    takeOver();
    return SyncScope(std::make_shared<SyncScope::Section>(m_lock, m_lock, nullptr));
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
