// The message boxes and small badges: markup of the rounded box (four tags
// only, everything else literal), the warning frame's stripes, the security
// alerts, the vault-kind badges and the folder icons.

#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/SmallControls.h"

#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QTextDocument>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The character formats of the rendered text, by the fragments' texts.
std::vector<std::pair<QString, QTextCharFormat>> boxFragmentsOf(const QString& html) {
    // The document lives only in this function; the texts and formats are copied out, so the
    // result stays valid after it is gone.
    QTextDocument document;
    document.setHtml(html);
    std::vector<std::pair<QString, QTextCharFormat>> fragments;
    // A fragment is a run of characters sharing one format, so the indices used by the tests count
    // the changes of format. A tag left as literal text adds no fragment of its own.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) fragments.emplace_back(it.fragment().text(), it.fragment().charFormat());
    return fragments;
}

TEST(RoundedColoredBoxTest, BoldInSemiboldFadedAtAlpha204AndOtherTagsLiteral) {
    const QColor text(0x2E, 0x38, 0x62);
    const auto fragments = boxFragmentsOf(RoundedColoredBox::richTextOf(
        QStringLiteral("Share <bold>Bank</bold> with <opacity08>Ann</opacity08> <b>x</b> & co"), text));
    // The five runs are "Share ", "Bank", " with ", "Ann" and the remainder. The check stops the
    // test when it fails, because the indices below depend on it.
    ASSERT_EQ(fragments.size(), 5u);
    EXPECT_EQ(fragments[1].first, QStringLiteral("Bank"));
    EXPECT_EQ(fragments[1].second.fontWeight(), 600);
    EXPECT_EQ(fragments[3].first, QStringLiteral("Ann"));
    // An opacity of 0.8 on the 0 to 255 scale is 0.8 × 255 = 204.
    EXPECT_EQ(fragments[3].second.foreground().color().alpha(), 204);
    // rgb() reports an opaque value whatever the alpha, so this compares the colour channels
    // alone: fading must not change the hue.
    EXPECT_EQ(fragments[3].second.foreground().color().rgb(), text.rgb());
    // The <b> tag and the ampersand come back as typed, in one run with the text around them,
    // which shows that they were escaped before the HTML was parsed.
    EXPECT_EQ(fragments[4].first, QStringLiteral(" <b>x</b> & co"));
    EXPECT_NE(fragments[4].second.fontWeight(), 600);
}

TEST(RoundedColoredBoxTest, BlueInThePrimaryColourAndLineBreaks) {
    const QString html = RoundedColoredBox::richTextOf(
        QStringLiteral("The <blue>approved</blue> one<br/><br/>Next <br> <i>x</i>"), QColor(0x2E, 0x38, 0x62));
    QTextDocument document;
    document.setHtml(html);
    EXPECT_EQ(document.blockCount(), 1);  // <br> keeps one block, with line separators
    const auto fragments = boxFragmentsOf(html);
    // Only a minimum is required, since just the first runs are looked at and the line breaks
    // after them may be split in more than one way.
    ASSERT_GE(fragments.size(), 3u);
    EXPECT_EQ(fragments[1].first, QStringLiteral("approved"));
    EXPECT_EQ(fragments[1].second.foreground().color(), QColor(0x4D, 0x54, 0xD1));
    const QString plain = document.toPlainText();
    // Plain text may give a break as a line separator or as a newline, so both are counted. The
    // two <br/> make 2; the <br> without a slash is literal text and must not add a third.
    EXPECT_EQ(plain.count(QChar::LineSeparator) + plain.count(QLatin1Char('\n')), 2);
    EXPECT_TRUE(plain.endsWith(QStringLiteral("Next <br> <i>x</i>")));
}

