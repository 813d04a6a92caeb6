#pragma once

// How long ago a date was, in words ("a moment ago", "3 hours ago"), for lines
// such as a device's last activity. Thresholds on the time elapsed from date
// to now: below 45 s "a moment ago", below 90 s "a minute ago", below 45 min
// "N minutes ago", below 90 min "about an hour ago", below 24 h "N hours ago",
// below 48 h "a day ago", below 30 days "N days ago", below 60 days "about a
// month ago", below 365 days "N months ago" (30-day months), below 2 years
// "about a year ago", else "N years ago" (365-day years); N is the elapsed
// time in that unit rounded to the nearest whole. A date after now reads as
// "a moment ago". French phrases from the same catalogue ("il y a …").

#include "business_logic/services/foundation/DateTimeValue.h"
#include "gui/l10n/AppLocalizations.h"

#include <QString>

QString relativeTimeFromNow(const DateTimeValue& date, const DateTimeValue& now = DateTimeValue::now(),
                            const AppLocalizations& language = AppLocalizations::current());
