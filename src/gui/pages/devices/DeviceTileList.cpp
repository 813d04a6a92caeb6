/*
 * Turns a set of devices into list rows and measures, paints and handles input for them. View rows
 * and device positions differ by one, and deviceOfRow and rowOfDevice are the bridge: with 3
 * devices, rows 1 to 3 are positions 0 to 2. The delegate takes a tile's texts and flags from the
 * model's roles, so a model shapes its tiles through deviceData. Keys, clicks and right-clicks
 * that ask for a menu all end in requestMenu, which checks the tile and emits menuRequested;
 * opening the menu is left to the receiver. The header's height reaches the delegate through a
 * callback into the list.
 */
#include "gui/pages/devices/DeviceTileList.h"

#include "gui/l10n/ExternalText.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/TileList.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kDeviceTileDivider{0xEA, 0xEB, 0xEF};
const QColor kDeviceTileName{0x11, 0x11, 0x11};
const QColor kDeviceTileHint{0x58, 0x60, 0x81};

// The larger of the font's real height and the style's line height, so glyphs are not cut when the
// style is tighter than the font. A 16 px font with factor 1.5 gives 24, unless its metrics are
// taller. A font sized in points has pixelSize() -1, and then the metrics alone decide.
int deviceTileLineHeight(const TextStyle& style) {
    return std::max(QFontMetrics(style.font).height(), qRound(style.font.pixelSize() * style.lineHeight));
}

// Both tileSizeHint and paintTile take their lines from here, so the measured height and the
// number of painted lines agree. A warning counts as one line however many detail lines the device
// has.
QStringList deviceTileLines(const QModelIndex& index) {
    const QString warning = index.data(DeviceListRole::warningLine).toString();
    if (!warning.isEmpty()) return {warning};
    return index.data(DeviceListRole::detailLines).toStringList();
}

}  // namespace

// A valid parent has no children, as in every flat list model. The 2 extra rows exist even without
// devices, so an empty list still shows its header.
int DeviceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : deviceCount() + 2; }

int DeviceListModel::deviceOfRow(int row) const { return row >= 1 && row <= deviceCount() ? row - 1 : -1; }

// The kind is answered first because it is the one role that the header and the blank row have
// too. For them every other role gives an invalid QVariant, which reads as an empty string or
// false.
QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int device = deviceOfRow(index.row());
    if (role == DeviceListRole::kind) {
        const DeviceRowKind kind = index.row() == 0 ? DeviceRowKind::header
                                   : device < 0     ? DeviceRowKind::footer
                                                    : DeviceRowKind::device;
        return static_cast<int>(kind);
    }
    if (device < 0) return {};
    // The spoken and plain text is built here from name and isCurrent, so subclasses need not
    // answer these two roles. It matches what paintTile draws, for example "Laptop (current)".
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        QString text = externalDisplayText(deviceData(device, DeviceListRole::name).toString());
        if (deviceData(device, DeviceListRole::isCurrent).toBool()) text += QStringLiteral(" (") + tr("current") + u')';
        return text;
    }
    return deviceData(device, role);
}

// The header and the blank row get no flags at all, so the view can neither select them nor treat
// them as enabled items.
Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || deviceOfRow(index.row()) < 0) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Only the size hint of row 0 is announced. The device rows keep their data, so there is no reset
// and the current tile is kept.
void DeviceListModel::notifyHeaderChanged() {
    if (rowCount() > 0) emit dataChanged(index(0), index(0), {Qt::SizeHintRole});
}

// ---------------------------------------------------------------------------

DeviceTileDelegate::DeviceTileDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// A square at the row's right edge, centred vertically. QRect::right() is the last pixel inside
// the row, hence the + 1: in a row 400 wide starting at 0 the square covers x 352 to 399.
// Painting, hit testing and menu placement share this function and must stay in step.
QRect DeviceTileDelegate::menuRect(const QRect& row) {
    return QRect(row.right() - kMenuWidth + 1, row.top() + (row.height() - kMenuWidth) / 2, kMenuWidth, kMenuWidth);
}

QSize DeviceTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto kind = static_cast<DeviceRowKind>(index.data(DeviceListRole::kind).toInt());
    const int width = option.rect.width();
    // Until setHeaderHeight has been called the header row is 0 high.
    if (kind == DeviceRowKind::header) return QSize(width, m_headerHeight ? m_headerHeight(width) : 0);
    if (kind == DeviceRowKind::footer) return QSize(width, DeviceListModel::kFooterHeight);
    return tileSizeHint(option, index);
}

