#pragma once

// Date texts for file names, exports and screens. Every function formats the
// local time of the value (a UTC value is shown in the device's zone); the
// localized ones follow the given locale's numeric date and short time.

#include "business_logic/services/foundation/DateTimeValue.h"

#include <QLocale>
#include <QString>

#include <optional>

// "yyyy-MM-dd" of datetime, or of now when absent (log file names, export names).
QString getYMDDashDateString(const std::optional<DateTimeValue>& datetime = std::nullopt);

// "yyyy/MM/dd" of datetime, or of now when absent (the footer of PDF exports).
QString getYMDSlashDateString(const std::optional<DateTimeValue>& datetime = std::nullopt);

// The locale's numeric date with the full year ("6/4/2015" in en_US, "04/06/2015" in fr_FR).
QString getLocalizedYMDSlashDateString(const DateTimeValue& date, const QLocale& locale);

// The locale's hour and minute ("3:07 PM" in en_US, "15:07" in fr_FR).
QString getLocalizedHmTimeString(const DateTimeValue& date, const QLocale& locale);

// The numeric date, a space, then the hour and minute.
QString getLocalizedYMDHmDateTimeString(const DateTimeValue& date, const QLocale& locale);
