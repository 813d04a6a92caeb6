/*
 * Holds, draws and handles input for flat lists of recipients. The model stores the rows as plain
 * values and announces changes, the delegate turns each row into pixels and heights, and the list
 * turns keys and clicks into the signals toggleRequested, menuRequested and activated. Input never
 * alters a row here: a check mark changes only when setRow or setRows puts new values in. Painting
 * and hit-testing share the same static rectangles, so what is clicked is what was drawn. Rows
 * other than recipients are skipped by the keyboard and ignored by the mouse.
 */
#include "gui/pages/vault/shared_vault/RecipientRows.h"

#include "gui/l10n/ExternalText.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/TileList.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor kRecipientDivider{0xEA, 0xEB, 0xEF};
const QColor kRecipientBoxBorder{0xD5, 0xD8, 0xE2};
const QColor kRecipientText{0x11, 0x11, 0x11};
const QColor kRecipientGrey{0xC0, 0xC3, 0xD0};
const QColor kRecipientHint{0x58, 0x60, 0x81};
const QColor kRecipientPickedFill{0xF1, 0xF5, 0xFF};
const QColor kRecipientMeDot{0x38, 0xB2, 0xAC};
const QColor kRecipientTag{0x96, 0x94, 0xFE};
// Blank pixels under a box. sizeHint adds them to the sectionEnd row and paint leaves them empty.
constexpr int kRecipientSectionGap = 16;

// The larger of the font's real height and the style's line height, so tall glyphs are not cut: 16
// pixels at a factor of 1.5 give 24, unless the font itself needs more. A font sized in points has
// a pixelSize of -1, and then the font's own height wins.
int recipientLineHeight(const TextStyle& style) {
    return std::max(QFontMetrics(style.font).height(), qRound(style.font.pixelSize() * style.lineHeight));
}

// The part of the row its content may use. A boxed row 360 wide loses 12 on each side, leaving 336
// from x = 12; an unboxed one keeps the full width.
QRect recipientInner(const RecipientRow& row, const QRect& rect) {
    return row.boxed ? rect.adjusted(RecipientRowDelegate::kBoxMargin, 0, -RecipientRowDelegate::kBoxMargin, 0) : rect;
}

// Shared by the model's text and the delegate, so the accessible text and the drawn text carry the
// same suffix. It is translated at each call rather than stored.
QString recipientMeSuffix() { return QStringLiteral(" (") + RecipientRowModel::tr("me") + u')'; }

}  // namespace

// A valid parent has no children: the list is flat, and Qt expects 0 here for it.
int RecipientRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

// Gives the row as text for display and accessibility, built from the parts paint draws
// separately: text, " (me)", then the tag after a comma. Only recipient text passes through
// externalDisplayText, as titles and "None" are not outside data.
QVariant RecipientRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const RecipientRow& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        QString text = row.kind == RecipientRowKind::recipient ? externalDisplayText(row.text) : row.text;
        if (row.meSuffix) text += recipientMeSuffix();
        if (!row.tag.isEmpty()) text += QStringLiteral(", ") + row.tag;
        return text;
    }
    // An empty value, unlike Unchecked, tells Qt that the row has no check box at all.
    case Qt::CheckStateRole:
        if (!row.checkable) return {};
        return row.checked ? Qt::Checked : Qt::Unchecked;
    case RecipientRowRole::kind: return static_cast<int>(row.kind);
    case RecipientRowRole::checkable: return row.checkable;
    case RecipientRowRole::checked: return row.checked;
    case RecipientRowRole::hasMenu: return row.hasMenu;
    case RecipientRowRole::greyed: return row.greyed;
    case RecipientRowRole::picked: return row.picked;
    case RecipientRowRole::activatable: return row.activatable;
    case RecipientRowRole::key: return qlonglong(row.key);
    default: return {};
    }
}

// Non-recipient rows get no flags, so they are neither enabled nor selectable. A greyed recipient
// stays enabled and can still become the current row; its activation is refused in the list's
// handlers.
Qt::ItemFlags RecipientRowModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
    const RecipientRow& row = m_rows[size_t(index.row())];
    if (row.kind != RecipientRowKind::recipient) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (row.checkable) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// The swap must stay between the two reset calls, or views would read rows that no longer match
// their indexes. A reset also invalidates existing indexes and any reference obtained from rowAt.
void RecipientRowModel::setRows(std::vector<RecipientRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// A row out of range is ignored without a signal.
void RecipientRowModel::setRow(int row, RecipientRow value) {
    if (row < 0 || row >= rowCount()) return;
    m_rows[size_t(row)] = std::move(value);
    emit dataChanged(index(row), index(row));
}

// Linear search over recipients only. Since -1 is the default key, looking up -1 finds the first
// recipient that was given no key.
int RecipientRowModel::rowOfKey(int64_t key) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == RecipientRowKind::recipient && m_rows[i].key == key) return int(i);
    return -1;
}

