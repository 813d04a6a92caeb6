/*
 * Shows cards and IBANs as painted tiles, of which at most one is open with a real widget under
 * its header. The model holds the items, the identifier of the open one and the height of its
 * body; the delegate turns these into row sizes and pixels, and its static rectangles also serve
 * the view for hit testing and placing the body. Taps and keys end in tapRow() or requestMenu().
 * Each change of the open item or of the list goes to the model first and then through syncBody(),
 * which brings the body widget into line with it.
 */
#include "gui/pages/payment/PaymentsList.h"

#include "gui/l10n/ExternalText.h"
#include "gui/pages/payment/payment_secret/PaymentTileContent.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kPaymentIconColor{0x32, 0x32, 0x32};
constexpr int kPaymentIconSize = 24;
// The inset of the icon from the tile's left edge and of the menu area from its right edge.
constexpr int kPaymentTileSide = 8;

}  // namespace

QString toString(PaymentAction action) {
    return action == PaymentAction::edit ? QStringLiteral("PaymentAction.edit") : QStringLiteral("PaymentAction.delete");
}

// An element that is neither a card nor an IBAN gets an empty title.
QString paymentTitle(const PaymentElement& element) {
    if (const auto* card = dynamic_cast<const CreditCardState*>(&element)) return card->cardTitle();
    if (const auto* iban = dynamic_cast<const IbanState*>(&element)) return iban->ibanTitle();
    return {};
}

QPixmap paymentIcon(const PaymentElement& element, int size) {
    const bool card = dynamic_cast<const CreditCardState*>(&element) != nullptr;
    // Without an application object there is no pixel ratio to ask for, so 1.0 is used.
    return Icons::pixmap(card ? u"credit_card" : u"_123", kPaymentIconColor, size, qApp ? qApp->devicePixelRatio() : 1.0);
}

// The content receives the shared pointer itself, not a plain reference to the item.
QWidget* paymentTileContent(const PaymentElementPtr& element) {
    if (auto card = std::dynamic_pointer_cast<const CreditCardState>(element)) return new CreditCardTileContent(card);
    if (auto iban = std::dynamic_pointer_cast<const IbanState>(element)) return new IbanTileContent(iban);
    return nullptr;
}

// ---------------------------------------------------------------------------

PaymentActionMenu::PaymentActionMenu(PaymentElementPtr element, QWidget* parent)
    : ActionMenu(parent), m_element(std::move(element)) {
    setObjectName(QStringLiteral("PaymentActionMenu"));
    QAction* edit = addEntry({QStringLiteral("edit"), tr("Edit"), false, true, [this] { emit chosen(PaymentAction::edit); }});
    // The action is stored as the entry's data, which is how actionOf() finds it again.
    edit->setData(static_cast<int>(PaymentAction::edit));
    addDivider();
    QAction* remove =
        addEntry({QStringLiteral("delete"), tr("Delete"), true, true, [this] { emit chosen(PaymentAction::delete_); }});
    remove->setData(static_cast<int>(PaymentAction::delete_));
}

// The divider has to be skipped: it has no data of its own, which reads as 0, the same number as
// PaymentAction::edit.
QAction* PaymentActionMenu::actionOf(PaymentAction action) const {
    for (QAction* entry : actions())
        if (!entry->isSeparator() && entry->data().toInt() == static_cast<int>(action)) return entry;
    return nullptr;
}

// ---------------------------------------------------------------------------

PaymentListModel::PaymentListModel(QObject* parent)
    : QAbstractListModel(parent), m_items(std::make_shared<const std::vector<PaymentElementPtr>>()) {}

// m_items is not null at any time, since the constructor and setItems() put an empty list in place
// of a missing one. Single elements may still be null, so users of itemAt() check both the row and
// the pointer.
int PaymentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items->size());
}

QVariant PaymentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PaymentElementPtr& element = itemAt(index.row());
    if (!element) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return externalDisplayText(paymentTitle(*element));
    default: return {};
    }
}

// A null list counts as an empty one.
void PaymentListModel::setItems(SharedList<PaymentElementPtr> items) {
    beginResetModel();
    m_items = items ? std::move(items) : std::make_shared<const std::vector<PaymentElementPtr>>();
    // Done inside the reset, so that views reading the model afterwards do not meet an open
    // identifier without a row.
    if (!m_openId.isEmpty() && rowOf(m_openId) < 0) m_openId.clear();
    endResetModel();
}

// Gives the first row with that identifier, or -1; null elements are passed over.
int PaymentListModel::rowOf(const QString& id) const {
    for (size_t row = 0; row < m_items->size(); ++row)
        if ((*m_items)[row] && (*m_items)[row]->id() == id) return static_cast<int>(row);
    return -1;
}

void PaymentListModel::setOpenId(const QString& id) {
    if (id == m_openId) return;
    // The old row has to be looked up before m_openId is overwritten.
    const int before = m_openId.isEmpty() ? -1 : rowOf(m_openId);
    m_openId = id;
    // The old height belonged to another body. The new tile starts at header height until its own
    // body has been measured.
    m_bodyHeight = 0;
    const int after = id.isEmpty() ? -1 : rowOf(id);
    // Both tiles change look and height: with row 1 open, opening row 4 reports 1 and 4. A row of
    // -1, for nothing open or an item not in the list, is left out.
    for (int row : {before, after})
        if (row >= 0) emit dataChanged(index(row), index(row));
}

