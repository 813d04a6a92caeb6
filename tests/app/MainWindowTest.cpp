// The program's window and its screen: its first size, and a size that no
// longer fits (shown again on a smaller or more scaled screen), within the
// screen's available area with the window's frame.

#include "app/MainWindow.h"

#include "support/AsyncTestSupport.h"

#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

TEST(MainWindowTest, ASizeFitsTheAvailableAreaWithTheFrameNeverGrowsAndKeepsItsMinimum) {
    struct Case {
        const char* name;
        QSize size;
        QMargins frame;
        QSize available;
        QSize minimum;
        QSize expected;
    };
    const Case cases[] = {
        // 1920 x 1200 at scale 2, a title bar above: the default size was 960 x 640.
        {"a scaled screen", MainWindow::kDefaultSize, {1, 11, 1, 1}, {960, 600}, {}, {958, 588}},
        {"a large screen", MainWindow::kDefaultSize, {1, 21, 1, 1}, {1920, 1160}, {}, MainWindow::kDefaultSize},
        {"a narrow screen", MainWindow::kDefaultSize, {}, {800, 1000}, {}, {800, 640}},
        {"no frame yet", {1200, 900}, {}, {1024, 768}, {}, {1024, 768}},
        {"its minimum first", MainWindow::kDefaultSize, {}, {400, 300}, {480, 320}, {480, 320}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindow::fittedSize(c.size, c.frame, c.available, c.minimum), c.expected);
    }
}

// The offscreen screen is 800 x 600: smaller than the default size.
TEST(MainWindowTest, TheWindowOpensWithinItsScreenAndFitsItAgainWhenShownWithALargerSize) {
    MainWindow window;
    const auto fits = [&window] {
        const QRect available = window.screen()->availableGeometry();
        const QSize framed = window.frameGeometry().size();
        return framed.width() <= available.width() && framed.height() <= available.height();
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    testsupport::drainEvents();
    EXPECT_TRUE(fits()) << window.frameGeometry().width() << " x " << window.frameGeometry().height();
    const QSize available = window.screen()->availableGeometry().size();
    EXPECT_EQ(window.size(), MainWindow::kDefaultSize.boundedTo(available.shrunkBy(window.windowHandle()->frameMargins())));

    // A size made elsewhere that no longer fits (another screen, another scale), shown again from the tray.
    window.hide();
    window.resize(available + QSize(300, 200));
    window.show();
    testsupport::drainEvents();
    EXPECT_TRUE(fits()) << window.frameGeometry().width() << " x " << window.frameGeometry().height();

    // A smaller window keeps its size.
    window.hide();
    window.resize(500, 400);
    window.show();
    testsupport::drainEvents();
    EXPECT_EQ(window.size(), QSize(500, 400));
}

}  // namespace
