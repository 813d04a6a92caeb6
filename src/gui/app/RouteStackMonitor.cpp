/*
 * Watches the navigator through its observer calls. One observer mirrors the stack as ids and
 * names, copied because the route pointers hold only during the call, and reports an error when a
 * change leaves the mirror empty after something had been pushed. It reports once per emptying,
 * and the next push arms it again. The other observer writes a log line for each change.
 */
#include "gui/app/RouteStackMonitor.h"

#include "business_logic/platform_and_web_services/error_reporter/StackTrace.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"

#include <QVariantMap>

namespace {

// An unnamed route becomes a null entry, so the snapshot keeps its depth and order.
QVariant nameOrNull(const QString& name) { return name.isEmpty() ? QVariant() : QVariant(name); }

QString nameOf(const Route* route) {
    if (!route) return QStringLiteral("(none)");
    const QString name = route->routeName();
    return name.isEmpty() ? QStringLiteral("(unnamed)") : name;
}

}  // namespace

void RouteStackMonitor::didPush(Route* route, Route*) {
    m_pushSeen = true;
    m_emptyReported = false;
    m_routes.push_back({route->routeId(), route->routeName()});
}

void RouteStackMonitor::didPop(Route* route, Route* previousRoute) {
    // Taken before forget(), so the report still lists the route that left.
    const QVariantList before = snapshot();
    forget(route);
    check(QStringLiteral("didPop"), before, previousRoute ? previousRoute->routeName() : QString());
}

void RouteStackMonitor::didReplace(Route* newRoute, Route* oldRoute) {
    const QVariantList before = snapshot();
    if (oldRoute) forget(oldRoute);
    // The replaced route was the top one, so appending keeps the order: A, B with B replaced by C
    // becomes A, C.
    m_routes.push_back({newRoute->routeId(), newRoute->routeName()});
    check(QStringLiteral("didReplace"), before, oldRoute ? oldRoute->routeName() : QString());
}

QVariantList RouteStackMonitor::snapshot() const {
    QVariantList names;
    for (const Seen& seen : m_routes) names.append(nameOrNull(seen.name));
    return names;
}

void RouteStackMonitor::forget(const Route* route) {
    const uint64_t id = route->routeId();
    std::erase_if(m_routes, [id](const Seen& seen) { return seen.id == id; });
}

void RouteStackMonitor::check(const QString& trigger, const QVariantList& stackBefore, const QString& previousRoute) {
    // An empty mirror before the first push is the normal start, not an error.
    if (!m_routes.empty() || !m_pushSeen || m_emptyReported) return;
    // Set before the callback runs: if that pushes a route, didPush() clears the flag and it stays
    // cleared.
    m_emptyReported = true;
    QVariantMap hints;
    hints.insert(QStringLiteral("trigger"), trigger);
    hints.insert(QStringLiteral("stackBefore"), stackBefore);
    if (!previousRoute.isEmpty()) hints.insert(QStringLiteral("previousRoute"), previousRoute);
    QString stack;
    // A failed capture leaves the text empty, and the report still goes out.
    try {
        stack = StackTrace::capture(1).toText();
    } catch (...) {
    }
    reportException(std::make_exception_ptr(StateError(kMessage)), QString::fromLatin1(kContext), hints, stack);
    if (m_onEmptied) m_onEmptied();
}

void NavigationLogObserver::didPush(Route* route, Route*) { addLog(QStringLiteral("Navigation: push ") + nameOf(route)); }

void NavigationLogObserver::didPop(Route* route, Route*) { addLog(QStringLiteral("Navigation: pop ") + nameOf(route)); }

void NavigationLogObserver::didReplace(Route* newRoute, Route* oldRoute) {
    addLog(QStringLiteral("Navigation: replace ") + nameOf(oldRoute) + QStringLiteral(" with ") + nameOf(newRoute));
}

void NavigationLogObserver::didRemove(Route* route, Route*) {
    addLog(QStringLiteral("Navigation: remove ") + nameOf(route));
}
