#pragma once

// The icons of the screens: glyphs of the Material Icons font (Debian package
// fonts-material-design-icons-iconfont), by the names of the package's CSS.
// A name must be in the table of Icons.cpp (add the code point from the
// package's css/material-design-icons.css when a screen needs another).
//
//     button->setIcon(Icons::icon("info", TessarynColors::primary));
//
// Without the font the glyphs draw as nothing (TessarynThemeData logs its
// absence once at start); an unknown name gives an empty icon.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QStringView>

#include <functional>
#include <optional>

class Icons {
public:
    static constexpr const char* kFamily = "Material Icons";

    // The glyph's code point, or none for a name not in the table.
    static std::optional<char32_t> codePoint(QStringView name);
    // The icon font at a pixel size.
    static QFont font(int pixelSize);
    // The glyph in colour, size x size logical pixels at the given device
    // pixel ratio (drawn once, then kept in the pixmap cache). UI thread only.
    static QPixmap pixmap(QStringView name, const QColor& color, int size = 24, qreal devicePixelRatio = 1.0);
    // The picture named picture in colour at that size and ratio, drawn by
    // draw the first time, then kept in the pixmap cache (as glyphs are).
    static QPixmap cachedPixmap(const QString& picture, const QColor& color, int size, qreal devicePixelRatio,
                                const std::function<QPixmap()>& draw);
    // The glyph as an icon (normal and disabled, the latter at 38 % opacity).
    static QIcon icon(QStringView name, const QColor& color, int size = 24);
    // The names of the table, in order.
    static QStringList names();

private:
    static QPixmap drawGlyph(QStringView name, const QColor& color, int size, qreal devicePixelRatio);
};
