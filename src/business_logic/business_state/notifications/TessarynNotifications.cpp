/*
 * Passes toasts from static calls to whatever implementation the service registry holds at that
 * moment. The registry is asked on each call, so a toast widget registered later is used from then
 * on. Exceptions thrown by the toasts end here in a report, so callers need no handler of their
 * own.
 */
#include "business_logic/business_state/notifications/TessarynNotifications.h"

#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

namespace {

void notificationsShowToast(TessarynNotifications::Kind kind, const QString& text) {
    const auto toasts = ServiceRegistry::instance().get<TessarynNotifications>();
    if (!toasts) return;
    try {
        toasts->show(kind, text);
    } catch (...) {
        reportCurrentException(QStringLiteral("TessarynNotifications"));
    }
}

}  // namespace

void TessarynNotifications::error(const QString& text) { notificationsShowToast(Kind::error, text); }
void TessarynNotifications::success(const QString& text) { notificationsShowToast(Kind::success, text); }
void TessarynNotifications::info(const QString& text) { notificationsShowToast(Kind::info, text); }
void TessarynNotifications::warning(const QString& text) { notificationsShowToast(Kind::warning, text); }

// The entries go out in vector order. If one show() throws, the entries after it are skipped and
// several() makes a single report.
void TessarynNotifications::showSeveral(const std::vector<std::pair<Kind, QString>>& entries) {
    for (const auto& [kind, text] : entries) show(kind, text);
}

void TessarynNotifications::several(const std::vector<std::pair<Kind, QString>>& entries) {
    const auto toasts = ServiceRegistry::instance().get<TessarynNotifications>();
    if (!toasts) return;
    try {
        toasts->showSeveral(entries);
    } catch (...) {
        reportCurrentException(QStringLiteral("TessarynNotifications"));
    }
}
