#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"

#include "support/AsyncTestSupport.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

TEST(FocusAppWindowTest, AHiddenOrMinimisedWindowIsShownRaisedAndActivated) {
    QWidget window;
    registerAppWindow(&window);
    focusAppWindow();
    EXPECT_TRUE(window.isVisible());
    testsupport::spinUntil([&] { return QApplication::activeWindow() == &window; });

    window.showMinimized();
    EXPECT_TRUE(window.isMinimized());
    focusAppWindow();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    testsupport::spinUntil([&] { return QApplication::activeWindow() == &window; });
    registerAppWindow(nullptr);
}

TEST(FocusAppWindowTest, WithoutAWindowNothingHappens) {
    registerAppWindow(nullptr);
    focusAppWindow();
    auto window = std::make_unique<QWidget>();
    registerAppWindow(window.get());
    window.reset();  // the window is gone: forgotten
    focusAppWindow();
    SUCCEED();
}
