#pragma once

// The route stack inside the main window (one per App; Navigator::current()
// is the process-wide one, for stories and hooks that have no screen at hand).
//
//     const RouteResult answer = co_await navigator.push(new ConfirmDialog(...));
//     if (const bool* yes = std::any_cast<bool>(&answer); yes && *yes) { ... }
//
// push() shows a route above the others and gives a task that completes when
// the route leaves the stack, by whatever road: with the result given to
// pop(), or with none (an empty RouteResult) when it was popped without one,
// removed, popped under another route, replaced, or the navigator went away.
// So no story waiting on a dialog is ever left hanging. The task may be
// dropped: the push stands.
//
// Operations are programmatic and never ask the routes' veto; the back action
// (backAction(), from Escape, Alt+Left and the mouse Back button) does ask it,
// never pops the first route, and does nothing while the back-action guard
// (the loader) refuses it. A key that an open pop-up took (the Escape that
// closes a drop-down's list, the Enter that picks its entry) reaches no route:
// where the window system hands the key to the window under the pop-up
// (Wayland) and the list already closed on it, its press is dropped.
//
// Only the top page and the modal routes above it are shown. A pushed route
// takes the focus on its first control in Tab order, passing over a dangerous
// action (Route::kNoInitialFocus); when it leaves, the focus goes back to the
// control of the route below that had it. Tab order itself is unchanged.
//
// Observers are told after each change, once the stack is in its new state:
// didPush(route, previous), didPop(route, previous), didReplace(new, old),
// didRemove(route, previous). The routes they get are valid during the call
// only (a route that left is deleted later). Results are handed to the waiting
// tasks after the observers. Removed or popped routes are deleted with deleteLater().

#include "gui/app/Route.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(Route* route, Route* previousRoute) = 0;
    virtual void didPop(Route* route, Route* previousRoute) = 0;
    virtual void didReplace(Route* newRoute, Route* oldRoute) = 0;
    virtual void didRemove(Route* route, Route* previousRoute) = 0;
};

class Navigator : public QWidget {
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator of the running App; nullptr when there is none.
    static Navigator* current();
    void makeCurrent();

    // Takes ownership of route. The task's value is the route's result.
    QCoro::Task<RouteResult> push(Route* route);
    // push(), the result read as T: none when there is none or it is not a T.
    template <class T>
    QCoro::Task<std::optional<T>> pushFor(Route* route) {
        RouteResult result = co_await push(route);
        if (const T* value = std::any_cast<T>(&result)) co_return *value;
        co_return std::nullopt;
    }

    // Pops the top route with result; nothing when the stack is empty.
    void pop(RouteResult result = {});
    // Pops routes (without result) until predicate holds for the top route or the stack is empty.
    void popUntil(const std::function<bool(const Route&)>& predicate);
    // Pops every route above the first one.
    void popToFirst();
    // Pops route and every route above it (no result): for a route that closes itself.
    void popRoute(Route* route, RouteResult result = {});
    // Puts newRoute in place of the top route (which completes with resultForOld),
    // or pushes it on an empty stack; the task is newRoute's.
    QCoro::Task<RouteResult> replace(Route* newRoute, RouteResult resultForOld = {});
    // Removes route from wherever it is in the stack (it completes without result).
    void removeRoute(Route* route);
    // Removes every route whose class is T or derives from it.
    template <class T>
    void removeRoutesOfType() {
        removeRoutesWhere([](const Route& route) { return dynamic_cast<const T*>(&route) != nullptr; });
    }
    void removeRoutesWhere(const std::function<bool(const Route&)>& predicate);

    bool hasScreen() const { return !m_entries.empty(); }
    int depth() const { return static_cast<int>(m_entries.size()); }
    Route* top() const;
    Route* first() const;
    std::vector<Route*> routes() const;
    // The names of the routes, first to top.
    QStringList routeNames() const;

    // Gives the focus to the top route's first control (the loader, when the
    // control that had the focus before it showed is gone).
    void focusTopRoute() { focusTop(false); }

    // The back action: pops the top route unless the guard refuses, it is the
    // first route or it vetoes. True when a route was popped.
    bool backAction();
    // While it returns true the back action does nothing (the loader sets it).
    void setBackActionBlocked(std::function<bool()> blocked) { m_backActionBlocked = std::move(blocked); }

    // Observers are not owned; remove them before they go.
    void addObserver(NavigatorObserver* observer);
    void removeObserver(NavigatorObserver* observer);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Completion;
    struct Entry {
        Route* route;
        std::shared_ptr<Completion> completion;
        QPointer<QWidget> focusBeforeCover;  // the control that had the focus when a route was pushed above
    };
    struct Awaiter;

    std::shared_ptr<Completion> insertTop(Route* route);
    // Takes the entry out of the stack, hides the route and schedules its deletion.
    Entry takeAt(std::size_t index);
    void complete(const std::shared_ptr<Completion>& completion, RouteResult result);
    void finishOperation();
    void updateVisibility();
    void focusTop(bool restore);
    static QWidget* firstFocusable(Route* route);
    bool isInside(QObject* object) const;

    std::vector<Entry> m_entries;
    std::vector<NavigatorObserver*> m_observers;
    std::function<bool()> m_backActionBlocked;
    // The key whose shortcut check came while a pop-up was open (eventFilter).
    struct TakenKey {
        int key;
        quint64 timestamp;
    };
    std::optional<TakenKey> m_keyTakenByPopup;
    // Completions to hand out at the end of the running operation.
    std::vector<std::pair<std::shared_ptr<Completion>, RouteResult>> m_pendingCompletions;
    int m_operationDepth = 0;
    bool m_destroying = false;
};
