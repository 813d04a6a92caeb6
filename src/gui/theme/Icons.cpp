/*
 * Turns icon names into pictures by drawing characters of an icon font. A name is looked up in a
 * sorted table to get its code point, drawGlyph paints that character on a transparent pixmap, and
 * cachedPixmap keeps the result in Qt's application-wide pixmap cache. Callers enter through
 * pixmap for a single picture or icon for a normal and disabled pair; cachedPixmap also serves
 * pictures drawn by others.
 */
#include "gui/theme/Icons.h"

#include <QPainter>
#include <QPixmapCache>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The name points to a string literal, so the table can be constexpr and its entries never need
// freeing.
struct Glyph {
    const char* name;
    char32_t codePoint;
};

// Sorted by name. Code points from the package's css/material-design-icons.css.
constexpr std::array kGlyphs = std::to_array<Glyph>({
    {"_123", 0xEB8D},
    {"access_time", 0xE192},
    {"add", 0xE145},
    {"add_circle_outline", 0xE148},
    {"arrow_back", 0xE5C4},
    {"arrow_downward", 0xE5DB},
    {"backspace", 0xE14A},
    {"block", 0xE14B},
    {"cancel", 0xE5C9},
    {"check", 0xE5CA},
    {"check_box_outline_blank", 0xE835},
    {"check_circle", 0xE86C},
    {"checklist", 0xE6B1},
    {"chevron_left", 0xE5CB},
    {"chevron_right", 0xE5CC},
    {"close", 0xE5CD},
    {"cloud", 0xE2BD},
    {"cloud_off", 0xE2C1},
    {"content_copy", 0xE14D},
    {"credit_card", 0xE870},
    {"delete", 0xE872},
    {"deselect", 0xEBB6},
    {"devices", 0xE1B1},
    {"dialpad", 0xE0BC},
    {"done_all", 0xE877},
    {"download", 0xF090},
    {"drive_file_move", 0xE675},
    {"edit", 0xE3C9},
    {"email", 0xE0BE},
    {"error", 0xE000},
    {"exit_to_app", 0xE879},
    {"expand_less", 0xE5CE},
    {"expand_more", 0xE5CF},
    {"extension", 0xE87B},
    {"feedback", 0xE87F},
    {"filter_list", 0xE152},
    {"fingerprint", 0xE90D},
    {"folder", 0xE2C7},
    {"folder_shared", 0xE2C9},
    {"gpp_bad", 0xF012},
    {"gpp_good", 0xF013},
    {"gpp_maybe", 0xF014},
    {"group", 0xE7EF},
    {"group_add", 0xE7F0},
    {"help_outline", 0xE8FD},
    {"history", 0xE889},
    {"http", 0xE902},
    {"info", 0xE88E},
    {"keyboard_double_arrow_down", 0xEAD0},
    {"keyboard_double_arrow_right", 0xEAC9},
    {"label", 0xE892},
    {"language", 0xE894},
    {"launch", 0xE895},
    {"link", 0xE157},
    {"link_off", 0xE16F},
    {"lock", 0xE897},
    {"lock_open", 0xE898},
    {"logout", 0xE9BA},
    {"mail", 0xE158},
    {"more_horiz", 0xE5D3},
    {"more_vert", 0xE5D4},
    {"note", 0xE06F},
    {"open_in_new", 0xE89E},
    {"people", 0xE7FB},
    {"person", 0xE7FD},
    {"person_add", 0xE7FE},
    {"person_remove", 0xEF66},
    {"playlist_remove", 0xEB80},
    {"qr_code_scanner", 0xF206},
    {"refresh", 0xE5D5},
    {"remove", 0xE15B},
    {"remove_circle_outline", 0xE15D},
    {"restart_alt", 0xF053},
    {"restore", 0xE8B3},
    {"save", 0xE161},
    {"screen_lock_landscape", 0xE1BE},
    {"search", 0xE8B6},
    {"select_all", 0xE162},
    {"settings", 0xE8B8},
    {"share", 0xE80D},
    {"shield", 0xE9E0},
    {"support", 0xEF73},
    {"sync", 0xE627},
    {"sync_problem", 0xE629},
    {"visibility", 0xE8F4},
    {"visibility_off", 0xE8F5},
    {"vpn_key", 0xE0DA},
    {"warning", 0xE002},
    {"web", 0xE051},
});

}  // namespace

