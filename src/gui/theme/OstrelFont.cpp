/*
 * Defines the shared text styles: the macro expands each table row into an accessor that holds its
 * style in a function-local static and returns it by const reference. A new row also needs its
 * declaration in the class.
 */
#include "gui/theme/OstrelFont.h"

QFont OstrelFont::font(const char* family, int pixelSize, int weight, bool italic, qreal letterSpacing) {
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixelSize);
    // Qt's setWeight takes the enum, so plain numbers such as 400 or 700 need the cast.
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    // Zero leaves the spacing unset, so a widget given this font can still inherit it, for
    // instance the 0.25 of the application font.
    if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    // Never another family's glyphs for a missing weight: the nearest face of this one.
    f.setStyleStrategy(QFont::PreferQuality);
    return f;
}

namespace {

TextStyle inter(int size, int weight, qreal lineHeight, bool italic = false) {
    return {OstrelFont::font(OstrelFont::kInter, size, weight, italic), lineHeight};
}

}  // namespace

// Variadic because braces don't shield commas from the preprocessor: codeMono's TextStyle{...,
// 1.0} arrives as two arguments, which __VA_ARGS__ rejoins.
#define TESSARYN_TEXT_STYLE(name, ...)           \
    const TextStyle& OstrelFont::name() {        \
        static const TextStyle style = __VA_ARGS__; \
        return style;                            \
    }

TESSARYN_TEXT_STYLE(title, inter(48, 700, 1.0))
TESSARYN_TEXT_STYLE(subTitle, inter(30, 700, 1.2))
TESSARYN_TEXT_STYLE(elementTitle, inter(20, 700, 1.33))
TESSARYN_TEXT_STYLE(elementSubTitle, inter(20, 400, 1.2))
TESSARYN_TEXT_STYLE(bodyNormal, inter(16, 400, 1.3))
TESSARYN_TEXT_STYLE(bodyMedium, inter(16, 500, 1.3))
TESSARYN_TEXT_STYLE(bodySemiBold, inter(16, 600, 1.3))
TESSARYN_TEXT_STYLE(tableHeader, inter(16, 600, 1.3))
TESSARYN_TEXT_STYLE(bodyExtraBold, inter(16, 700, 1.3))
TESSARYN_TEXT_STYLE(bodyItalic, inter(16, 400, 1.3, true))
TESSARYN_TEXT_STYLE(hintRegular, inter(14, 400, 1.5))
TESSARYN_TEXT_STYLE(hintMedium, inter(14, 500, 1.3))
TESSARYN_TEXT_STYLE(hintItalic, inter(14, 400, 1.3, true))
TESSARYN_TEXT_STYLE(tag, inter(14, 600, 1.5))
TESSARYN_TEXT_STYLE(xsSemiBold, inter(12, 600, 1.33))
TESSARYN_TEXT_STYLE(codeMono, TextStyle{OstrelFont::font(OstrelFont::kNotoSansMono, 20, 700), 1.0})

#undef TESSARYN_TEXT_STYLE
