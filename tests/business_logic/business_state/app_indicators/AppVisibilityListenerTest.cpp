#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"

#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <vector>

namespace {

// An offscreen main window watched by a listener of the test's own value.
class AppVisibilityListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Closing the only window must not end the test program's event loops.
        m_quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(false);
        window.resize(300, 200);
        window.show();
        subscription = visible.subscribe([this](const bool& v) { changes.push_back(v); });
    }

    void TearDown() override { QApplication::setQuitOnLastWindowClosed(m_quitOnLastWindowClosed); }

    // Gives w the focus, as the window manager does when the user clicks it.
    static void activate(QWidget& w) {
        w.activateWindow();
        testsupport::spinUntil([&] { return QApplication::activeWindow() == &w; });
    }
    void activate() { activate(window); }

    QWidget window;
    ObservableValue<bool> visible{false, QStringLiteral("visibleUnderTest")};
    AppVisibilityListener listener{visible};
    Subscription subscription;
    std::vector<bool> changes;
    bool m_quitOnLastWindowClosed = true;
};

TEST_F(AppVisibilityListenerTest, startMakesTheAppVisibleUnlessTheWindowIsMinimised) {
    listener.start(&window);
    EXPECT_TRUE(visible.value());
    EXPECT_EQ(changes, std::vector<bool>{true});

    // Started over a minimised window: visible first, then the window's state decides.
    QWidget minimised;
    minimised.showMinimized();
    ObservableValue<bool> otherVisible{false, QStringLiteral("otherVisibleUnderTest")};
    std::vector<bool> otherChanges;
    Subscription otherSubscription = otherVisible.subscribe([&](const bool& v) { otherChanges.push_back(v); });
    AppVisibilityListener other(otherVisible);
    other.start(&minimised);
    EXPECT_FALSE(otherVisible.value());
    EXPECT_EQ(otherChanges, (std::vector<bool>{true, false}));
}

TEST_F(AppVisibilityListenerTest, minimisingHidesActivatingShowsAndOtherWindowEventsChangeNothing) {
    listener.start(&window);
    activate();
    changes.clear();

    window.showMinimized();
    EXPECT_FALSE(visible.value());
    // The focus goes elsewhere meanwhile.
    QWidget elsewhere;
    elsewhere.show();
    activate(elsewhere);
    window.showNormal();  // restored without the focus
    EXPECT_FALSE(visible.value());
    window.move(40, 30);
    window.resize(320, 240);
    window.showMaximized();
    EXPECT_FALSE(visible.value());
    activate();
    EXPECT_TRUE(visible.value());

    activate(elsewhere);  // losing the focus changes nothing
    EXPECT_TRUE(visible.value());
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(AppVisibilityListenerTest, closingTheWindowIntoTheTrayHidesTheApp) {
    listener.start(&window);
    window.close();
    EXPECT_FALSE(visible.value());
}

TEST_F(AppVisibilityListenerTest, theActiveValueFollowsTheApplicationsState) {
    ObservableValue<bool> active{false, QStringLiteral("activeUnderTest")};
    std::vector<bool> activeChanges;
    Subscription activeSubscription = active.subscribe([&](const bool& v) { activeChanges.push_back(v); });
    AppVisibilityListener both(visible, active);
    both.start(&window);
    activate();
    EXPECT_EQ(active.value(), QGuiApplication::applicationState() == Qt::ApplicationActive);

    // Focus moved to another application: the window stays visible, the application is inactive.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(active.value());
    EXPECT_TRUE(visible.value());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(active.value());
    ASSERT_FALSE(activeChanges.empty());
    EXPECT_EQ(activeChanges.back(), true);
}

TEST(AppVisibilityOfTheRunTest, isHiddenUntilTheListenerStarts) {
    EXPECT_FALSE(isAppVisibleNotifier().value());
    EXPECT_FALSE(isAppActiveNotifier().value());
    EXPECT_EQ(&appVisibilityListener(), &appVisibilityListener());
}

}  // namespace