std::optional<char32_t> Icons::codePoint(QStringView name) {
    // Binary search, so an entry added out of order can make names unfindable. The order is by
    // character code: '_' comes before the lowercase letters, which puts "check_circle" ahead of
    // "checklist".
    const auto it = std::lower_bound(kGlyphs.begin(), kGlyphs.end(), name, [](const Glyph& glyph, QStringView key) {
        return QLatin1String(glyph.name) < key;
    });
    // lower_bound gives the first name not below the key, which need not be equal: "lockx" lands
    // on "logout" and yields none. A key after "web" lands on end(), which must be ruled out
    // before it is dereferenced.
    if (it == kGlyphs.end() || QLatin1String(it->name) != name) return std::nullopt;
    return it->codePoint;
}

QFont Icons::font(int pixelSize) {
    QFont f(QString::fromLatin1(kFamily));
    f.setPixelSize(pixelSize);
    // Without this, Qt could take a character the icon font lacks from another font and show an
    // unrelated shape.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap Icons::pixmap(QStringView name, const QColor& color, int size, qreal devicePixelRatio) {
    // Painters ask for the same glyphs on every frame (a turning sync icon, a
    // fading toast): each is drawn once and then served from the cache.
    return cachedPixmap(QStringLiteral("tessaryn-icon:") + name.toString(), color, size, devicePixelRatio,
                        [&] { return drawGlyph(name, color, size, devicePixelRatio); });
}

QPixmap Icons::cachedPixmap(const QString& picture, const QColor& color, int size, qreal devicePixelRatio,
                            const std::function<QPixmap()>& draw) {
    // Whatever changes the picture must be in the key, or a wrong one would be served. Opaque red
    // at size 24 and ratio 2 gives "tessaryn-icon:lock:ffff0000:24:2" for a lock; the alpha is
    // included, so each step of a fade has its own entry. The four texts go into one arg call, so
    // a percent sign in the picture's name is not taken for a placeholder.
    const QString key = QStringLiteral("%1:%2:%3:%4")
                            .arg(picture, QString::number(color.rgba(), 16), QString::number(size),
                                 QString::number(devicePixelRatio));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    QPixmap pixmap = draw();
    // The cache may drop entries when full, which costs only a new drawing; the local pixmap is
    // returned either way.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap Icons::drawGlyph(QStringView name, const QColor& color, int size, qreal devicePixelRatio) {
    // Size 24 at ratio 2 allocates 48 x 48 device pixels. With the ratio set before the painter
    // opens, the drawing below still works in 24 x 24 logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until filled. This also makes the picture for an unknown
    // name fully transparent.
    pixmap.fill(Qt::transparent);
    const std::optional<char32_t> glyph = codePoint(name);
    if (!glyph) return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(size));
    painter.setPen(color);
    // The length 1 is required, since a single code point has no terminating zero.
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(&*glyph, 1));
    return pixmap;
}

QIcon Icons::icon(QStringView name, const QColor& color, int size) {
    QIcon icon;
    icon.addPixmap(pixmap(name, color, size, 2.0), QIcon::Normal);
    QColor disabled = color;
    // Scales the colour's own alpha instead of replacing it: a colour at 0.5 becomes 0.19 when
    // disabled. Supplying this picture keeps Qt from deriving its own disabled look.
    disabled.setAlphaF(color.alphaF() * 0.38);
    icon.addPixmap(pixmap(name, disabled, size, 2.0), QIcon::Disabled);
    return icon;
}

QStringList Icons::names() {
    QStringList out;
    for (const Glyph& glyph : kGlyphs) out.append(QLatin1String(glyph.name));
    return out;
}
