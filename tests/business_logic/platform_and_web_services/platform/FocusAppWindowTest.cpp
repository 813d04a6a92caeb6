#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"

#include "business_logic/platform_and_web_services/platform/WindowActivation.h"

#include "support/AsyncTestSupport.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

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

// The activation token handed with a request (a later start's, on Wayland)
// goes to the compositor with the next bringing forward, once; a later one
// asks for a token of its own (none given). Off Wayland nothing is asked.
TEST(FocusAppWindowTest, AHandedActivationTokenActivatesTheWindowOnce) {
    QWidget window;
    registerAppWindow(&window);
    QStringList asked;
    QList<QWindow*> windows;
    setWindowActivatorForTests([&](QWindow* handle, const QString& token) {
        windows.append(handle);
        asked.append(token);
        return true;
    });
    handActivationToken(QStringLiteral("launcher-token-1"));
    EXPECT_TRUE(hasActivationToken());
    focusAppWindow();
    EXPECT_FALSE(hasActivationToken());
    focusAppWindow();
    EXPECT_EQ(asked, QStringList({QStringLiteral("launcher-token-1"), QString()}));
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0], window.windowHandle());
    EXPECT_NE(windows[0], nullptr);

    // No window: the token goes unused all the same.
    registerAppWindow(nullptr);
    handActivationToken(QStringLiteral("launcher-token-2"));
    focusAppWindow();
    EXPECT_FALSE(hasActivationToken());
    EXPECT_EQ(asked.size(), 2);

    // The real activator asks nothing off Wayland.
    setWindowActivatorForTests({});
    EXPECT_FALSE(WindowActivation::available());
    EXPECT_FALSE(WindowActivation::activate(window.windowHandle(), QStringLiteral("launcher-token-3")));
}
