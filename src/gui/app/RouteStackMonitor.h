#pragma once

// Reports an emptied route stack, once between two pushes:
//
// - didPush: sets push-seen, clears empty-reported, appends the route;
// - didPop: snapshot of the names, removes the route, check with trigger
//   "didPop" and, as previous route, the name of the route below (if any);
// - didReplace: snapshot, removes the old route, appends the new one, check
//   with trigger "didReplace" and the old route's name;
// - didRemove: nothing (a removed route stays in the list).
//
// The check does nothing while the list is not empty, before any push, or
// once reported since the last push. Otherwise it sets empty-reported and
// reports a StateError "Navigator stack became empty" under "RouteStackMonitor"
// with the current stack and the hints "trigger", "stackBefore" (the snapshot's
// names in push order, null for an unnamed route) and, when known,
// "previousRoute". Then onEmptied runs (App pushes a new vault list, so that
// the window never stays blank).

#include "gui/app/Navigator.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class RouteStackMonitor final : public NavigatorObserver {
public:
    static constexpr const char* kContext = "RouteStackMonitor";
    static constexpr const char* kMessage = "Navigator stack became empty";

    explicit RouteStackMonitor(std::function<void()> onEmptied = {}) : m_onEmptied(std::move(onEmptied)) {}

    void didPush(Route* route, Route* previousRoute) override;
    void didPop(Route* route, Route* previousRoute) override;
    void didReplace(Route* newRoute, Route* oldRoute) override;
    void didRemove(Route*, Route*) override {}

    std::size_t seenCount() const { return m_routes.size(); }

private:
    struct Seen {
        uint64_t id;
        QString name;
    };
    QVariantList snapshot() const;
    void forget(const Route* route);
    void check(const QString& trigger, const QVariantList& stackBefore, const QString& previousRoute);

    std::vector<Seen> m_routes;
    bool m_pushSeen = false;
    bool m_emptyReported = false;
    std::function<void()> m_onEmptied;
};

// One log line per navigation ("Navigation: push VaultScreen"): the error
// reporter's record of the screens for crash reports.
class NavigationLogObserver final : public NavigatorObserver {
public:
    void didPush(Route* route, Route* previousRoute) override;
    void didPop(Route* route, Route* previousRoute) override;
    void didReplace(Route* newRoute, Route* oldRoute) override;
    void didRemove(Route* route, Route* previousRoute) override;
};