// The model does not store the height; sizeHint asks the header callback for it again. Nothing is
// emitted unless row 0 is a header.
void RecipientRowModel::notifyHeaderChanged() {
    if (!m_rows.empty() && m_rows.front().kind == RecipientRowKind::header)
        emit dataChanged(index(0), index(0), {Qt::SizeHintRole});
}

// ---------------------------------------------------------------------------

RecipientRowDelegate::RecipientRowDelegate(const RecipientRowModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

// Centred vertically: in an unboxed row 48 high the box starts at x = 12 and 14 below the top;
// when boxed, at x = 24.
QRect RecipientRowDelegate::checkRect(const RecipientRow& row, const QRect& rect) {
    const QRect inner = recipientInner(row, rect);
    return QRect(inner.left() + kPadding, rect.top() + (rect.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
}

// The + 1 is needed because QRect::right() is the last pixel inside: for a width of 360 it is 359,
// so the button starts at 312 and ends flush with the edge.
QRect RecipientRowDelegate::menuRect(const RecipientRow& row, const QRect& rect) {
    const QRect inner = recipientInner(row, rect);
    return QRect(inner.right() - kMenuWidth + 1, rect.top() + (rect.height() - kMenuWidth) / 2, kMenuWidth, kMenuWidth);
}

QSize RecipientRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = option.rect.width();
    const RecipientRow& row = m_model->rowAt(index.row());
    switch (row.kind) {
    // Without a header callback the row collapses to zero height.
    case RecipientRowKind::header: return QSize(width, m_headerHeight ? m_headerHeight(width) : 0);
    case RecipientRowKind::footer: return QSize(width, kFooterHeight);
    case RecipientRowKind::sectionEnd: return QSize(width, 1 + kRecipientSectionGap);
    case RecipientRowKind::recipient:
    case RecipientRowKind::none: return QSize(width, kRowHeight);
    case RecipientRowKind::sectionTitle: {
        // Must equal the text width used in paint, or the description would wrap differently from
        // what was measured. For a width of 360 both give 312. The 10000 below only leaves the
        // height unbounded.
        const int room = std::max(1, width - 2 * kBoxMargin - 2 * kPadding);
        const QFontMetrics italic(OstrelFont::hintItalic().font);
        const QRect description = italic.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap,
                                                      u'(' + row.description + u')');
        // Adds up the same steps paint takes: top border, padding, title, a gap of 4, description,
        // padding, divider. With a title of 24 and a description of 20 that is 1 + 12 + 24 + 4 +
        // 20 + 12 + 1 = 74.
        return QSize(width, 1 + kPadding + recipientLineHeight(OstrelFont::elementTitle()) + 4 + description.height() +
                                kPadding + 1);
    }
    }
    return QSize(width, kRowHeight);
}

void RecipientRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const RecipientRow& row = m_model->rowAt(index.row());
    // Returns before save(), so there is nothing to restore. Each later early return has to call
    // restore() itself.
    if (row.kind == RecipientRowKind::header || row.kind == RecipientRowKind::footer) return;
    const QRect rect = option.rect;
    const QRect inner = recipientInner(row, rect);
    const qreal ratio = painter->device()->devicePixelRatioF();
    painter->save();
    // Handled before the side borders, which would otherwise run down through the blank gap under
    // the box.
    if (row.kind == RecipientRowKind::sectionEnd) {
        painter->fillRect(QRect(inner.left(), rect.top(), inner.width(), 1), kRecipientBoxBorder);
        painter->restore();
        return;
    }
    if (row.boxed) {
        painter->fillRect(QRect(inner.left(), rect.top(), 1, rect.height()), kRecipientBoxBorder);
        painter->fillRect(QRect(inner.right(), rect.top(), 1, rect.height()), kRecipientBoxBorder);
    }
    if (row.kind == RecipientRowKind::sectionTitle) {
        painter->fillRect(QRect(inner.left(), rect.top(), inner.width(), 1), kRecipientBoxBorder);
        const int x = inner.left() + kPadding;
        const int room = std::max(1, inner.width() - 2 * kPadding);
        int y = rect.top() + 1 + kPadding;
        const int titleHeight = recipientLineHeight(OstrelFont::elementTitle());
        painter->setFont(OstrelFont::elementTitle().font);
        painter->setPen(kRecipientText);
        painter->drawText(QRect(x, y, room, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          row.text);
        y += titleHeight + 4;
        painter->setFont(OstrelFont::hintItalic().font);
        painter->setPen(kRecipientHint);
        painter->drawText(QRect(x, y, room, rect.bottom() - y), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          u'(' + row.description + u')');
        painter->fillRect(QRect(inner.left(), rect.bottom(), inner.width(), 1), kRecipientDivider);
        painter->restore();
        return;
    }
    if (row.kind == RecipientRowKind::none) {
        painter->setFont(OstrelFont::hintItalic().font);
        painter->setPen(kRecipientHint);
        painter->drawText(inner.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignLeft | Qt::AlignVCenter, row.text);
        painter->restore();
        return;
    }

    // A recipient.
    if (row.picked) painter->fillRect(inner.adjusted(row.boxed ? 1 : 0, 0, row.boxed ? -1 : 0, 0), kRecipientPickedFill);
    // Drawn only between two adjacent recipients, as the first one in a section already has the
    // title's divider above it. It comes after the picked fill, which would cover it.
    if (index.row() > 0 && m_model->rowAt(index.row() - 1).kind == RecipientRowKind::recipient)
        painter->fillRect(QRect(inner.left(), rect.top(), inner.width(), 1), kRecipientDivider);
    const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active) &&
                         TessarynThemeData::focusRingsShown();
    // A translucent tint starting one pixel lower, so the divider above stays untouched.
    if (focused) painter->fillRect(inner.adjusted(0, 1, 0, 0), QColor(0x4D, 0x54, 0xD1, 20));
    painter->setRenderHint(QPainter::Antialiasing);
    // x is a cursor that each element present pushes to the right. With a check box it goes from
    // 12 to 44, and a dot then moves it to 60; absent elements take no space.
    int x = inner.left() + kPadding;
    if (row.checkable) {
        TessarynThemeData::paintCheckBox(painter, checkRect(row, rect), row.checked);
        x += kCheckSize + kPadding;
    }
    if (row.picked) {
        painter->drawPixmap(x, rect.top() + (rect.height() - 20) / 2, Icons::pixmap(u"check", TessarynColors::primary, 20, ratio));
        x += 20 + kPadding;
    }
    if (row.dot) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kRecipientMeDot);
        painter->drawEllipse(QRectF(x, rect.center().y() - 3.5, 8, 8));
        x += 8 + 8;
    }
    // right is the matching limit from the other side. In a row 360 wide without a box it is 312
    // with a menu; a tag 40 wide is then drawn from 272 and leaves 260 for the text.
    int right = row.hasMenu ? menuRect(row, rect).left() : inner.right() - kPadding;
    painter->setFont(OstrelFont::tag().font);
    const QFontMetrics tagMetrics = painter->fontMetrics();
    if (!row.tag.isEmpty()) {
        const int tagWidth = tagMetrics.horizontalAdvance(row.tag);
        painter->setPen(kRecipientTag);
        painter->drawText(QRect(right - tagWidth, rect.top(), tagWidth, rect.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, row.tag);
        right -= tagWidth + kPadding;
    }
    painter->setFont(OstrelFont::bodyNormal().font);
    const QFontMetrics metrics = painter->fontMetrics();
    const QString suffix = row.meSuffix ? recipientMeSuffix() : QString();
    const int suffixWidth = metrics.horizontalAdvance(suffix);
    // The suffix is reserved before the text is cut, so a long name loses its end to the ellipsis
    // while " (me)" stays whole.
    const int room = std::max(0, right - x - suffixWidth);
    painter->setPen(row.greyed ? kRecipientGrey : kRecipientText);
    QRect drawn;
    painter->drawText(QRect(x, rect.top(), room, rect.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(externalDisplayText(row.text), Qt::ElideRight, room), &drawn);
    if (!suffix.isEmpty()) {
        // Placed right after the width really drawn, which is why drawText reported its bounding
        // rectangle in drawn.
        painter->drawText(QRect(drawn.right() + 1, rect.top(), suffixWidth, rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, suffix);
    }
    if (row.hasMenu) {
        const QRect menu = menuRect(row, rect);
        // The centre of an even-sized rectangle rounds down, hence the + 1: for a button spanning
        // 312 to 359 the centre is 335, so the icon starts at 324 with 12 free on both sides.
        painter->drawPixmap(menu.center().x() - 12 + 1, menu.center().y() - 12 + 1,
                            Icons::pixmap(u"more_vert", TessarynColors::icon, 24, ratio));
    }
    painter->restore();
}

// ---------------------------------------------------------------------------

RecipientRowList::RecipientRowList(RecipientRowModel* model, QWidget* header, QWidget* parent)
    : HeaderListView(header, parent), m_model(model), m_delegate(new RecipientRowDelegate(model, this)) {
    setUpTileList(this, m_model, m_delegate);
    setMouseTracking(false);
    // The delegate is a child of this list, so the captured pointer goes away with it.
    m_delegate->setHeaderHeight([this](int width) { return headerHeight(width); });
}

// Accepts any number, including the -1 of currentRow(), and must come before rowAt, which does not
// check its range.
bool RecipientRowList::isRecipient(int row) const {
    return row >= 0 && row < m_model->rowCount() && m_model->rowAt(row).kind == RecipientRowKind::recipient;
}

int RecipientRowList::currentRow() const {
    return currentIndex().isValid() && isRecipient(currentIndex().row()) ? currentIndex().row() : -1;
}

// In viewport coordinates, so the result moves with scrolling; empty for a row that is not a
// recipient.
QRect RecipientRowList::checkBoxRect(int row) const {
    if (!isRecipient(row)) return {};
    return RecipientRowDelegate::checkRect(m_model->rowAt(row), visualRect(m_model->index(row)));
}

QRect RecipientRowList::menuButtonRect(int row) const {
    if (!isRecipient(row)) return {};
    return RecipientRowDelegate::menuRect(m_model->rowAt(row), visualRect(m_model->index(row)));
}

bool RecipientRowList::hasHeaderRow() const {
    return m_model->rowCount() > 0 && m_model->rowAt(0).kind == RecipientRowKind::header;
}

void RecipientRowList::headerChanged() { m_model->notifyHeaderChanged(); }

// Steps over titles, "None" and box ends to the next recipient, and stays put when there is none.
// With recipients at rows 2 and 5, Down goes from 2 straight to 5.
void RecipientRowList::moveCurrent(int step) {
    const int count = m_model->rowCount();
    int row = currentRow();
    // Starts just outside the list, so that the first step lands on row 0 going down or on the
    // last row going up.
    if (row < 0) row = step > 0 ? -1 : count;
    for (int next = row + step; next >= 0 && next < count; next += step) {
        if (!isRecipient(next)) continue;
        const QModelIndex index = m_model->index(next);
        // NoUpdate moves the current row without selecting it.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollTo(index);
        return;
    }
}

// The check box takes precedence over activation. The signal comes last because a slot may replace
// the rows, which would leave value dangling.
void RecipientRowList::press(int row) {
    if (!isRecipient(row)) return;
    const RecipientRow& value = m_model->rowAt(row);
    if (value.checkable) emit toggleRequested(row, !value.checked);
    else if (value.activatable && !value.greyed) emit activated(row);
}

// Without a position, as from the keyboard or the ⋮ button, the menu opens at the button's bottom
// left corner.
void RecipientRowList::requestMenu(int row, std::optional<QPoint> globalPosition) {
    if (!isRecipient(row) || !m_model->rowAt(row).hasMenu) return;
    emit menuRequested(row, globalPosition ? *globalPosition : viewport()->mapToGlobal(menuButtonRect(row).bottomLeft()));
}

void RecipientRowList::keyPressEvent(QKeyEvent* event) {
    // Keypad keys, and arrow keys on macOS, carry KeypadModifier and must still count as
    // unmodified.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        requestMenu(currentRow(), std::nullopt);
        return;
    }
    if (plain && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        moveCurrent(event->key() == Qt::Key_Down ? 1 : -1);
        return;
    }
    if (plain && event->key() == Qt::Key_Space) {
        press(currentRow());
        return;
    }
    // Unlike Space, Enter never toggles a check box. The key is consumed even when the row cannot
    // be activated, so the base class does not act on it.
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        const int row = currentRow();
        if (isRecipient(row) && m_model->rowAt(row).activatable && !m_model->rowAt(row).greyed) emit activated(row);
        return;
    }
    HeaderListView::keyPressEvent(event);
}

