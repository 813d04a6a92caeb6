#pragma once

// The pictures of the screens, compiled into the resources under ":/assets/"
// (files in src/gui/assets/, listed in src/gui/CMakeLists.txt). Screens name
// an asset by its path as the screens' texts give it ("assets/app_icon128.png").
//
//     label->setPixmap(SvgGenImage("assets/logo.svg").svg(120, 40));
//
// An SVG asset that has a Material glyph of the same meaning may be served
// from the icon font instead of a file: its path is listed with the glyph's
// name in Assets.cpp (kGlyphAssets); svg() then draws the glyph.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

class SvgGenImage {
public:
    explicit SvgGenImage(QString assetPath) : m_path(std::move(assetPath)) {}

    const QString& path() const { return m_path; }
    // ":/" + path.
    QString resourcePath() const;
    // The picture's own size (24 x 24 for a glyph); empty when the asset is missing.
    QSize defaultSize() const;

    // The picture scaled to fit inside width x height (keeping its proportions)
    // and centred in that box; a missing side follows from the other one and
    // the picture's proportions, both missing give its own size. colorFilter
    // paints every drawn pixel in that colour (its alpha kept). A missing
    // asset gives an empty pixmap of the box's size.
    QPixmap svg(std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
                std::optional<QColor> colorFilter = std::nullopt, qreal devicePixelRatio = 1.0) const;
    // svg(size, size, color, devicePixelRatio), drawn once and then served
    // from the pixmap cache, as Icons::pixmap serves glyphs: for painters that
    // draw the same picture on every row of every frame. UI thread only.
    QPixmap icon(int size, const QColor& color, qreal devicePixelRatio = 1.0) const;

private:
    QString m_path;
};

class AssetGenImage {
public:
    explicit AssetGenImage(QString assetPath) : m_path(std::move(assetPath)) {}

    const QString& path() const { return m_path; }
    QString resourcePath() const;
    // The bitmap; null when the asset is missing.
    QImage image() const;

private:
    QString m_path;
};
