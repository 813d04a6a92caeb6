// Pop-ups on a real X11 display: a virtual one (Xvfb) with a plain window
// manager, started for these tests by run_on_x_display.sh (the ctest entry
// menus_on_x_display); the program's other runs skip them. What the X server
// shows is read back from the screen: a translucent margin that nothing
// composites shows black there. The pop-ups are a ⋮ menu, the "Add a field"
// menu and a drop-down's list: one card, the same on every desktop, that
// declares the kind of menu it is and, while it draws its own shadow, asks
// the compositor to add none.

#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/SmallControls.h"
#include "support/gui/GuiTestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

xcb_connection_t* x11() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The values of the window's property (32-bit items), or none when it has none.
std::optional<std::vector<uint32_t>> property(const QWidget& window, const char* name, xcb_atom_t type) {
    xcb_connection_t* connection = x11();
    if (!connection) return std::nullopt;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(strlen(name)), name), nullptr);
    if (!atom) return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom->atom, type, 0, 16), nullptr);
    free(atom);
    std::optional<std::vector<uint32_t>> values;
    if (reply && reply->type != XCB_ATOM_NONE) {
        const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.emplace(items, items + xcb_get_property_value_length(reply) / int(sizeof(uint32_t)));
    }
    free(reply);
    return values;
}

// The names of the window types the window declares (_NET_WM_WINDOW_TYPE), in its order.
QByteArrayList windowTypes(const QWidget& window) {
    QByteArrayList names;
    for (const uint32_t type : property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM).value_or(std::vector<uint32_t>{})) {
        xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(x11(), xcb_get_atom_name(x11(), type), nullptr);
        if (name) names.append(QByteArray(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name)));
        free(name);
    }
    return names;
}

