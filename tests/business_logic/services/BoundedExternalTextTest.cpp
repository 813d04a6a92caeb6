/*
 * Checks how outside text is made fit for one-line display: control and direction-changing
 * characters each become a space, and text over the limit is cut and gets an ellipsis.
 */
#include "business_logic/services/BoundedExternalText.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(BoundedExternalText, PlainAndBounded) {
    struct Case {
        QString text;
        qsizetype max;
        QString expected;
    };
    const QString key = QString::fromUtf8("\xF0\x9F\x94\x91");  // one character, two code units
    // Lengths count UTF-16 code units. "abcde" plus the key is 7 units, and a cut at 6 would split
    // the pair, so the whole key goes.
    const Case cases[] = {
        {"<a href='x'>Bank</a>", 100, "<a href='x'>Bank</a>"},
        {"line\nbreak\ttab\r", 100, "line break tab "},
        {QString::fromUtf8("evil\u202Etxt.exe\u2066"), 100, "evil txt.exe "},
        {QString("a") + QChar(0x85) + QChar(0x7F) + "b", 100, "a  b"},
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, QString::fromUtf8("abcdef…")},
        {"abcde" + key, 6, QString::fromUtf8("abcde…")},
        {"abcd" + key + "x", 6, "abcd" + key + QString::fromUtf8("…")},
        {"", 6, ""},
        {QString::fromUtf8("Société Générale"), 100, QString::fromUtf8("Société Générale")},
    };
    for (const auto& c : cases) EXPECT_EQ(boundedExternalText(c.text, c.max), c.expected) << c.text.toStdString();
    // The ellipsis comes on top of the limit, hence the + 1.
    EXPECT_EQ(boundedExternalText(QString(1000, 'x')).size(), kMaxBoundedExternalTextLength + 1);
}