void RecipientRowList::mousePressEvent(QMouseEvent* event) {
    // The press only moves the current row (no selection, no editing).
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && isRecipient(index.row()))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    event->accept();
}

// Decides the click by where the button is released. The ⋮ button is tested first, then the check
// box, then the rest of the row, so one click sends at most one signal.
void RecipientRowList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (event->button() != Qt::LeftButton || !index.isValid() || !isRecipient(index.row())) {
        event->accept();
        return;
    }
    const int row = index.row();
    const RecipientRow& value = m_model->rowAt(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // The check box accepts clicks 6 pixels beyond each edge, making a 20 pixel box a 32 pixel
    // target.
    if (value.hasMenu && menuButtonRect(row).contains(position)) requestMenu(row, std::nullopt);
    else if (value.checkable && checkBoxRect(row).adjusted(-6, -6, 6, 6).contains(position))
        emit toggleRequested(row, !value.checked);
    else if (value.activatable && !value.greyed) emit activated(row);
}

// A right-click opens the menu at the pointer for the row beneath it; any other trigger has no
// meaningful pointer position and uses the current row. requestMenu drops rows without a menu.
void RecipientRowList::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex index = indexAt(event->pos());
        if (!index.isValid() || !isRecipient(index.row())) return;
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        requestMenu(index.row(), event->globalPos());
        return;
    }
    requestMenu(currentRow(), std::nullopt);
}
