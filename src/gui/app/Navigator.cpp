/*
 * Keeps a stack of routes as child widgets, the last entry on top, and lets a coroutine wait for
 * the result of the route it pushed. A change raises m_operationDepth, edits m_entries, updates
 * visibility and, where the top changed, the focus, then tells the observers. Results of routes
 * that left are queued by complete(), and finishOperation() resumes their waiters once the
 * outermost change is over. An event filter on the application adds the mouse Back button and
 * drops key presses that a pop-up already used.
 */
#include "gui/app/Navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <coroutine>
#include <optional>
#include <utility>

// Shared by the stack entry and the waiting coroutine, so the result outlives the entry. waiter
// stays null until the coroutine suspends, and done is set before it is resumed.
struct Navigator::Completion {
    bool done = false;
    RouteResult result;
    std::coroutine_handle<> waiter;
};

struct Navigator::Awaiter {
    std::shared_ptr<Completion> completion;
    // The route may already be gone here, for instance popped by an observer during didPush. The
    // coroutine then goes on at once with the stored result instead of waiting for a resume that
    // will not come.
    bool await_ready() const noexcept { return completion->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { completion->waiter = handle; }
    // Moves the result out, so a completion serves one waiter.
    RouteResult await_resume() { return std::move(completion->result); }
};

namespace {
QPointer<Navigator>& currentNavigator() {
    // A QPointer, so current() gives null once the navigator made current is destroyed.
    static QPointer<Navigator> value;
    return value;
}

}  // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
    qApp->installEventFilter(this);
}

Navigator::~Navigator() {
    // Set before any waiter resumes: code that runs on from there may call push() or pop(), which
    // then leave the stack alone.
    m_destroying = true;
    qApp->removeEventFilter(this);
    std::vector<Entry> entries = std::move(m_entries);
    m_entries.clear();
    for (Entry& entry : entries) entry.route->m_navigator = nullptr;
    // Every route still waited on completes without result.
    for (Entry& entry : entries) complete(entry.completion, {});
    // Forces the depth to zero so that the queue is emptied even when the destructor runs in the
    // middle of a change.
    m_operationDepth = 0;
    finishOperation();
}

Navigator* Navigator::current() { return currentNavigator().data(); }

void Navigator::makeCurrent() { currentNavigator() = this; }

// A QCoro task starts running when it is called, so the route is on the stack when push() returns,
// whether or not the caller awaits the task.
QCoro::Task<RouteResult> Navigator::push(Route* route) {
    // A named awaiter: GCC 12 destroys a temporary awaiter of a co_await twice.
    Awaiter awaiter{insertTop(route)};
    RouteResult result = co_await awaiter;
    co_return result;
}

std::shared_ptr<Navigator::Completion> Navigator::insertTop(Route* route) {
    auto completion = std::make_shared<Completion>();
    // The route is taken over even when it cannot be shown: it is scheduled for deletion, and the
    // finished completion gives the caller an empty result.
    if (m_destroying) {
        route->deleteLater();
        completion->done = true;
        return completion;
    }
    ++m_operationDepth;
    Route* previous = top();
    if (!m_entries.empty()) {
        QWidget* focused = window()->focusWidget();
        // Remembered for focusTop(true) when this route is uncovered again. A focus outside the
        // route is not its own to restore, so null is stored.
        m_entries.back().focusBeforeCover = (focused && previous->isAncestorOf(focused)) ? focused : nullptr;
    }
    route->setParent(this);
    route->m_navigator = this;
    route->setGeometry(rect());
    m_entries.push_back({route, completion, {}});
    updateVisibility();
    focusTop(false);
    // A copy, because an observer may add or remove observers during its callback, which would
    // invalidate the iteration.
    const std::vector<NavigatorObserver*> observers = m_observers;
    for (NavigatorObserver* observer : observers) observer->didPush(route, previous);
    finishOperation();
    return completion;
}

Navigator::Entry Navigator::takeAt(std::size_t index) {
    Entry entry = std::move(m_entries[index]);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    entry.route->m_navigator = nullptr;
    // deleteLater() and not delete: the route's own code may still be on the call stack, and the
    // observers are handed its pointer after this. A route with m_destroyed set is only detached
    // from the navigator.
    if (!entry.route->m_destroyed) {
        entry.route->hide();
        entry.route->deleteLater();
    }
    return entry;
}

// Only queues the result; resuming here would let the waiter see a stack halfway through its
// change.
void Navigator::complete(const std::shared_ptr<Completion>& completion, RouteResult result) {
    m_pendingCompletions.emplace_back(completion, std::move(result));
}

