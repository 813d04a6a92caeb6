#include "gui/widgets/TileList.h"

#include <QApplication>
#include <QEvent>
#include <QScopedValueRollback>

void setUpTileList(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate) {
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setUniformItemSizes(false);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// ---------------------------------------------------------------------------

OpenRowListView::OpenRowListView(QWidget* parent) : QListView(parent) {}

OpenRowListView::~OpenRowListView() = default;

void OpenRowListView::syncOpenWidget(std::shared_ptr<const void> item, const std::function<QWidget*()>& make) {
    if (m_widget && (!item || item != m_item)) {
        // Never leave a widget (and the values it shows) behind, hidden or not.
        if (m_widget->isAncestorOf(QApplication::focusWidget())) setFocus();
        delete m_widget.data();
    }
    if (!m_widget) m_item.reset();
    if (!item) return;
    if (!m_widget) {
        m_widget = make();
        if (!m_widget) return;
        m_item = std::move(item);
        m_widget->setParent(viewport());
        m_widget->installEventFilter(this);
        m_widget->show();
    }
    placeOpenWidget();
}

// Placed when the rows' layout or the width changes; a scroll needs nothing:
// the viewport's scroll moves the widget with its row.
void OpenRowListView::placeOpenWidget() {
    if (!m_widget || m_placing) return;
    const QScopedValueRollback<bool> placing(m_placing, true);
    const int row = openRow();
    if (row < 0) return;
    // Laying the rows out may show or hide the scroll bar, and so change the
    // width (the resize it makes comes while placing): measured again then.
    int width = -1;
    for (int pass = 0; pass < 3 && width != openWidgetWidth(); ++pass) {
        width = openWidgetWidth();
        const int wanted = m_widget->heightForWidth(width);
        if (setOpenWidgetHeight(wanted > 0 ? wanted : m_widget->sizeHint().height())) scheduleDelayedItemsLayout();
        executeDelayedItemsLayout();
    }
    m_widget->setGeometry(openWidgetRect(visualRect(model()->index(row, 0)), width));
}

void OpenRowListView::updateGeometries() {
    QListView::updateGeometries();
    placeOpenWidget();
}

void OpenRowListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeOpenWidget();
}

bool OpenRowListView::eventFilter(QObject* watched, QEvent* event) {
    // The content changed what it needs (a part shown, grown or gone): the row follows it.
    if (watched == m_widget && event->type() == QEvent::LayoutRequest) placeOpenWidget();
    return QListView::eventFilter(watched, event);
}
