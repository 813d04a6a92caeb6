/*
 * Keeps a widget aligned with row 0 of the list. Scrolling, resizing, a geometry update and a
 * model reset all end in placeHeader, which copies the row's visual rectangle to the widget; a
 * change of width first has the model announce a new row height. m_headerWidth remembers the width
 * last announced, so that this happens once per width.
 */
#include "gui/widgets/HeaderListView.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

HeaderListView::HeaderListView(QWidget* header, QWidget* parent) : QListView(parent), m_header(header) {
    if (m_header) {
        m_header->setParent(viewport());
        m_header->installEventFilter(this);
        m_header->show();
    }
}

int HeaderListView::headerHeight(int width) const {
    if (!m_header) return 0;
    return m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
}

void HeaderListView::setModel(QAbstractItemModel* model) {
    // Drops the link to the previous model, so that its resets no longer reach this view.
    disconnect(m_modelReset);
    QListView::setModel(model);
    if (!model) return;
    m_modelReset = connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // No real width equals -1, so the next placeHeader with a header row announces the height
        // again.
        m_headerWidth = -1;
        scheduleDelayedItemsLayout();
        placeHeader();
    });
}

bool HeaderListView::hasHeaderRow() const { return model() && model()->rowCount(rootIndex()) > 0; }

void HeaderListView::placeHeader() {
    if (!m_header) return;
    if (!hasHeaderRow()) {
        m_header->hide();
        return;
    }
    m_header->show();
    const int width = viewport()->width();
    if (width != m_headerWidth) {
        // Recorded before the layout runs: that layout can come back here through
        // updateGeometries, and the equal width then stops the recursion.
        m_headerWidth = width;
        headerChanged();
        executeDelayedItemsLayout();
    }
    const QRect rect = visualRect(model()->index(0, 0, rootIndex()));
    m_header->setGeometry(0, rect.top(), width, rect.height());
}

bool HeaderListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header && event->type() == QEvent::LayoutRequest) {
        headerChanged();
        scheduleDelayedItemsLayout();
        // Queued, so the widget is placed after the current event has been handled.
        QMetaObject::invokeMethod(this, [this] { placeHeader(); }, Qt::QueuedConnection);
    }
    return QListView::eventFilter(watched, event);
}

void HeaderListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeHeader();
}

void HeaderListView::setBottomRoom(int height) {
    m_bottomRoom = height;
    updateGeometries();
}

void HeaderListView::updateGeometries() {
    QListView::updateGeometries();
    if (m_bottomRoom > 0) {
        // The rows, then the band: scrolled by the pixel like the rows.
        const int content = contentsSize().height() + m_bottomRoom;
        // Replaces the range set by the base class. With 900 of rows, a band of 82 and a viewport
        // of 600, the maximum is 382 instead of 300.
        verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
    }
    placeHeader();
}

void HeaderListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    placeHeader();
}