void Navigator::finishOperation() {
    // The destructor calls this with the depth at zero already, hence the test.
    if (m_operationDepth > 0) --m_operationDepth;
    if (m_operationDepth > 0) return;
    // The waiting tasks run last: the stack and the observers are done with the change.
    while (!m_pendingCompletions.empty()) {
        // Taken off the queue before the resume, since the resumed code can push or pop and so
        // change or empty the queue itself. The loop looks at the front afresh each time.
        auto [completion, result] = std::move(m_pendingCompletions.front());
        m_pendingCompletions.erase(m_pendingCompletions.begin());
        if (completion->done) continue;
        completion->done = true;
        completion->result = std::move(result);
        // Without a waiter yet, the result stays in the completion and await_ready() finds it. The
        // exchange clears the handle so that it is resumed once.
        if (std::coroutine_handle<> waiter = std::exchange(completion->waiter, nullptr)) waiter.resume();
    }
}

// Does nothing on an empty stack, but does take the last remaining route; keeping the first one is
// up to backAction() and popToFirst().
void Navigator::pop(RouteResult result) {
    if (m_entries.empty() || m_destroying) return;
    ++m_operationDepth;
    Entry entry = takeAt(m_entries.size() - 1);
    Route* previous = top();
    updateVisibility();
    focusTop(true);
    const std::vector<NavigatorObserver*> observers = m_observers;
    for (NavigatorObserver* observer : observers) observer->didPop(entry.route, previous);
    complete(entry.completion, std::move(result));
    finishOperation();
}

void Navigator::popUntil(const std::function<bool(const Route&)>& predicate) {
    // Holds the depth at 1 while each pop() goes to 2 and back, so no waiter runs until the last
    // pop is done. A predicate that matches no route empties the stack.
    ++m_operationDepth;
    while (!m_entries.empty() && !predicate(*top())) pop();
    finishOperation();
}

void Navigator::popToFirst() {
    if (m_entries.empty()) return;
    const Route* firstRoute = first();
    popUntil([firstRoute](const Route& route) { return &route == firstRoute; });
}

// Routes above this one are popped first and complete with an empty result; only the route named
// gets result. A route that is not on the stack is ignored.
void Navigator::popRoute(Route* route, RouteResult result) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [route](const Entry& e) { return e.route == route; });
    if (it == m_entries.end()) return;
    ++m_operationDepth;
    while (top() != route) pop();
    pop(std::move(result));
    finishOperation();
}

QCoro::Task<RouteResult> Navigator::replace(Route* newRoute, RouteResult resultForOld) {
    // With nothing to replace this is a plain push, and resultForOld goes unused.
    if (m_entries.empty() || m_destroying) {
        RouteResult pushed = co_await push(newRoute);
        co_return pushed;
    }
    ++m_operationDepth;
    // The route below is not uncovered in between: it gets no focus, keeps its remembered control
    // for later, and observers hear one didReplace instead of a pop and a push.
    Entry old = takeAt(m_entries.size() - 1);
    auto completion = std::make_shared<Completion>();
    newRoute->setParent(this);
    newRoute->m_navigator = this;
    newRoute->setGeometry(rect());
    m_entries.push_back({newRoute, completion, {}});
    updateVisibility();
    focusTop(false);
    const std::vector<NavigatorObserver*> observers = m_observers;
    for (NavigatorObserver* observer : observers) observer->didReplace(newRoute, old.route);
    complete(old.completion, std::move(resultForOld));
    // The old route's waiter may run here, before the new route is awaited. If it removes the new
    // route, the completion is already done and the await below returns at once.
    finishOperation();
    Awaiter awaiter{completion};
    RouteResult result = co_await awaiter;
    co_return result;
}

void Navigator::removeRoute(Route* route) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [route](const Entry& e) { return e.route == route; });
    if (it == m_entries.end()) return;
    ++m_operationDepth;
    const std::size_t index = static_cast<std::size_t>(it - m_entries.begin());
    // Worked out before takeAt() shortens the stack. Removing B from A, B, C has index 1: previous
    // is A, and C stays on top with its focus untouched.
    const bool wasTop = index + 1 == m_entries.size();
    Entry entry = takeAt(index);
    Route* previous = index > 0 ? m_entries[index - 1].route : nullptr;
    updateVisibility();
    if (wasTop) focusTop(true);
    const std::vector<NavigatorObserver*> observers = m_observers;
    for (NavigatorObserver* observer : observers) observer->didRemove(entry.route, previous);
    complete(entry.completion, {});
    finishOperation();
}

void Navigator::removeRoutesWhere(const std::function<bool(const Route&)>& predicate) {
    // Gathered first because removeRoute() edits m_entries. One that has left the stack by its
    // turn is not found there and is skipped.
    std::vector<Route*> matching;
    for (const Entry& entry : m_entries) {
        if (predicate(*entry.route)) matching.push_back(entry.route);
    }
    ++m_operationDepth;
    for (Route* route : matching) removeRoute(route);
    finishOperation();
}

Route* Navigator::top() const { return m_entries.empty() ? nullptr : m_entries.back().route; }

Route* Navigator::first() const { return m_entries.empty() ? nullptr : m_entries.front().route; }