bool PaymentListModel::isOpenRow(int row) const {
    return !m_openId.isEmpty() && row >= 0 && row < rowCount() && itemAt(row) && itemAt(row)->id() == m_openId;
}

void PaymentListModel::setBodyHeight(int height) {
    if (height == m_bodyHeight) return;
    m_bodyHeight = height;
    const int row = m_openId.isEmpty() ? -1 : rowOf(m_openId);
    // Just the size hint is reported, because the item's text stays the same.
    if (row >= 0) emit dataChanged(index(row), index(row), {Qt::SizeHintRole});
}

// ---------------------------------------------------------------------------

QColor PaymentTileDelegate::borderColor(bool open) {
    if (open) return QColor(0x2E, 0x38, 0x62, 26);  // 10 %
    return QColor(0xEA, 0xEB, 0xEF);
}

QColor PaymentTileDelegate::backgroundColor(bool open) {
    if (open) return QColor(0x4E, 0x54, 0x9F, 38);  // 15 %
    return QColor(0xEE, 0xEE, 0xEE);
}

PaymentTileDelegate::PaymentTileDelegate(PaymentListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

QRect PaymentTileDelegate::tileRect(const QRect& row) {
    return row.adjusted(0, PaymentListModel::kMargin, 0, -PaymentListModel::kMargin);
}

// QRect counts pixels inclusively: for a row whose top is 100, the tile starts at 102 and the
// header covers 102 to 149.
QRect PaymentTileDelegate::headerRect(const QRect& row) {
    const QRect tile = tileRect(row);
    return QRect(tile.left(), tile.top(), tile.width(), kHeaderHeight);
}

QRect PaymentTileDelegate::menuRect(const QRect& row) {
    const QRect header = headerRect(row);
    // right() is the last pixel inside the rectangle, hence the + 1. With a header from 0 to 299
    // the area starts at 299 - 8 - 40 + 1 = 252 and ends at 291, leaving 8 free on the right.
    return QRect(header.right() - kPaymentTileSide - kMenuWidth + 1, header.top(), kMenuWidth, kHeaderHeight);
}

QSize PaymentTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool open = m_model->isOpenRow(index.row());
    // A closed row is 48 + 2 * 2 = 52 high; a body of 120 makes the open one 172.
    return QSize(option.rect.width(), PaymentListModel::kClosedHeight + (open ? m_model->bodyHeight() : 0));
}

