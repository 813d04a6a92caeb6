#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"

#include "support/AsyncTestSupport.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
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

// No window registered, or the registered one gone: no other window of the
// process is shown or takes the focus from the one the user is in.
TEST(FocusAppWindowTest, WithoutAWindowNoOtherWindowIsShownOrActivated) {
    const auto shownWindows = [] {
        QWidgetList shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) shown.append(window);
        }
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    QWidget inUse;
    inUse.show();
    inUse.activateWindow();
    testsupport::spinUntil([&] { return QApplication::activeWindow() == &inUse; });
    QWidget hidden;
    const QWidgetList shownBefore = shownWindows();
    for (const bool registeredThenGone : {false, true}) {
        SCOPED_TRACE(registeredThenGone ? "registered, then gone" : "none registered");
        if (registeredThenGone) {
            auto window = std::make_unique<QWidget>();
            registerAppWindow(window.get());
        } else {
            registerAppWindow(nullptr);
        }
        focusAppWindow();
        testsupport::drainEvents();
        EXPECT_FALSE(hidden.isVisible());
        EXPECT_EQ(QApplication::activeWindow(), &inUse);
        EXPECT_EQ(shownWindows(), shownBefore);
    }
}
