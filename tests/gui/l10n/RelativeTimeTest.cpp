// "How long ago" in both languages, against a fixed clock.

#include "gui/l10n/RelativeTime.h"

#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Pins the wording of elapsed times at the points where it changes, running one table through both
// languages against a fixed `now`. The units are microseconds, matching addMicroseconds, and need
// 64 bits: three years is about 9.5e13.
constexpr int64_t kSecond = 1'000'000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

TEST(RelativeTimeTest, PhrasesAtEachThresholdInEnglishAndFrench) {
    const DateTimeValue now = *DateTimeValue::fromUtcFields(2024, 5, 6, 10, 0, 0);
    const struct {
        int64_t ago;
        const char16_t* english;
        const char16_t* french;
    } cases[] = {
        {44 * kSecond, u"a moment ago", u"il y a un instant"},
        {45 * kSecond, u"a minute ago", u"il y a une minute"},
        {89 * kSecond, u"a minute ago", u"il y a une minute"},
        {90 * kSecond, u"2 minutes ago", u"il y a 2 minutes"},
        {44 * kMinute, u"44 minutes ago", u"il y a 44 minutes"},
        {60 * kMinute, u"about an hour ago", u"il y a environ une heure"},
        {2 * kHour, u"2 hours ago", u"il y a 2 heures"},
        {23 * kHour, u"23 hours ago", u"il y a 23 heures"},
        {47 * kHour, u"a day ago", u"il y a un jour"},
        {29 * kDay, u"29 days ago", u"il y a 29 jours"},
        {45 * kDay, u"about a month ago", u"il y a environ un mois"},
        {4 * 30 * kDay, u"4 months ago", u"il y a 4 mois"},
        {13 * 30 * kDay, u"about a year ago", u"il y a environ un an"},
        {3 * 365 * kDay, u"3 years ago", u"il y a 3 ans"},
        {-5 * kMinute, u"a moment ago", u"il y a un instant"},
    };
    // The language scope lives for one pass of the outer loop, so the whole table runs in English
    // before French is set.
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        for (const auto& c : cases) {
            const QString expected = QString::fromUtf16(language == AppLanguage::french ? c.french : c.english);
            // Negating `ago` puts the moment in the past: 89 seconds still reads "a minute ago",
            // 90 reads "2 minutes ago". The -5 minute row lands in the future and must read "a
            // moment ago", not a negative count.
            EXPECT_EQ(relativeTimeFromNow(now.addMicroseconds(-c.ago), now), expected) << c.ago;
        }
    }
}

}  // namespace