// Paints the frame and the header. The body of an open tile is a widget of the view; the delegate
// just leaves room for it.
void PaymentTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    if (row < 0 || row >= m_model->rowCount() || !m_model->itemAt(row)) return;
    const PaymentElement& element = *m_model->itemAt(row);
    const bool open = m_model->isOpenRow(row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Moving the edges in by half a pixel centres the 1-pixel border on whole pixels, which keeps
    // it sharp under antialiasing.
    const QRectF tile = QRectF(tileRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(tile, 8, 8);
    // The open background is translucent, so white goes underneath to keep the colour independent
    // of what lies behind the list.
    painter->fillPath(shape, Qt::white);
    painter->fillPath(shape, backgroundColor(open));
    // The ring also needs an active window, so it goes away while another window is in use.
    const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active) &&
                         TessarynThemeData::focusRingsShown();
    painter->setPen(QPen(borderColor(open), 1));
    painter->drawPath(shape);
    if (focused) TessarynThemeData::drawFocusRing(*painter, tile, 8);

    const QRect header = headerRect(option.rect);
    int x = header.left() + kPaymentTileSide;
    const int mid = header.center().y();
    painter->drawPixmap(x, mid - kPaymentIconSize / 2, paymentIcon(element, kPaymentIconSize));
    x += kPaymentIconSize + 4;
    const QRect menu = menuRect(option.rect);
    painter->setFont(OstrelFont::bodySemiBold().font);
    // The title runs from the icon to the menu area. In a tile 300 wide it starts at 8 + 24 + 4 =
    // 36 and has 252 - 36 = 216. A very narrow tile would give a negative width, hence the floor
    // of 0.
    const QString title = painter->fontMetrics().elidedText(externalDisplayText(paymentTitle(element)), Qt::ElideRight,
                                                            std::max(0, menu.left() - x));
    painter->setPen(TessarynColors::onSurface);
    painter->drawText(QRect(x, header.top(), std::max(0, menu.left() - x), kHeaderHeight),
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    painter->drawPixmap(menu.center().x() - kPaymentIconSize / 2, mid - kPaymentIconSize / 2,
                        Icons::pixmap(u"more_vert", kPaymentIconColor, kPaymentIconSize, painter->device()->devicePixelRatioF()));
    painter->restore();
}

// ---------------------------------------------------------------------------

PaymentsList::PaymentsList(QWidget* parent)
    : OpenRowListView(parent), m_model(new PaymentListModel(this)), m_delegate(new PaymentTileDelegate(m_model, this)) {
    setObjectName(QStringLiteral("PaymentsList"));
    setUpTileList(this, m_model, m_delegate);
    setMouseTracking(true);
    setAccessibleName(tr("Payment methods"));
}

PaymentsList::~PaymentsList() = default;

void PaymentsList::setItems(SharedList<PaymentElementPtr> items) {
    // The model reset clears the current index, so the item is remembered by identifier and looked
    // up again in the new list. Otherwise keyboard users would lose their place at each update.
    const QString current =
        currentIndex().isValid() && m_model->itemAt(currentIndex().row()) ? m_model->itemAt(currentIndex().row())->id() : QString();
    m_model->setItems(std::move(items));
    if (!current.isEmpty()) {
        const int row = m_model->rowOf(current);
        // NoUpdate moves the current item without touching the selection.
        if (row >= 0) selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    }
    // Comes last, because the open row is looked up in the new list.
    syncBody();
}

void PaymentsList::tapRow(int row) {
    if (row < 0 || row >= m_model->rowCount() || !m_model->itemAt(row)) return;
    // A copy of the identifier decides between closing and moving: tapping the open item sets an
    // empty one, tapping another item replaces it.
    const QString id = m_model->itemAt(row)->id();
    m_model->setOpenId(m_model->openId() == id ? QString() : id);
    syncBody();
}

void PaymentsList::releaseOpen() {
    m_model->setOpenId(QString());
    syncBody();
}

// The body of the open item, made for it, destroyed as soon as no item is
// open or the item changed; a closed tile gives its room back.
void PaymentsList::syncBody() {
    const int row = openRow();
    const PaymentElementPtr element = row >= 0 ? m_model->itemAt(row) : nullptr;
    // The function that makes the body holds a reference to the local element, so it may be used
    // during this call but not kept.
    syncOpenWidget(element, [&element] { return paymentTileContent(element); });
    if (!element) scheduleDelayedItemsLayout();
}

// Gives -1 both when nothing is open and when the open item is not in the list.
int PaymentsList::openRow() const {
    return m_model->openId().isEmpty() ? -1 : m_model->rowOf(m_model->openId());
}

int PaymentsList::openWidgetWidth() const {
    // One pixel on each side is left for the tile's border: a viewport of 300 gives a body of 298,
    // which openWidgetRect() shifts right by 1.
    return std::max(0, viewport()->width() - 2);
}

// Tells the caller whether the height really changed; the same measurement again gives false and
// no signal from the model.
bool PaymentsList::setOpenWidgetHeight(int measured) {
    if (measured == m_model->bodyHeight()) return false;
    m_model->setBodyHeight(measured);
    return true;
}

// Under the header, inside the tile's border.
QRect PaymentsList::openWidgetRect(const QRect& row, int width) const {
    // bottom() is the header's last pixel, so the body starts one below: at 150 for a row whose
    // top is 100.
    return QRect(row.left() + 1, PaymentTileDelegate::headerRect(row).bottom() + 1, width, m_model->bodyHeight());
}

void PaymentsList::requestMenu(int row, QPoint globalPosition) {
    if (row < 0 || row >= m_model->rowCount() || !m_model->itemAt(row)) return;
    // The signal carries the item rather than its row, so it still names the right one if the list
    // is replaced while the menu is open.
    emit menuRequested(m_model->itemAt(row), globalPosition);
}

// A left release on an item is handled here completely and does not reach the base class; one on
// the margins or beside the header does nothing.
void PaymentsList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        OpenRowListView::mouseReleaseEvent(event);
        return;
    }
    const QRect rect = visualRect(index);
    if (!PaymentTileDelegate::headerRect(rect).contains(position)) return;
    // The tapped tile becomes current, so that the keyboard carries on from there.
    setCurrentIndex(index);
    if (PaymentTileDelegate::menuRect(rect).contains(position)) {
        requestMenu(index.row(), viewport()->mapToGlobal(PaymentTileDelegate::menuRect(rect).bottomLeft()));
        return;
    }
    tapRow(index.row());
}

void PaymentsList::contextMenuEvent(QContextMenuEvent* event) {
    // A request from the keyboard has no useful pointer position, so it concerns the current tile
    // and opens at that tile's menu area.
    const QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid()) return;
    requestMenu(index.row(), event->reason() == QContextMenuEvent::Mouse
                                 ? event->globalPos()
                                 : viewport()->mapToGlobal(PaymentTileDelegate::menuRect(visualRect(index)).bottomLeft()));
}

void PaymentsList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    if (row >= 0 && (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier))) {
        requestMenu(row, viewport()->mapToGlobal(PaymentTileDelegate::menuRect(visualRect(current)).bottomLeft()));
        return;
    }
    // The Enter key of the number pad comes with KeypadModifier, so that counts as unmodified too.
    // Space or Enter with Ctrl, Shift or Alt goes on to the base class.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (row >= 0 && plain &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        tapRow(row);
        return;
    }
    OpenRowListView::keyPressEvent(event);
}
