/*
 * Turns an asset path into pixels. A path is first looked up in the glyph table; a match is drawn
 * through Icons, and any other path is read from the resource under ":/". SvgGenImage::svg() works
 * out the box, scales the picture into it and colours it afresh on each call, while icon() puts
 * the pixmap cache in front of svg(). AssetGenImage loads its bitmap directly, without the glyph
 * table.
 */
#include "gui/app/Assets.h"

#include "gui/theme/Icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <utility>

namespace {

struct GlyphAsset {
    const char* path;
    const char* glyph;
};

// SVG assets served from the icon font: the asset's path, the glyph's name.
constexpr std::array<GlyphAsset, 6> kGlyphAssets{{
    {"assets/icons/digicode.svg", "dialpad"},
    {"assets/icons/website.svg", "language"},
    {"assets/icons/neutral.svg", "lock"},
    {"assets/icons/folder.svg", "folder"},
    {"assets/icons/folder_shared.svg", "folder_shared"},
    {"assets/icons/qr_code_scanner.svg", "qr_code_scanner"},
}};

const char* glyphOf(const QString& path) {
    for (const GlyphAsset& entry : kGlyphAssets) {
        if (path == QLatin1String(entry.path)) return entry.glyph;
    }
    return nullptr;
}

QString resourceOf(const QString& path) { return QStringLiteral(":/") + path; }

}  // namespace

QString SvgGenImage::resourcePath() const { return resourceOf(m_path); }

QSize SvgGenImage::defaultSize() const {
    // The table is asked before the resource, so a listed path has a size even when no such file
    // exists.
    if (glyphOf(m_path)) return {24, 24};
    if (!QFile::exists(resourcePath())) return {};
    QSvgRenderer renderer(resourcePath());
    if (!renderer.isValid()) return {};
    return renderer.defaultSize();
}

QPixmap SvgGenImage::svg(std::optional<int> width, std::optional<int> height, std::optional<QColor> colorFilter,
                         qreal devicePixelRatio) const {
    const char* glyph = glyphOf(m_path);
    QSvgRenderer renderer;
    // 24 x 24 also stands in for a missing or unreadable file, so a box can still be worked out:
    // width 40 alone then gives 40 x 40.
    QSizeF own(24, 24);
    if (!glyph && QFile::exists(resourcePath())) {
        renderer.load(resourcePath());
        if (renderer.isValid()) own = renderer.viewBoxF().size().isEmpty() ? QSizeF(renderer.defaultSize())
                                                                         : renderer.viewBoxF().size();
    }
    const qreal aspect = own.height() > 0 ? own.width() / own.height() : 1.0;
    QSizeF box(own);
    if (width && height) box = QSizeF(*width, *height);
    else if (width) box = QSizeF(*width, *width / aspect);
    else if (height) box = QSizeF(*height * aspect, *height);

    const QSize boxPixels = (box * devicePixelRatio).toSize();
    // A box with an empty side becomes one pixel, because a painter cannot begin on a null pixmap.
    QPixmap pixmap(boxPixels.isEmpty() ? QSize(1, 1) : boxPixels);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    if (!glyph && !renderer.isValid()) return pixmap;

    // The smaller ratio makes the whole picture fit. A 120 x 40 picture in a 60 x 60 box gets
    // scale 0.5, is drawn 60 x 20 and starts at (0, 20).
    const qreal scale = std::min(box.width() / own.width(), box.height() / own.height());
    const QSizeF drawn = own * scale;
    const QRectF target(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (glyph) {
        const int side = qRound(std::min(drawn.width(), drawn.height()));
        painter.drawPixmap(target.toRect(), Icons::pixmap(QString::fromLatin1(glyph), colorFilter.value_or(QColor(Qt::black)),
                                                          side, devicePixelRatio));
        return pixmap;
    }
    renderer.render(&painter, target);
    if (colorFilter) {
        // SourceIn keeps the alpha already in the pixmap and takes the colour from the fill, so
        // filling the whole box leaves its empty parts transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), box), *colorFilter);
    }
    return pixmap;
}

QPixmap SvgGenImage::icon(int size, const QColor& color, qreal devicePixelRatio) const {
    return Icons::cachedPixmap(QStringLiteral("tessaryn-asset:") + m_path, color, size, devicePixelRatio,
                               [&] { return svg(size, size, color, devicePixelRatio); });
}

QString AssetGenImage::resourcePath() const { return resourceOf(m_path); }

QImage AssetGenImage::image() const { return QImage(resourcePath()); }