std::vector<Route*> Navigator::routes() const {
    std::vector<Route*> out;
    out.reserve(m_entries.size());
    for (const Entry& entry : m_entries) out.push_back(entry.route);
    return out;
}

QStringList Navigator::routeNames() const {
    QStringList out;
    for (const Entry& entry : m_entries) out.append(entry.route->routeName());
    return out;
}

// Returns true only when a route was popped. The block is asked first, and the first route is
// never left this way.
bool Navigator::backAction() {
    if (m_backActionBlocked && m_backActionBlocked()) return false;
    if (m_entries.size() <= 1) return false;
    if (!top()->allowsBackAction()) return false;
    pop();
    return true;
}

// Kept as a plain pointer and not owned: an observer must be removed before it is destroyed.
void Navigator::addObserver(NavigatorObserver* observer) { m_observers.push_back(observer); }

void Navigator::removeObserver(NavigatorObserver* observer) { std::erase(m_observers, observer); }

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Hidden routes are resized too, so they already fit when they are uncovered.
    for (const Entry& entry : m_entries) entry.route->setGeometry(rect());
}

// Climbs from a non-widget to its nearest widget parent. isAncestorOf() stays within one window,
// so a widget in a separate window does not count as inside.
bool Navigator::isInside(QObject* object) const {
    while (object && !object->isWidgetType()) object = object->parent();
    auto* widget = static_cast<QWidget*>(object);
    return widget && (widget == this || isAncestorOf(widget));
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    // Keys that an open pop-up took go nowhere else. Before a key's press, the
    // toolkit asks the focused control whether it wants the key
    // (ShortcutOverride); a drop-down's list answers that for Escape and Enter
    // by closing. Where the keyboard's focus is the pop-up's window (X11) the
    // press then goes to the closed list and stops there; where it stays on
    // the window under the pop-up (Wayland), the press goes on to that
    // window's focused control and up to its route, which would leave the page
    // (Escape) or press its default button (Enter). That press, the one of
    // the key the pop-up was asked about, is dropped.
    if (event->type() == QEvent::ShortcutOverride && QApplication::activePopupWidget()) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        m_keyTakenByPopup = TakenKey{key->key(), key->timestamp()};
    } else if (event->type() == QEvent::KeyPress && m_keyTakenByPopup) {
        // Forgotten at the next key press whichever key it is, so one answer from a pop-up can
        // drop one press at most.
        const TakenKey taken = *std::exchange(m_keyTakenByPopup, std::nullopt);
        const auto* key = static_cast<const QKeyEvent*>(event);
        // A pop-up still open gets the press itself.
        if (!QApplication::activePopupWidget() && key->key() == taken.key && key->timestamp() == taken.timestamp)
            return true;
    }
    // The mouse Back button anywhere over the routes is the back action.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
        event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::BackButton && isInside(watched)) {
            // Only the press navigates, but release and double click are swallowed as well, so the
            // control below never gets part of a click. A quick second press arrives as a double
            // click and does not go back twice.
            if (event->type() == QEvent::MouseButtonPress) backAction();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Everything below the topmost page is hidden; that page and what lies on it are raised in stack
// order, so the last entry ends up in front. With page, page and a route of another kind, lastPage
// is 1 and only the first is hidden. Without a page all are shown.
void Navigator::updateVisibility() {
    std::size_t lastPage = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].route->kind() == Route::Kind::page) lastPage = i;
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Route* route = m_entries[i].route;
        if (i < lastPage) {
            route->hide();
        } else {
            route->show();
            route->raise();
        }
    }
}

QWidget* Navigator::firstFocusable(Route* route) {
    QWidget* candidate = route->nextInFocusChain();
    // The focus chain is a ring through the whole window, so the walk ends on coming back to the
    // route; guard bounds it in case it never does.
    for (int guard = 0; candidate && candidate != route && guard < 100000; ++guard) {
        if (route->isAncestorOf(candidate) && candidate->isVisibleTo(route) && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus) && !candidate->property(Route::kNoInitialFocus).toBool()) {
            return candidate;
        }
        candidate = candidate->nextInFocusChain();
    }
    return nullptr;
}

// restore is true when the top was uncovered and false when it is new. The remembered control is
// cleared either way, and if it is gone, hidden or disabled the first control that accepts Tab is
// used.
void Navigator::focusTop(bool restore) {
    if (m_entries.empty()) return;
    Entry& entry = m_entries.back();
    QWidget* saved = restore ? entry.focusBeforeCover.data() : nullptr;
    entry.focusBeforeCover = nullptr;
    if (saved && saved->isVisibleTo(entry.route) && saved->isEnabled()) {
        saved->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* control = firstFocusable(entry.route)) {
        control->setFocus(Qt::OtherFocusReason);
        return;
    }
    // With no such control the route itself is given the focus, so that it does not stay on a
    // covered or removed route.
    entry.route->setFocus(Qt::OtherFocusReason);
}
