// The list view with a header widget over row 0: the row takes the widget's
// height for the viewport's width, the widget follows the row as the list
// scrolls and as its own layout changes, and it is hidden while the model
// has no header row.

#include "gui/widgets/HeaderListView.h"

#include "support/gui/GuiTestSupport.h"

#include <QLabel>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

constexpr int kRowHeight = 40;

class RowsModel : public QStringListModel {
public:
    using QStringListModel::QStringListModel;
    void notifyHeaderChanged() { emit dataChanged(index(0), index(0), {Qt::SizeHintRole}); }
};

class RowsDelegate : public QStyledItemDelegate {
public:
    explicit RowsDelegate(HeaderListView* list) : QStyledItemDelegate(list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int width = option.rect.width();
        return QSize(width, index.row() == 0 ? m_list->headerHeight(width) : kRowHeight);
    }

private:
    const HeaderListView* m_list;
};

class RowsList : public HeaderListView {
public:
    RowsList(RowsModel* model, QWidget* header) : HeaderListView(header), m_model(model) {
        setItemDelegate(new RowsDelegate(this));
        setUniformItemSizes(false);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setModel(model);
    }

protected:
    void headerChanged() override { m_model->notifyHeaderChanged(); }

private:
    RowsModel* m_model;
};

// The header: a wrapped intro in a layout, as the screens' headers are.
struct HeaderedList {
    RowsModel model;
    QWidget* header = new QWidget;
    QLabel* intro = new QLabel(QStringLiteral("An intro that wraps over a few lines. ").repeated(6));
    RowsList list{&model, header};

    explicit HeaderedList(int rows) {
        auto* layout = new QVBoxLayout(header);
        layout->setContentsMargins(12, 12, 12, 12);
        intro->setWordWrap(true);
        layout->addWidget(intro);
        model.setStringList(QStringList(rows, QStringLiteral("row")));
        guitest::showActive(list, QSize(320, 300));
    }
    QRect headerRow() const { return list.visualRect(model.index(0)); }
};

TEST(HeaderListViewTest, HeaderRowTakesTheWidgetsHeightAndCarriesIt) {
    HeaderedList rows(30);
    const int width = rows.list.viewport()->width();
    EXPECT_EQ(rows.headerRow().height(), rows.header->heightForWidth(width));
    EXPECT_EQ(rows.header->geometry(), QRect(0, 0, width, rows.headerRow().height()));

    // Narrower: more lines, a taller row, the rows below moved down.
    rows.list.resize(220, 300);
    testsupport::drainEvents();
    const int narrower = rows.list.viewport()->width();
    EXPECT_EQ(rows.headerRow().height(), rows.header->heightForWidth(narrower));
    EXPECT_EQ(rows.list.visualRect(rows.model.index(1)).top(), rows.headerRow().bottom() + 1);
    EXPECT_EQ(rows.header->geometry(), rows.headerRow());

    rows.list.verticalScrollBar()->setValue(30);
    testsupport::drainEvents();
    EXPECT_EQ(rows.header->geometry().top(), -30);
    EXPECT_EQ(rows.header->geometry(), rows.headerRow());
}

TEST(HeaderListViewTest, RowFollowsTheWidgetsOwnChanges) {
    HeaderedList rows(5);
    const int before = rows.headerRow().height();
    rows.intro->setText(rows.intro->text().repeated(2));
    testsupport::drainEvents();
    EXPECT_GT(rows.headerRow().height(), before);
    EXPECT_EQ(rows.headerRow().height(), rows.header->heightForWidth(rows.list.viewport()->width()));
    EXPECT_EQ(rows.header->geometry(), rows.headerRow());
}

// The band kept under the last row for a floating button is scrolled
// content: the viewport keeps the list's whole height (no opaque band over
// the page, the scroll bar runs to the bottom) and the last row scrolls up
// that far above the list's bottom.
TEST(HeaderListViewTest, TheBottomRoomScrollsWithTheRows) {
    constexpr int kRoom = 82;
    for (const int rowCount : {30, 2}) {
        SCOPED_TRACE(rowCount);
        HeaderedList rows(rowCount);
        rows.list.setBottomRoom(kRoom);
        testsupport::drainEvents();
        EXPECT_EQ(rows.list.viewport()->height(), rows.list.contentsRect().height());
        QScrollBar* bar = rows.list.verticalScrollBar();
        bar->setValue(bar->maximum());
        testsupport::drainEvents();
        const QRect last = rows.list.visualRect(rows.model.index(rowCount - 1));
        ASSERT_EQ(bar->maximum() > 0, rowCount == 30);
        if (bar->maximum() == 0) {
            EXPECT_LT(last.bottom() + kRoom, rows.list.viewport()->height());  // everything and the band fit
        } else {
            EXPECT_EQ(rows.list.viewport()->height() - 1 - last.bottom(), kRoom);
            EXPECT_TRUE(bar->isVisible());
            EXPECT_EQ(bar->mapTo(&rows.list, QPoint(0, bar->height() - 1)).y(), rows.list.contentsRect().bottom());
        }
    }
}

TEST(HeaderListViewTest, HeaderHiddenWhileTheModelHasNoRow) {
    HeaderedList rows(5);
    rows.model.setStringList({});
    testsupport::drainEvents();
    EXPECT_FALSE(rows.header->isVisible());
    rows.model.setStringList(QStringList(3, QStringLiteral("row")));
    testsupport::drainEvents();
    EXPECT_TRUE(rows.header->isVisible());
    EXPECT_EQ(rows.header->geometry(), rows.headerRow());
}

}  // namespace