TEST(RoundedColoredBoxTest, VariantsColourTheTextAndAnyLaterOneIsRed) {
    RoundedColoredBox blue(QStringLiteral("Info"), RoundedColoredBoxVariant::blue);
    RoundedColoredBox red(QStringLiteral("Alert"), RoundedColoredBoxVariant::red);
    // The cast makes a value that is neither blue nor red, to reach the fallback look.
    RoundedColoredBox later(QStringLiteral("Alert"), static_cast<RoundedColoredBoxVariant>(5));
    EXPECT_TRUE(blue.textLabel()->styleSheet().contains(QStringLiteral("#2e3862")));
    EXPECT_TRUE(red.textLabel()->styleSheet().contains(QStringLiteral("#9b2c2c")));
    // Compared with the red box itself and not with a colour, so the label's whole style has to
    // match, as does the box's own below.
    EXPECT_EQ(later.textLabel()->styleSheet(), red.textLabel()->styleSheet());
    EXPECT_EQ(later.styleSheet(), red.styleSheet());
}

TEST(WarningContainerTest, AtEightHundredPixelsEightyStripesTheFirstOrangeOverItsFirstHalf) {
    const QGradientStops stops = WarningContainer::stripeStops(800);
    // 800 pixels at 10 per stripe give 80 stripes of four stops each, 320 in all. The indices
    // below rely on that size.
    ASSERT_EQ(stops.size(), 80 * 4);
    const QColor orange(0xDD, 0x6B, 0x20);
    EXPECT_EQ(stops[0].first, 0.0);
    EXPECT_EQ(stops[0].second, orange);
    // A stripe takes 1/80 of the gradient, so its orange half ends at 0.5 / 80 = 0.00625.
    EXPECT_DOUBLE_EQ(stops[1].first, 0.5 / 80);
    EXPECT_EQ(stops[1].second, orange);
    EXPECT_EQ(stops[2].second.alpha(), 0);
    // The clear half starts where the orange one ends, within a tiny tolerance, so the two meet at
    // a hard edge and do not fade into each other.
    EXPECT_NEAR(stops[2].first, 0.5 / 80, 1e-12);
    // Four stops further on the pattern starts again: the second stripe begins at 1 / 80 = 0.0125,
    // in orange.
    EXPECT_EQ(stops[4].first, 1.0 / 80);
    EXPECT_EQ(stops[4].second, orange);
    EXPECT_EQ(stops.back().first, 1.0);
    EXPECT_EQ(WarningContainer::stripeStops(804).size(), 80 * 4);  // 80.4 rounds to 80
    // 80.6 rounds up to 81, so the stripe count goes to the nearest whole number and is not cut
    // down.
    EXPECT_EQ(WarningContainer::stripeStops(806).size(), 81 * 4);
}

TEST(WarningContainerTest, TheFrameIsStripedAndTheInsideWhite) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Without margins the container gets the full 500 pixels of the window, which the width check
    // below counts on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* container = new WarningContainer(80);
    container->column()->addWidget(new QLabel(QStringLiteral("Keep your codes safe.")));
    layout->addWidget(container);
    // The stretch takes the spare height, so the container is not pulled down to fill the window.
    layout->addStretch(1);
    guitest::showActive(window, QSize(500, 400));
    // Built with 80 in a window 500 pixels wide, the block comes out at four fifths of it: 400.
    EXPECT_EQ(container->blockWidth(), 400);
    // The block is centred in the container: at a width of 500 it starts at (500 - 400) / 2 = 50.
    const int left = (container->width() - 400) / 2;
    EXPECT_TRUE(guitest::near(guitest::pixel(*container, QPoint(left + 30, container->height() / 2)), Qt::white));
    bool sawOrange = false;
    // A single fixed pixel could land in the clear half of a stripe, so a short run along the top
    // edge is searched until orange turns up.
    for (int x = left; x < left + 20 && !sawOrange; ++x)
        sawOrange = guitest::near(guitest::pixel(*container, QPoint(x, 2)), QColor(0xDD, 0x6B, 0x20), 10);
    EXPECT_TRUE(sawOrange);
}