// What the window asks of a compositor's own shadow (_COMPTON_SHADOW): none
// while it draws its own.
std::optional<std::vector<uint32_t>> compositorShadow(const QWidget& window) {
    return property(window, "_COMPTON_SHADOW", XCB_ATOM_CARDINAL);
}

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
        // A drop-down at the top left, "Add a field" at the bottom left (its
        // menu opens above it): each pop-up's margin lies on the window's white.
        m_combo = new QComboBox(&m_window);
        m_combo->addItems({QStringLiteral("30s"), QStringLiteral("1min"), QStringLiteral("5min"), QStringLiteral("1h")});
        m_combo->setGeometry(20, 20, 160, m_combo->sizeHint().height());
        m_addField = new AddFieldButton({{QStringLiteral("Url"), {}, QStringLiteral("link")},
                                         {QStringLiteral("Note"), {}, QStringLiteral("note")},
                                         {QStringLiteral("TOTP"), {}, QStringLiteral("qr_code_scanner")}},
                                        &m_window);
        m_addField->setGeometry(QRect(QPoint(20, 300), m_addField->sizeHint()));
        m_menu = new ActionMenu(&m_window);
        m_menu->addEntry({QStringLiteral("edit"), QStringLiteral("Edit"), false, true, {}});
        m_menu->addEntry({QStringLiteral("content_copy"), QStringLiteral("Copy"), false, true, {}});
        m_menu->addDivider();
        m_menu->addEntry({QStringLiteral("delete"), QStringLiteral("Delete"), true, true, {}});
        guitest::showActive(m_window, QSize(480, 360));
        // Where the window manager put the window (inside its frame, never at the screen's corner): the
        // pop-ups are placed from it.
        testsupport::spinUntil([this] { return m_window.mapToGlobal(QPoint(0, 0)) != QPoint(0, 0); });
    }

    struct Popup {
        const char* name;
        const char* windowType;
        std::function<QWidget*(MenuOnXDisplayTest&)> open;  // gives the pop-up's window, shown
        std::function<void(MenuOnXDisplayTest&)> close;
    };
    static std::vector<Popup> popups() {
        return {
            {"a row's menu", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
             [](MenuOnXDisplayTest& t) -> QWidget* {
                 // Below a ⋮ well inside the window (its shadow on the window too).
                 t.m_menu->popupInWindow(t.m_window.mapToGlobal(QPoint(260, 60)));
                 return t.m_menu;
             },
             [](MenuOnXDisplayTest& t) { t.m_menu->close(); }},
            {"the Add a field menu", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
             [](MenuOnXDisplayTest& t) -> QWidget* {
                 QTest::mouseClick(t.m_addField, Qt::LeftButton);
                 return t.m_addField->menu();
             },
             [](MenuOnXDisplayTest& t) { t.m_addField->menu()->close(); }},
            {"a drop-down's list", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
             [](MenuOnXDisplayTest& t) -> QWidget* {
                 t.m_combo->showPopup();
                 return t.m_combo->view()->window();
             },
             [](MenuOnXDisplayTest& t) { t.m_combo->hidePopup(); }},
        };
    }

    // Opens the pop-up and waits until the X server shows it.
    QWidget* open(const Popup& popup) {
        QWidget* window = popup.open(*this);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << popup.name;
        testsupport::drainEvents();
        return window;
    }

    // The pixels of the pop-up's window as the screen shows them, in its coordinates.
    static QImage onScreen(const QWidget& popup) {
        const QRect area = popup.geometry();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .scaled(area.size());
    }

    // Just inside each edge of the pop-up's window, half-way along it: never
    // black; and on the card just inside its top and bottom edges, no band of
    // another colour above the first entry or below the last. With
    // TESSARYN_X_DISPLAY_PICTURES set to a folder, the screen around the
    // window is saved there for a look (when.png).
    void expectNoDarkEdge(const QWidget& popup, const QString& when) {
        const QString pictures = qEnvironmentVariable("TESSARYN_X_DISPLAY_PICTURES");
        if (!pictures.isEmpty()) {
            const QRect area = QRect(m_window.mapToGlobal(QPoint(0, 0)), m_window.size()).united(popup.geometry()).adjusted(-40, -40, 40, 40);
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
            picture.save(pictures + u'/' + QString(when).replace(u' ', u'-') + QStringLiteral(".png"));
        }
        const QImage shown = onScreen(popup);
        const int w = shown.width();
        const int h = shown.height();
        for (const QPoint point : {QPoint(w / 2, 3), QPoint(3, h / 2), QPoint(w - 4, h / 2), QPoint(w / 2, h - 4)}) {
            const QColor color = shown.pixelColor(point);
            EXPECT_GT(color.lightness(), 200) << qPrintable(when) << ": at " << point.x() << "," << point.y() << " of the "
                                              << w << " x " << h << " window the screen shows " << qPrintable(color.name());
        }
        const QRect card = QRect(QPoint(0, 0), popup.size()).marginsRemoved(popup.contentsMargins());
        for (const int y : {card.top() + 4, card.bottom() - 4}) {
            const QColor color = shown.pixelColor(card.center().x(), y);
            EXPECT_TRUE(guitest::near(color, Qt::white, 3))
                << qPrintable(when) << ": the card shows " << qPrintable(color.name()) << " at " << y;
        }
    }

    // Every entry lies on the card (inside the margin).
    static void expectEntriesOnTheCard(const QWidget& popup) {
        const QRect card = popup.contentsRect();
        if (const auto* menu = qobject_cast<const QMenu*>(&popup)) {
            for (QAction* action : menu->actions())
                EXPECT_TRUE(card.contains(menu->actionGeometry(action))) << qPrintable(action->text()) << " outside the card";
            return;
        }
        for (const QWidget* child : popup.findChildren<QAbstractItemView*>())
            EXPECT_TRUE(card.contains(QRect(child->mapTo(&popup, QPoint(0, 0)), child->size()))) << "the list outside the card";
    }

    QWidget m_window;
    QComboBox* m_combo = nullptr;
    AddFieldButton* m_addField = nullptr;
    ActionMenu* m_menu = nullptr;
};

