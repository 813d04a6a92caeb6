// The program's window and its screen: its first size, and a size that no
// longer fits (shown again on a smaller or more scaled screen), within the
// screen's available area with the window's frame; on a real X display (the
// ctest entry main_window_on_x_display), a panel that takes room while the
// window is shown moves it out from under the panel.

#include "app/MainWindow.h"

#include "support/AsyncTestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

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
        // No monitor active: the toolkit's stand-in screen has no area.
        {"no screen yet", MainWindow::kDefaultSize, {1, 21, 1, 1}, {0, 0}, {}, MainWindow::kDefaultSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindow::fittedSize(c.size, c.frame, c.available, c.minimum), c.expected);
    }
}

TEST(MainWindowTest, AFrameMovesTheLeastToLieWithinTheAvailableArea) {
    const QRect available(0, 60, 1280, 740);  // a 60-px panel at the top
    const struct {
        const char* name;
        QRect frame;
        QPoint expected;
    } cases[] = {
        {"within", {100, 100, 800, 500}, {100, 100}},
        {"under the panel", {100, 0, 800, 500}, {100, 60}},
        {"past the bottom", {100, 400, 800, 500}, {100, 300}},
        {"past the right", {700, 100, 800, 500}, {480, 100}},
        {"past the left and the top", {-30, 20, 800, 500}, {0, 60}},
        {"higher than the area: its top in it", {0, 0, 800, 900}, {0, 60}},
        {"no area", {100, 0, 800, 500}, {100, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindow::framePositionWithin(c.frame, std::strcmp(c.name, "no area") == 0 ? QRect() : available),
                  c.expected);
    }
}

// Where the desktop tells neither its panels nor the window's frame
// (Wayland), the first size leaves room for a title bar and panels: a
// floating first window on an 800 x 500 output (scale 2 of 1600 x 1000) no
// longer takes the whole output over the bar with its title bar off it.
TEST(MainWindowTest, TheFirstSizeLeavesRoomForPanelsAndTitleBarWhereTheDesktopIsUntold) {
    const QMargins told{2, 27, 2, 2};
    EXPECT_EQ(MainWindow::firstFitFrame(told, true), told);
    EXPECT_EQ(MainWindow::firstFitFrame({}, false), MainWindow::kUntoldDesktopRoom);
    EXPECT_EQ(MainWindow::firstFitFrame({4, 80, 4, 4}, false), QMargins(16, 80, 16, 48));
    const QSize first = MainWindow::fittedSize(MainWindow::kDefaultSize, MainWindow::firstFitFrame({}, false), {800, 500});
    EXPECT_EQ(first, QSize(768, 388));
    // Sway's title bar (25) and borders (2), its bar (27): all in view.
    EXPECT_LE(first.height() + 25 + 2 * 2 + 27, 500);
    // A large output: the default size, as before.
    EXPECT_EQ(MainWindow::fittedSize(MainWindow::kDefaultSize, MainWindow::firstFitFrame({}, false), {1600, 1000}),
              MainWindow::kDefaultSize);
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

// --- On a real X display (run_on_x_display.sh; the other runs skip). ---

xcb_connection_t* x11() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x11(), xcb_intern_atom(x11(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// A panel along the top of the screen, as a desktop's bar is: a window of the
// dock type that reserves its height (struts), which the window manager takes
// off the screen's available area.
class TopPanel {
public:
    TopPanel(int width, int height) : m_window(xcb_generate_id(x11())) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x11())).data;
        const uint32_t values[] = {screen->black_pixel};
        xcb_create_window(x11(), XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(x11(), XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        const uint32_t strut[] = {0, 0, uint32_t(height), 0};
        xcb_change_property(x11(), XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
        const uint32_t partial[] = {0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, uint32_t(width - 1), 0, 0};
        xcb_change_property(x11(), XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32,
                            12, partial);
        xcb_map_window(x11(), m_window);
        xcb_flush(x11());
    }
    ~TopPanel() {
        xcb_destroy_window(x11(), m_window);
        xcb_flush(x11());
    }
    TopPanel(const TopPanel&) = delete;
    TopPanel& operator=(const TopPanel&) = delete;

private:
    xcb_window_t m_window;
};

// Whether condition holds within a few seconds, events running meanwhile
// (the window manager answers in its own time).
bool becomes(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class MainWindowOnXDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            const QByteArray why = qgetenv("TESSARYN_X_DISPLAY_UNAVAILABLE");
            GTEST_SKIP() << (why.isEmpty() ? "runs on a virtual X display of its own (ctest entry main_window_on_x_display)"
                                           : why.toStdString());
        }
    }
};

// A panel added at the top while the window is shown: the window is made to
// fit what is left and moved out from under it, its title bar in view; the
// panel gone, it stays where it is.
TEST_F(MainWindowOnXDisplayTest, APanelThatTakesRoomMovesTheWindowOutFromUnderIt) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScreen* screen = window.screen();
    const QRect whole = screen->availableGeometry();
    // Framed by the window manager, then at the top of the screen.
    ASSERT_TRUE(becomes([&] { return !window.windowHandle()->frameMargins().isNull(); }));
    window.move(whole.topLeft());
    ASSERT_TRUE(becomes([&] { return window.frameGeometry().topLeft() == whole.topLeft(); }))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    const QSize before = window.size();

    // A panel taller than the room left above and below the window.
    const int panelHeight = whole.height() - window.frameGeometry().height() + 40;
    {
        TopPanel panel(whole.width(), panelHeight);
        ASSERT_TRUE(becomes([&] { return screen->availableGeometry().top() == whole.top() + panelHeight; }))
            << "the window manager did not take the panel off the available area";
        const QRect available = screen->availableGeometry();
        EXPECT_TRUE(becomes([&] { return available.contains(window.frameGeometry()); }))
            << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
            << " x " << window.frameGeometry().height() << " outside " << available.y() << ".." << available.bottom();
        EXPECT_LT(window.height(), before.height());
        EXPECT_GE(window.frameGeometry().top(), available.top());
    }
    ASSERT_TRUE(becomes([&] { return screen->availableGeometry() == whole; }));
    const QRect after = window.frameGeometry();
    testsupport::drainEvents();
    EXPECT_EQ(window.frameGeometry(), after);
}

}  // namespace