TEST(SecurityAlertTextTest, TheTitleThenTheSentenceInBothLanguages) {
    {
        // Built and read in its own scope before the French guard exists, so it shows the English
        // wording.
        SecurityAlertText text(SecurityAlertType::signingPublicKeyChanged);
        EXPECT_EQ(text.accessibleName(),
                  QStringLiteral("Security alert Your signing public key has changed on the server, which is abnormal. "
                                 "Please contact your administrator."));
    }
    guitest::ScopedLanguage french(AppLanguage::french);
    const QString sentence = SecurityAlertMethod::trad(SecurityAlertType::shamirConfigChainIntegrityBroken);
    // In French the sentence itself brings the no-break space and the colon, so the title is put
    // before it with no further space, as the accessible name below confirms.
    EXPECT_TRUE(sentence.startsWith(QStringLiteral("\u00A0: Un comportement anormal")));
    SecurityAlertText text(SecurityAlertType::shamirConfigChainIntegrityBroken);
    EXPECT_TRUE(text.accessibleName().startsWith(QStringLiteral("Alerte de sécurité\u00A0: ")));
}

TEST(VaultKindLabelTest, LargeAndSmallFormsInBothLanguages) {
    struct Case {
        AppLanguage language;
        bool large;
        QString pro, perso;
    };
    for (const Case& c : {Case{AppLanguage::english, true, "PRO VAULT", "PERSONAL VAULT"},
                          Case{AppLanguage::french, true, "COFFRE-FORT PRO", "COFFRE-FORT PERSONNEL"},
                          Case{AppLanguage::english, false, "PRO", "PERSO"},
                          Case{AppLanguage::french, false, "PRO", "PERSO"}}) {
        // The language is set before the labels are built and is put back at the end of each
        // round, so no case leaks into the next.
        guitest::ScopedLanguage language(c.language);
        ProVaultLabel pro(c.large);
        PersoVaultLabel perso(c.large);
        EXPECT_EQ(pro.text(), c.pro);
        EXPECT_EQ(perso.text(), c.perso);
        EXPECT_EQ(pro.background(), QColor(0xC6, 0xC5, 0xF9));
        EXPECT_EQ(perso.background(), QColor(0xB2, 0xF5, 0xEA));
        // Only the text colour depends on the size; the backgrounds above are the same in all four
        // cases.
        EXPECT_EQ(pro.foreground(), c.large ? QColor(0x40, 0x3E, 0xDD) : QColor(Qt::white));
        EXPECT_EQ(perso.foreground(), c.large ? QColor(0x1D, 0x40, 0x44) : QColor(0x11, 0x11, 0x11));
    }
}

TEST(FolderIconTest, ByKindGreyedAndNot) {
    struct Case {
        bool shared, greyed;
        const char* asset;
        QColor color;
    };
    // The two flags act separately: shared picks the drawing and greyed picks the colour, so all
    // four combinations are listed.
    for (const Case& c : {Case{false, false, "assets/icons/folder.svg", QColor(0x32, 0x32, 0x32)},
                          Case{false, true, "assets/icons/folder.svg", QColor(0xC0, 0xC3, 0xD0)},
                          Case{true, false, "assets/icons/folder_shared.svg", QColor(0x32, 0x32, 0x32)},
                          Case{true, true, "assets/icons/folder_shared.svg", QColor(0xC0, 0xC3, 0xD0)}}) {
        FolderIcon icon(c.shared, c.greyed);
        EXPECT_EQ(icon.assetPath(), QString::fromLatin1(c.asset));
        EXPECT_EQ(icon.color(), c.color);
        EXPECT_EQ(icon.width(), 24);
        // A null pixmap has no pixels to search, so the test ends here instead of failing later
        // with a less clear message.
        ASSERT_FALSE(icon.pixmap().isNull());
        // The glyph is drawn in the icon's colour (the font is installed in the test image).
        const QImage image = icon.pixmap().toImage();
        bool tinted = false;
        // One fully opaque pixel of the right colour is enough. Softened edge pixels are partly
        // transparent and are passed over.
        for (int y = 0; y < image.height() && !tinted; ++y)
            for (int x = 0; x < image.width() && !tinted; ++x)
                tinted = image.pixelColor(x, y).alpha() == 255 && guitest::near(image.pixelColor(x, y), c.color);
        EXPECT_TRUE(tinted);
    }
}

}  // namespace
