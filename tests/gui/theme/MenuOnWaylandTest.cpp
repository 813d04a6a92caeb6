// Pop-ups on a real Wayland compositor: weston, started for these tests by
// run_on_wayland.sh (the ctest entries menus_on_wayland and
// menus_on_wayland_scale_2); the program's other runs skip them. On Wayland
// a pop-up is placed from its window, and a compositor moves one that
// crosses the output's edge (flipped to the other side of the point it opens
// at: a ⋮ menu of a tiled sway window opened 200 px left of its button, a
// drop-down's list slid up over its field at scale 2). Each pop-up opens at
// its button, its whole window inside the window it opens from, in every
// window state: floating, maximised, fullscreen. And one Escape on an open
// drop-down list, a real key from the compositor, closes the list only.

#include "gui/app/Navigator.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/ActionMenu.h"
#include "support/gui/GuiTestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Drives the virtual X display that shows the compositor (its pointer and keyboard).
bool xdotool(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("TESSARYN_WAYLAND_INPUT_DISPLAY"));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Records the keys pressed in the application.
class KeyPresses : public QObject {
public:
    bool seen(int key) const { return m_keys.contains(key); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) m_keys.insert(static_cast<QKeyEvent*>(event)->key());
        return QObject::eventFilter(watched, event);
    }

private:
    QSet<int> m_keys;
};

class WaylandPage : public Route {
public:
    WaylandPage() : Route(QStringLiteral("WaylandPage")) {
        auto* grid = new QGridLayout(this);
        // The pages' margin.
        grid->setContentsMargins(16, 16, 16, 16);
        topCombo = makeCombo();
        topMenuButton = new QPushButton(QStringLiteral("⋮"));
        bottomCombo = makeCombo();
        bottomMenuButton = new QPushButton(QStringLiteral("⋮"));
        for (QPushButton* button : {topMenuButton, bottomMenuButton}) button->setFixedSize(40, 40);
        grid->addWidget(topCombo, 0, 0, Qt::AlignLeft);
        grid->addWidget(topMenuButton, 0, 2, Qt::AlignRight);
        grid->setRowStretch(1, 1);
        grid->setColumnStretch(1, 1);
        grid->addWidget(bottomCombo, 2, 1, Qt::AlignRight);
        grid->addWidget(bottomMenuButton, 2, 2, Qt::AlignRight);
        menu = new ActionMenu(this);
        for (const char* label : {"Rename", "Move to folder", "Share"})
            menu->addEntry({QStringLiteral("edit"), QString::fromLatin1(label), false, true, {}});
        menu->addEntry({QStringLiteral("delete"), QStringLiteral("Delete"), true, true, {}});
    }

    QComboBox* topCombo;
    QPushButton* topMenuButton;
    QComboBox* bottomCombo;
    QPushButton* bottomMenuButton;
    ActionMenu* menu;

private:
    QComboBox* makeCombo() {
        auto* combo = new QComboBox;
        for (const char* delay : {"0s", "30s", "45s", "1min", "3min", "5min", "15min", "30min", "1h", "3h", "6h", "12h"})
            combo->addItem(QString::fromLatin1(delay));
        combo->setCurrentIndex(7);
        combo->setMinimumWidth(220);
        return combo;
    }
};

class MenuOnWaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            const QByteArray why = qgetenv("TESSARYN_WAYLAND_UNAVAILABLE");
            GTEST_SKIP() << (why.isEmpty() ? "runs on a Wayland compositor of its own (ctest entries menus_on_wayland*)"
                                           : why.toStdString());
        }
        TessarynThemeData::install();
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(&m_window);
        layout->addWidget(m_navigator);
        m_navigator->push(new Route(QStringLiteral("First")));
        m_page = new WaylandPage;
        m_navigator->push(m_page);
        m_window.resize(kFloatingSize);
        // Maximised first, so that a click in the middle of the output lands on
        // the window: the compositor places pop-ups of a window that had input.
        m_window.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        // From elsewhere: a pointer that does not move does not enter the window.
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("2"), QStringLiteral("2")}));
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("400")}));
        testsupport::spinUntil([this] { return m_window.underMouse(); });
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        testsupport::spinUntil([this] { return m_window.isActiveWindow(); });
    }

    void TearDown() override { testsupport::drainEvents(); }

    // Until the window has the state, the size the compositor gives it in
    // that state (floating: its own), and its page laid out for that size.
    void enterState(Qt::WindowState state) {
        m_window.setWindowState(state);
        const QSize output = m_window.screen()->geometry().size();
        testsupport::spinUntil([&] {
            const QSize size = m_window.size();
            const bool sized = state == Qt::WindowNoState      ? size == kFloatingSize
                               : state == Qt::WindowFullScreen ? size == output
                                                               : size.width() > kFloatingSize.width();
            return m_window.windowState() == state && m_window.isVisible() && sized && m_page->size() == size &&
                   m_page->topMenuButton->geometry().right() == size.width() - 16 - 1;
        });
        testsupport::drainEvents();
    }

    // Smaller than the output at scale 2 (640 x 400) less the shell's panel.
    static constexpr QSize kFloatingSize{520, 300};

    QRect windowRect() const { return QRect(m_window.mapToGlobal(QPoint(0, 0)), m_window.size()); }
    static QRect globalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

    // Waits until the pop-up shows: where the compositor put it (its
    // configure comes before the pop-up is on the screen).
    static void waitShown(QWidget* popup) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        testsupport::drainEvents();
    }

    void expectMenuAtItsButton(QPushButton* button, const char* what) {
        SCOPED_TRACE(what);
        const QRect anchor = globalRect(button);
        m_page->menu->popupInWindow(anchor.bottomLeft() + QPoint(0, 1));
        waitShown(m_page->menu);
        const QRect shown = m_page->menu->geometry();
        const QRect card = shown.marginsRemoved(m_page->menu->contentsMargins());
        EXPECT_TRUE(windowRect().contains(shown)) << "the menu's window crosses its window's edge: " << shown.x() << ","
                                                  << shown.y() << " " << shown.width() << " x " << shown.height()
                                                  << " in " << windowRect().x() << "," << windowRect().y() << " "
                                                  << windowRect().width() << " x " << windowRect().height();
        // Under the button, or right above it where there is no room below (a pixel off at most: a
        // floating window's decorations); its right edge at the button.
        const bool below = std::abs(card.top() - (anchor.bottom() + 1)) <= 1;
        const bool above = std::abs(card.bottom() - (anchor.bottom() + 1 - ActionMenu::kAnchorHeight - 1)) <= 1;
        EXPECT_TRUE(below || above) << "the card's top at " << card.top() << ", the button's bottom at " << anchor.bottom();
        EXPECT_GE(card.right(), anchor.left()) << "the card ends left of its button";
        EXPECT_LE(card.left(), anchor.right());
        m_page->menu->close();
        testsupport::drainEvents();
    }

    void expectListAtItsField(QComboBox* combo, const char* what) {
        SCOPED_TRACE(what);
        combo->showPopup();
        QWidget* list = combo->view()->window();
        waitShown(list);
        const QRect field = globalRect(combo);
        const QRect shown = list->geometry();
        const QRect card = shown.marginsRemoved(list->contentsMargins());
        EXPECT_TRUE(windowRect().contains(shown)) << "the list's window crosses its window's edge";
        EXPECT_TRUE(std::abs(card.top() - (field.bottom() + 1)) <= 1 || std::abs(card.bottom() - (field.top() - 1)) <= 1)
            << "the list from " << card.top() << " to " << card.bottom() << ", its field from " << field.top() << " to "
            << field.bottom();
        EXPECT_LE(std::abs(card.left() - field.left()), 1);
        combo->hidePopup();
        testsupport::drainEvents();
    }

    QWidget m_window;
    Navigator* m_navigator = nullptr;
    WaylandPage* m_page = nullptr;
};

TEST_F(MenuOnWaylandTest, EveryPopUpOpensAtItsButtonInsideItsWindowInEveryWindowState) {
    const struct {
        const char* name;
        Qt::WindowState state;
    } states[] = {
        {"maximised", Qt::WindowMaximized},
        {"fullscreen", Qt::WindowFullScreen},
        {"floating", Qt::WindowNoState},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        enterState(s.state);
        expectMenuAtItsButton(m_page->topMenuButton, "the ⋮ at the top right");
        expectMenuAtItsButton(m_page->bottomMenuButton, "the ⋮ at the bottom right");
        expectListAtItsField(m_page->topCombo, "the drop-down at the top left");
        expectListAtItsField(m_page->bottomCombo, "the drop-down at the bottom right");
    }
}

// The key comes from the compositor, to the window under the list.
TEST_F(MenuOnWaylandTest, OneEscapeOnAnOpenDropDownListClosesTheListOnly) {
    enterState(Qt::WindowMaximized);
    QComboBox* combo = m_page->topCombo;
    combo->setFocus();
    combo->showPopup();
    const QPointer<QWidget> list = combo->view()->window();
    waitShown(list);
    // A key after it, whose press this window sees: the compositor's keys come
    // in order, so all of Escape's have been handled by then.
    KeyPresses presses;
    qApp->installEventFilter(&presses);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("shift")}));
    testsupport::spinUntil([&presses] { return presses.seen(Qt::Key_Shift); });
    qApp->removeEventFilter(&presses);
    EXPECT_EQ(m_navigator->top(), m_page) << "the page was left";
    ASSERT_FALSE(list.isNull()) << "the page of the list is gone";
    EXPECT_FALSE(list->isVisible());
    // The list closed, the next Escape leaves the page.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    testsupport::spinUntil([this] { return m_navigator->depth() == 1; });
}

}  // namespace
