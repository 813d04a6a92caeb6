// The pages' scrolling column: 24 of inner space all round, and 128 of free
// room under the content only once the content is taller than the area, so
// that a form which fits shows no scroll bar for blank room alone.

#include "gui/pages/vault/VaultPageParts.h"

#include "support/gui/GuiTestSupport.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kAreaWidth = 400;
constexpr int kAreaHeight = 400;

struct Column {
    QVBoxLayout* layout = nullptr;
    std::unique_ptr<QScrollArea> area;
    QWidget* block = new QWidget;

    explicit Column(int blockHeight) : area(makeScrollingColumn(&layout)) {
        block->setFixedHeight(blockHeight);
        layout->addWidget(block);
        layout->addStretch(1);
        guitest::showActive(*area, QSize(kAreaWidth, kAreaHeight));
    }
    int scrollRange() const { return area->verticalScrollBar()->isVisible() ? area->verticalScrollBar()->maximum() : 0; }
};

TEST(ScrollingColumnTest, FreeRoomCountsOnlyOnceTheContentOverflows) {
    struct Case {
        int blockHeight;
        int range;
    };
    // The content needs the block and 48 of inner space; the area is 400 high.
    const Case cases[] = {
        {200, 0},                   // fits with the room too
        {300, 0},                   // fits without the room: no scroll bar for 76 of blank
        {352, 0},                   // exactly the area
        {353, 353 + 48 + 128 - 400},  // one over: the room comes with the scroll bar
        {700, 700 + 48 + 128 - 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockHeight);
        Column column(c.blockHeight);
        EXPECT_EQ(column.scrollRange(), c.range);
    }
}

TEST(ScrollingColumnTest, LastFieldEndsAboveTheRoomWhenScrolledToTheEnd) {
    Column column(700);
    QScrollBar* bar = column.area->verticalScrollBar();
    bar->setValue(bar->maximum());
    testsupport::drainEvents();
    const QPoint bottom = column.block->mapTo(column.area->viewport(), QPoint(0, column.block->height()));
    EXPECT_EQ(column.area->viewport()->height() - bottom.y(), 24 + 128);
}

TEST(ScrollingColumnTest, ScrollBarFollowsTheContentAsItGrowsAndShrinks) {
    Column column(300);
    ASSERT_EQ(column.scrollRange(), 0);
    column.block->setFixedHeight(600);
    testsupport::drainEvents();
    EXPECT_EQ(column.scrollRange(), 600 + 48 + 128 - 400);
    column.block->setFixedHeight(320);
    testsupport::drainEvents();
    EXPECT_EQ(column.scrollRange(), 0);
}

std::unique_ptr<QScrollArea> wrappedTextColumn(const QString& text, int height) {
    QVBoxLayout* layout = nullptr;
    std::unique_ptr<QScrollArea> area(makeScrollingColumn(&layout));
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(1);
    guitest::showActive(*area, QSize(kAreaWidth, height));
    return area;
}

TEST(ScrollingColumnTest, WrappedTextIsMeasuredAtTheAreaWidth) {
    const QString text = QStringLiteral("word ").repeated(60);
    QLabel probe(text);
    probe.setWordWrap(true);
    probe.ensurePolished();
    const int need = probe.heightForWidth(kAreaWidth - 48) + 48;
    for (const int height : {need, need + 64}) {
        SCOPED_TRACE(height);
        EXPECT_FALSE(wrappedTextColumn(text, height)->verticalScrollBar()->isVisible());
    }
    const std::unique_ptr<QScrollArea> area = wrappedTextColumn(text, need - 1);
    ASSERT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_GE(area->verticalScrollBar()->maximum(), 1 + 128);
}

}  // namespace
