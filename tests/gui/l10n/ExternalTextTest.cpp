// Text from outside as the screens show it.

#include "gui/l10n/ExternalText.h"

#include "support/QtPrinters.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::literals;

// Checks how outside text is cleaned for labels, for controls that read mnemonics, and for
// tooltips. One table feeds the first two functions the same input, and a separate test renders
// the tooltip. The explicit length here, with the `sv` literals, carries text past an embedded
// U+0000, where a terminator-based conversion would stop.
QString qs(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

TEST(ExternalTextTest, ControlAndDirectionCharactersGoLineBreaksAndMarkupStay) {
    const struct {
        const char* title;
        std::u16string_view text;
        std::u16string_view shown;
        std::u16string_view mnemonicSafe;
    } cases[] = {
        {"plain", u"Alice & Bob"sv, u"Alice & Bob"sv, u"Alice && Bob"sv},
        {"markup stays text", u"<b>x</b>"sv, u"<b>x</b>"sv, u"<b>x</b>"sv},
        {"line breaks kept, tab and carriage return gone", u"a\r\nb\tc"sv, u"a\nbc"sv, u"a\nbc"sv},
        {"C0, DEL and C1 controls", u"a\u0000b\u001Bc\u007Fd\u0085e\u009Ff"sv, u"abcdef"sv, u"abcdef"sv},
        {"embedding and override", u"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee"sv, u"abcde"sv, u"abcde"sv},
        {"isolates", u"\u2066a\u2067b\u2068c\u2069"sv, u"abc"sv, u"abc"sv},
        {"marks that do not reorder stay", u"a\u200Eb\u200Fc"sv, u"a\u200Eb\u200Fc"sv, u"a\u200Eb\u200Fc"sv},
        {"a placeholder stays a text", u"%1 && %2"sv, u"%1 && %2"sv, u"%1 &&&& %2"sv},
    };
    for (const auto& c : cases) {
        const QString text = qs(c.text);
        // Both outputs drop the same characters; only the second doubles each ampersand, so "%1 &&
        // %2" becomes "%1 &&&& %2".
        EXPECT_EQ(externalDisplayText(text), qs(c.shown)) << c.title;
        EXPECT_EQ(externalMnemonicSafeText(text), qs(c.mnemonicSafe)) << c.title;
    }
}

TEST(ExternalTextTest, AToolTipShowsMarkupAsWritten) {
    const QString tip = externalToolTip(qs(u"<img src=\"x\"><b>bold</b> & \u202Eevil"sv));
    // Qt must take the tip for rich text, or escaped entities would show literally; rendering it
    // must then give back the source minus U+202E.
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    QTextDocument document;
    document.setHtml(tip);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("<img src=\"x\"><b>bold</b> & evil"));
    EXPECT_EQ(externalToolTip(QString()), QString());
}

}  // namespace