// Without a compositing manager nothing blends a translucent window with what
// lies under it: each pop-up's window is its framed card alone, every pixel
// opaque, inside the window, and it declares the kind of menu it is.
TEST_F(MenuOnXDisplayTest, WithoutCompositingAPopUpIsItsCardAloneWithNoMargin) {
    ASSERT_FALSE(TessarynThemeData::windowsComposited()) << "a compositing manager runs on the test display";
    for (const Popup& popup : popups()) {
        SCOPED_TRACE(popup.name);
        QWidget* window = open(popup);
        EXPECT_TRUE(window->contentsMargins().isNull());
        EXPECT_TRUE(QRect(m_window.mapToGlobal(QPoint(0, 0)), m_window.size()).contains(window->geometry()));
        expectEntriesOnTheCard(*window);
        expectNoDarkEdge(*window, QStringLiteral("no compositing manager, ") + QString::fromLatin1(popup.name));
        EXPECT_EQ(windowTypes(*window), QByteArrayList{popup.windowType});
        EXPECT_FALSE(compositorShadow(*window).has_value());
        popup.close(*this);
    }
}

// A compositing manager started during the run gives the next pop-up its
// shadow; once it stops, the next one is the card alone again.
TEST_F(MenuOnXDisplayTest, TheShadowFollowsACompositingManagerStartedAndStopped) {
    const QString manager = qEnvironmentVariable("TESSARYN_COMPOSITING_MANAGER");
    if (manager.isEmpty()) GTEST_SKIP() << "no compositing manager installed (xcompmgr)";
    ASSERT_FALSE(TessarynThemeData::windowsComposited()) << "a compositing manager runs on the test display";
    for (const Popup& popup : popups()) {
        SCOPED_TRACE(popup.name);
        EXPECT_TRUE(open(popup)->contentsMargins().isNull());
        popup.close(*this);
    }

    QProcess compositing;
    compositing.start(manager, {});
    ASSERT_TRUE(compositing.waitForStarted());
    testsupport::spinUntil([] { return TessarynThemeData::windowsComposited(); });
    for (const Popup& popup : popups()) {
        SCOPED_TRACE(popup.name);
        QWidget* window = open(popup);
        EXPECT_EQ(window->contentsMargins(), TessarynThemeData::kMenuShadow);
        const QRect card = window->geometry().marginsRemoved(TessarynThemeData::kMenuShadow);
        EXPECT_TRUE(QRect(m_window.mapToGlobal(QPoint(0, 0)), m_window.size()).contains(card));
        expectEntriesOnTheCard(*window);
        // The margin shows the window under it through a faint shadow.
        // Its window has no shape of the card alone left from before.
        EXPECT_TRUE(window->windowHandle()->mask().isEmpty());
        expectNoDarkEdge(*window, QStringLiteral("with a compositing manager, ") + QString::fromLatin1(popup.name));
        EXPECT_EQ(windowTypes(*window), QByteArrayList{popup.windowType});
        // Its own shadow only: the compositor is asked to add none.
        EXPECT_EQ(compositorShadow(*window), std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{0}));
        popup.close(*this);
    }

    compositing.terminate();
    ASSERT_TRUE(compositing.waitForFinished());
    testsupport::spinUntil([] { return !TessarynThemeData::windowsComposited(); });
    for (const Popup& popup : popups()) {
        SCOPED_TRACE(popup.name);
        QWidget* window = open(popup);
        EXPECT_TRUE(window->contentsMargins().isNull());
        expectEntriesOnTheCard(*window);
        expectNoDarkEdge(*window, QStringLiteral("after the compositing manager stopped, ") + QString::fromLatin1(popup.name));
        EXPECT_FALSE(compositorShadow(*window).has_value());
        popup.close(*this);
    }
}

}  // namespace