QSize DeviceTileDelegate::tileSizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = option.rect.width();
    const int lines = static_cast<int>(deviceTileLines(index).size());
    const int height = kPadding + deviceTileLineHeight(OstrelFont::elementTitle()) +
                       lines * deviceTileLineHeight(OstrelFont::hintRegular()) + kPadding;
    // The floor of 56 leaves 4 px above and below the 48 px menu button when the text is short. It
    // applies to tiles without a menu as well.
    return QSize(width, std::max(height, kMenuWidth + 2 * 4));
}

void DeviceTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto kind = static_cast<DeviceRowKind>(index.data(DeviceListRole::kind).toInt());
    if (kind == DeviceRowKind::device) paintTile(painter, option, index);
}

// Works from left to right, then downwards: in a row starting at 0 the icon is at x 12 and the
// text at 48 (12 + 24 + 12). The text's width ends at the menu button, or 12 before the row's last
// pixel when there is none.
void DeviceTileDelegate::paintTile(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect row = option.rect;
    const qreal ratio = painter->device()->devicePixelRatioF();
    // The view paints its rows with one painter, so the pen and font set here must be restored at
    // the end.
    painter->save();
    // The divider belongs to the top of each tile, which also separates the first one from the
    // header. The focus tint starts 1 px lower so that it does not cover the line.
    painter->fillRect(QRect(row.left(), row.top(), row.width(), 1), kDeviceTileDivider);
    const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active) &&
                         TessarynThemeData::focusRingsShown();
    if (focused) painter->fillRect(row.adjusted(0, 1, 0, 0), QColor(0x4D, 0x54, 0xD1, 20));

    int x = row.left() + kPadding;
    const int titleHeight = deviceTileLineHeight(OstrelFont::elementTitle());
    int y = row.top() + kPadding;
    painter->drawPixmap(x, y + (titleHeight - kIconSize) / 2, Icons::pixmap(u"devices", TessarynColors::icon, kIconSize, ratio));
    x += kIconSize + kPadding;
    const bool hasMenu = index.data(DeviceListRole::hasMenu).toBool();
    const int right = hasMenu ? menuRect(row).left() : row.right() - kPadding;
    // A very narrow row would give a negative width; 0 elides the texts instead.
    const int room = std::max(0, right - x);

    // The name, then " (current)" for this device; the name gives way first.
    painter->setFont(OstrelFont::elementTitle().font);
    // The painter's own metrics: those of its device, which the drawn text follows.
    const QFontMetrics titleMetrics = painter->fontMetrics();
    const QString suffix = index.data(DeviceListRole::isCurrent).toBool()
                               ? QStringLiteral(" (") + DeviceListModel::tr("current") + u')'
                               : QString();
    // The suffix is measured before the name is cut. With 304 px of room and a 60 px suffix, the
    // name gets at most 244 px, so the suffix is still drawn whole when the name is long.
    const int suffixWidth = titleMetrics.horizontalAdvance(suffix);
    const QString name = titleMetrics.elidedText(externalDisplayText(index.data(DeviceListRole::name).toString()),
                                                 Qt::ElideRight, std::max(0, room - suffixWidth));
    painter->setPen(kDeviceTileName);
    // drawText reports here the area the name really took. The suffix starts right after it, not
    // at the end of the room reserved for the name.
    QRect nameRect;
    painter->drawText(QRect(x, y, std::max(0, room - suffixWidth), titleHeight),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name, &nameRect);
    if (!suffix.isEmpty()) {
        painter->setPen(TessarynColors::primary);
        painter->drawText(QRect(nameRect.right() + 1, y, suffixWidth, titleHeight),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, suffix);
    }
    y += titleHeight;

    const int lineHeight = deviceTileLineHeight(OstrelFont::hintRegular());
    const bool warning = !index.data(DeviceListRole::warningLine).toString().isEmpty();
    painter->setFont(OstrelFont::hintRegular().font);
    const QFontMetrics hintMetrics = painter->fontMetrics();
    painter->setPen(warning ? TessarynColors::warning : kDeviceTileHint);
    for (const QString& line : deviceTileLines(index)) {
        painter->drawText(QRect(x, y, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          hintMetrics.elidedText(externalDisplayText(line), Qt::ElideRight, room));
        y += lineHeight;
    }
    if (hasMenu) {
        const QRect menu = menuRect(row);
        // For a 48 px square, center() falls on offset 23, so - 12 + 1 puts the 24 px icon at
        // offset 12, with 12 px on both sides.
        painter->drawPixmap(menu.center().x() - kIconSize / 2 + 1, menu.center().y() - kIconSize / 2 + 1,
                            Icons::pixmap(u"more_vert", TessarynColors::icon, kIconSize, ratio));
    }
    painter->restore();
}

