#pragma once

// The colours of the theme's roles, for screens that paint (the style sheet
// of TessarynThemeData carries the same values).

#include <QColor>

namespace TessarynColors {
inline const QColor primary{0x4D, 0x54, 0xD1};
inline const QColor onPrimary{Qt::white};
inline const QColor secondary{0x96, 0x94, 0xFE};
inline const QColor error{0xE5, 0x3E, 0x3E};
inline const QColor surface{Qt::white};
inline const QColor onSurface{0x11, 0x11, 0x11};
inline const QColor icon{0x32, 0x32, 0x32};
inline const QColor outline{0x58, 0x60, 0x81, 102};  // #586081 at 40 %
inline const QColor appBar{0xEE, 0xEE, 0xEE};
inline const QColor appBarTitle{0x36, 0x6C, 0xFC};
inline const QColor tabIndicator{0x8D, 0xAB, 0xFF};
inline const QColor floatingButton{0x8D, 0xAB, 0xFF};
inline const QColor switchOn{0x38, 0xB2, 0xAC};
inline const QColor warning{0xDD, 0x6B, 0x20};  // advice, reset actions
inline const QColor barrier{0x11, 0x11, 0x11, 128};  // the loader's barrier: #111111 at 50 %
}  // namespace TessarynColors
