/*
 * Turns the time between two dates into a phrase. The gap is first expressed in every unit, then
 * the first threshold it stays below picks the sentence, so the tests must remain in ascending
 * order. The text comes from the language passed in, and the count is inserted after translation.
 */
#include "gui/l10n/RelativeTime.h"

#include <QCoreApplication>

#include <cmath>

namespace {

constexpr const char* kRelativeTimeContext = "RelativeTime";

QString phrase(const AppLocalizations& language, const char* source) { return language.textOf(kRelativeTimeContext, source); }

QString phrase(const AppLocalizations& language, const char* source, double count) {
    return language.textOf(kRelativeTimeContext, source).arg(static_cast<qint64>(std::llround(count)));
}

}  // namespace

QString relativeTimeFromNow(const DateTimeValue& date, const DateTimeValue& now, const AppLocalizations& language) {
    const double seconds = std::max<double>(0.0, static_cast<double>(now.usSinceEpoch - date.usSinceEpoch) / 1e6);
    const double minutes = seconds / 60;
    const double hours = minutes / 60;
    const double days = hours / 24;
    const double months = days / 30;
    const double years = days / 365;

    if (seconds < 45) return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "a moment ago"));
    if (seconds < 90) return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "a minute ago"));
    // Wherever a count is shown it is at least 2: 90 s is 1.5 minutes and gives "2 minutes ago",
    // so no singular form is needed.
    if (minutes < 45) return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "%1 minutes ago"), minutes);
    if (minutes < 90) return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "about an hour ago"));
    // The threshold is tested before rounding, so 23.6 hours reads "24 hours ago".
    if (hours < 24) return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "%1 hours ago"), hours);
    if (hours < 48) return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "a day ago"));
    if (days < 30) return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "%1 days ago"), days);
    if (days < 60) return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "about a month ago"));
    if (days < 365) return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "%1 months ago"), months);
    if (years < 2) return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "about a year ago"));
    return phrase(language, QT_TRANSLATE_NOOP("RelativeTime", "%1 years ago"), years);
}