// ---------------------------------------------------------------------------

DeviceTileList::DeviceTileList(DeviceListModel* model, QWidget* header, QWidget* parent, DeviceTileDelegate* delegate)
    : HeaderListView(header, parent), m_model(model),
      m_delegate(delegate ? delegate : new DeviceTileDelegate(this)) {
    // A delegate passed in by the caller becomes the list's child here, and is deleted with it.
    m_delegate->setParent(this);
    setUpTileList(this, m_model, m_delegate);
    m_delegate->setHeaderHeight([this](int width) { return headerHeight(width); });
}

// Gives a position among the devices, not a view row: view row 3 is device 2.
int DeviceTileList::currentDevice() const {
    return currentIndex().isValid() ? m_model->deviceOfRow(currentIndex().row()) : -1;
}

void DeviceTileList::headerChanged() { m_model->notifyHeaderChanged(); }

// The one gate for menus: rows that are not devices and tiles without a menu are ignored, so
// callers may pass any row. Without a position, as for keys and clicks on the button, the menu is
// placed at the button's bottom left corner; visualRect is in viewport coordinates, so the
// viewport does the mapping.
void DeviceTileList::requestMenu(int row, std::optional<QPoint> globalPosition) {
    const int device = m_model->deviceOfRow(row);
    if (device < 0 || !m_model->index(row).data(DeviceListRole::hasMenu).toBool()) return;
    const QRect rect = visualRect(m_model->index(row));
    emit menuRequested(device, globalPosition ? *globalPosition
                                              : viewport()->mapToGlobal(DeviceTileDelegate::menuRect(rect).bottomLeft()));
}

void DeviceTileList::moveCurrent(int step) {
    const int count = m_model->deviceCount();
    if (count == 0) return;
    const int device = currentDevice();
    // With no current tile, Down starts at the first and Up at the last. Otherwise the ends hold:
    // with 3 devices, Down on device 2 stays on 2 and does not wrap.
    const int next = device < 0 ? (step > 0 ? 0 : count - 1) : std::clamp(device + step, 0, count - 1);
    const QModelIndex index = m_model->index(DeviceListModel::rowOfDevice(next));
    // NoUpdate moves the current tile without touching the selection, here and in the mouse
    // handlers.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
}

void DeviceTileList::keyPressEvent(QKeyEvent* event) {
    // Arrow keys may carry KeypadModifier, from the number pad or on macOS, and still count as
    // plain. Arrows with Shift or Ctrl go to the base class.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        if (currentIndex().isValid()) requestMenu(currentIndex().row(), std::nullopt);
        return;
    }
    if (plain && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        moveCurrent(event->key() == Qt::Key_Down ? 1 : -1);
        return;
    }
    HeaderListView::keyPressEvent(event);
}

void DeviceTileList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    // Other buttons and clicks outside the tiles keep the base class's handling. A left click on a
    // tile is fully handled here: it makes the tile current, and opens the menu only when it hits
    // the button's square.
    if (event->button() != Qt::LeftButton || !index.isValid() || m_model->deviceOfRow(index.row()) < 0) {
        HeaderListView::mouseReleaseEvent(event);
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (DeviceTileDelegate::menuRect(visualRect(index)).contains(position)) requestMenu(index.row(), std::nullopt);
}

void DeviceTileList::contextMenuEvent(QContextMenuEvent* event) {
    // A right-click acts on the tile under the pointer and opens the menu there. A request from
    // the keyboard has no useful pointer position, so it takes the current tile and the button's
    // corner.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex index = indexAt(event->pos());
        if (!index.isValid()) return;
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        requestMenu(index.row(), event->globalPos());
        return;
    }
    if (currentIndex().isValid()) requestMenu(currentIndex().row(), std::nullopt);
}

// ---------------------------------------------------------------------------

DeviceListHeader::DeviceListHeader(const QString& intro, const QString& warning, QWidget* parent)
    : QWidget(parent), m_warning(new AdviceTile(warning)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* text = new QLabel(intro);
    // Shown literally, so characters such as < in a translation are not read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(OstrelFont::hintRegular().font);
    column->addWidget(text);
    column->addWidget(m_warning);
    // Hidden until setWarningShown(true). A hidden widget takes no room in the layout, so showing
    // or hiding it changes the header's height.
    m_warning->hide();
}

void DeviceListHeader::setWarningShown(bool shown) { m_warning->setVisible(shown); }
