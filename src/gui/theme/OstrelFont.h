#pragma once

// The named text styles every screen uses: a font (Inter, or Noto Sans Mono
// for codeMono; pixel sizes) and a line height as a multiple of the size.
// None carries a colour: text takes the surrounding one (#111111) unless the
// screen sets another. Each style is built once, on first use.
//
//     label->setFont(OstrelFont::bodySemiBold().font);
//
// xsSemiBold is Inter SemiBold at 12 (the static face, Qt having no control of
// a variable font's weight axis).

#include <QFont>

struct TextStyle {
    QFont font;
    qreal lineHeight = 1.0;  // multiple of the pixel size
};

class OstrelFont {
public:
    static constexpr const char* kInter = "Inter";
    static constexpr const char* kNotoSansMono = "Noto Sans Mono";

    static const TextStyle& title();
    static const TextStyle& subTitle();
    static const TextStyle& elementTitle();
    static const TextStyle& elementSubTitle();
    static const TextStyle& bodyNormal();
    static const TextStyle& bodyMedium();
    static const TextStyle& bodySemiBold();
    static const TextStyle& tableHeader();
    static const TextStyle& bodyExtraBold();
    static const TextStyle& bodyItalic();
    static const TextStyle& hintRegular();
    static const TextStyle& hintMedium();
    static const TextStyle& hintItalic();
    static const TextStyle& tag();
    static const TextStyle& xsSemiBold();
    static const TextStyle& codeMono();

    // A font of the family at a pixel size and weight.
    static QFont font(const char* family, int pixelSize, int weight, bool italic = false, qreal letterSpacing = 0);
};
