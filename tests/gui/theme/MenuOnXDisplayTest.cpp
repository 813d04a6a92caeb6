// Menus on a real X11 display: a virtual one (Xvfb) with a plain window
// manager, started for these tests by run_on_x_display.sh (the ctest entry
// menus_on_x_display); the program's other runs skip them. What the X server
// shows is read back from the screen: a translucent margin that nothing
// composites shows black there.

#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/ActionMenu.h"
#include "support/gui/GuiTestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class MenuOnXDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            const QByteArray why = qgetenv("TESSARYN_X_DISPLAY_UNAVAILABLE");
            GTEST_SKIP() << (why.isEmpty() ? "runs on a virtual X display of its own (ctest entry menus_on_x_display)"
                                           : why.toStdString());
        }
        TessarynThemeData::install();
        m_window.setAutoFillBackground(true);
        guitest::showActive(m_window, QSize(480, 360));
    }

    // Opens a menu of three entries below a ⋮ well inside the window (its shadow on the window too) and
    // waits until the X server shows it.
    void open(ActionMenu& menu) {
        if (menu.actions().isEmpty()) {
            menu.addEntry({QStringLiteral("edit"), QStringLiteral("Edit"), false, true, {}});
            menu.addEntry({QStringLiteral("content_copy"), QStringLiteral("Copy"), false, true, {}});
            menu.addDivider();
            menu.addEntry({QStringLiteral("delete"), QStringLiteral("Delete"), true, true, {}});
        }
        menu.popupInWindow(m_window.mapToGlobal(QPoint(120, 60)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        testsupport::drainEvents();
    }

    // The pixels of the menu's window as the screen shows them, in the menu's coordinates.
    static QImage onScreen(const ActionMenu& menu) {
        const QRect area = menu.geometry();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .scaled(area.size());
    }

    // Just inside each edge of the menu's window, half-way along it: never black.
    // With TESSARYN_X_DISPLAY_PICTURES set to a folder, the screen around the
    // window is saved there for a look (when.png).
    void expectNoDarkEdge(const ActionMenu& menu, const char* when) {
        const QString pictures = qEnvironmentVariable("TESSARYN_X_DISPLAY_PICTURES");
        if (!pictures.isEmpty()) {
            const QRect area = QRect(m_window.mapToGlobal(QPoint(0, 0)), m_window.size()).united(menu.geometry()).adjusted(-40, -40, 40, 40);
            const auto grab = [&area] {
                return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            };
            // A compositing manager paints in its own time: the picture once it no longer changes.
            QImage picture = grab();
            for (int round = 0; round < 50; ++round) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
                QImage again = grab();
                if (again == picture) break;
                picture = std::move(again);
            }
            picture.save(pictures + u'/' + QString::fromLatin1(when).replace(u' ', u'-') + QStringLiteral(".png"));
        }
        const QImage shown = onScreen(menu);
        const int w = shown.width();
        const int h = shown.height();
        for (const QPoint point : {QPoint(w / 2, 3), QPoint(3, h / 2), QPoint(w - 4, h / 2), QPoint(w / 2, h - 4)}) {
            const QColor color = shown.pixelColor(point);
            EXPECT_GT(color.lightness(), 200) << when << ": at " << point.x() << "," << point.y() << " of the "
                                              << w << " x " << h << " menu the screen shows " << qPrintable(color.name());
        }
    }

    // Every entry lies on the card (inside the margin).
    static void expectEntriesOnTheCard(const ActionMenu& menu) {
        for (QAction* action : menu.actions()) {
            EXPECT_TRUE(menu.contentsRect().contains(menu.actionGeometry(action)))
                << qPrintable(action->text()) << " outside the card";
        }
    }

    QWidget m_window;
};

// Without a compositing manager nothing blends a translucent window with what
// lies under it: the menu's window is its framed card alone, every pixel opaque.
TEST_F(MenuOnXDisplayTest, WithoutCompositingAMenuIsItsCardAloneWithNoMargin) {
    ASSERT_FALSE(TessarynThemeData::windowsComposited()) << "a compositing manager runs on the test display";
    ActionMenu menu(&m_window);
    open(menu);
    EXPECT_TRUE(menu.contentsMargins().isNull());
    EXPECT_TRUE(QRect(m_window.mapToGlobal(QPoint(0, 0)), m_window.size()).contains(menu.geometry()));
    expectEntriesOnTheCard(menu);
    expectNoDarkEdge(menu, "no compositing manager");
    menu.close();
}

// A compositing manager started during the run gives the next menu its
// shadow; once it stops, the next menu is the card alone again.
TEST_F(MenuOnXDisplayTest, TheShadowFollowsACompositingManagerStartedAndStopped) {
    const QString manager = qEnvironmentVariable("TESSARYN_COMPOSITING_MANAGER");
    if (manager.isEmpty()) GTEST_SKIP() << "no compositing manager installed (xcompmgr)";
    ASSERT_FALSE(TessarynThemeData::windowsComposited()) << "a compositing manager runs on the test display";
    ActionMenu menu(&m_window);
    open(menu);
    EXPECT_TRUE(menu.contentsMargins().isNull());
    menu.close();

    QProcess compositing;
    compositing.start(manager, {});
    ASSERT_TRUE(compositing.waitForStarted());
    testsupport::spinUntil([] { return TessarynThemeData::windowsComposited(); });
    open(menu);
    EXPECT_EQ(menu.contentsMargins(), TessarynThemeData::kMenuShadow);
    const QRect card = menu.geometry().marginsRemoved(TessarynThemeData::kMenuShadow);
    EXPECT_TRUE(QRect(m_window.mapToGlobal(QPoint(0, 0)), m_window.size()).contains(card));
    expectEntriesOnTheCard(menu);
    // The margin shows the window under it through a faint shadow.
    // Its window has no shape of the card alone left from before.
    EXPECT_TRUE(menu.windowHandle()->mask().isEmpty());
    expectNoDarkEdge(menu, "with a compositing manager");
    menu.close();

    compositing.terminate();
    ASSERT_TRUE(compositing.waitForFinished());
    testsupport::spinUntil([] { return !TessarynThemeData::windowsComposited(); });
    open(menu);
    EXPECT_TRUE(menu.contentsMargins().isNull());
    expectEntriesOnTheCard(menu);
    expectNoDarkEdge(menu, "after the compositing manager stopped");
    menu.close();
}

}  // namespace
