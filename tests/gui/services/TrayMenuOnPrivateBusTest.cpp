// The tray's menu where the desktop's tray asks the program for it: a
// status-notifier host (a fake watcher on a private session bus, as swaybar
// is one) calls the item's ContextMenu instead of reading its menu over
// D-Bus. The menu shows all the same, with Open and Quit: at the pointer on
// X11 (the ctest entry tray_menu_on_x_display), in a small window of its own
// on Wayland (tray_menu_on_wayland), and Quit ends the run. The program's
// other runs skip it (it needs its own session bus and a display).

#include "gui/services/AppQuit.h"
#include "gui/services/SystemTray.h"
#include "support/gui/GuiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMenu>
#include <QPushButton>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The status-notifier watcher of a tray (org.kde.StatusNotifierWatcher, with
// a host registered): what the toolkit asks of it, answered by hand.
class FakeStatusNotifierWatcher : public QDBusVirtualObject {
public:
    QStringList items() const {
        const QMutexLocker lock(&m_mutex);
        return m_items;
    }

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get") &&
            message.arguments().size() == 2) {
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(property(message.arguments()[1].toString())))));
        }
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("GetAll")) {
            QVariantMap all;
            for (const char* name : {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered", "ProtocolVersion"})
                all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
            return connection.send(message.createReply(QVariant::fromValue(all)));
        }
        if (member == QLatin1String("RegisterStatusNotifierItem") && !message.arguments().isEmpty()) {
            const QMutexLocker lock(&m_mutex);
            m_items.append(message.arguments()[0].toString());
            return connection.send(message.createReply());
        }
        if (member == QLatin1String("RegisterStatusNotifierHost")) return connection.send(message.createReply());
        return false;
    }

private:
    QVariant property(const QString& name) const {
        if (name == QLatin1String("IsStatusNotifierHostRegistered")) return true;
        if (name == QLatin1String("ProtocolVersion")) return 0;
        if (name == QLatin1String("RegisteredStatusNotifierItems")) return items();
        return {};
    }

    mutable QMutex m_mutex;
    QStringList m_items;
};

// The watcher served from a thread and a connection of its own, as a tray's
// host is another process: the toolkit asks it with blocking calls.
class WatcherThread : public QThread {
public:
    ~WatcherThread() override {
        quit();
        wait();
    }
    FakeStatusNotifierWatcher watcher;
    enum Registration { pending, registered, refused };
    std::atomic<Registration> registration{pending};

protected:
    void run() override {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));
        registration = bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher) &&
                               bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))
                           ? registered
                           : refused;
        exec();
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-host"));
    }
};

class TrayMenuOnPrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString platform = QGuiApplication::platformName();
        if (qEnvironmentVariable("TESSARYN_PRIVATE_SESSION_BUS") != QLatin1String("1") ||
            (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))) {
            GTEST_SKIP() << "runs on a private session bus with a display (ctest entries tray_menu_on_*)";
        }
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        m_watcher.moveToThread(&m_host);
        m_host.start();
        testsupport::spinUntil([this] { return m_host.registration != WatcherThread::pending; });
        ASSERT_EQ(m_host.registration, WatcherThread::registered);
        AppQuit::resetForTests();
        AppQuit::setQuitForTests([this] { ++m_quits; });
    }

    void TearDown() override {
        AppQuit::setQuitForTests({});
        AppQuit::resetForTests();
        QApplication::setQuitOnLastWindowClosed(true);
        testsupport::drainEvents();
    }

    WatcherThread m_host;
    FakeStatusNotifierWatcher& m_watcher = m_host.watcher;
    int m_quits = 0;
};

QWidget* shownTrayMenuWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == QLatin1String("Tessaryn") && widget->findChild<QPushButton*>())
            return widget;
    }
    return nullptr;
}

TEST_F(TrayMenuOnPrivateBusTest, AHostThatAsksForTheMenuGetsOpenAndQuit) {
    QWidget window;
    guitest::showActive(window, QSize(480, 320));
    SystemTrayService service(window);
    service.initSystemTrayOnDesktop();
    ASSERT_TRUE(service.hasTray()) << "the tray over D-Bus is not in use";
    testsupport::spinUntil([this] { return !m_watcher.items().isEmpty(); });
    window.hide();

    // The host's right click: ContextMenu(x, y) on the item.
    QDBusMessage contextMenu = QDBusMessage::createMethodCall(
        m_watcher.items().first(), QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
        QStringLiteral("ContextMenu"));
    contextMenu.setArguments({640, 790});
    QDBusConnection::sessionBus().asyncCall(contextMenu);

    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        testsupport::spinUntil([&service] { return service.menu()->isVisible(); });
        QStringList entries;
        for (QAction* action : service.menu()->actions()) entries << action->text();
        EXPECT_EQ(entries, QStringList({QStringLiteral("Open"), QStringLiteral("Quit")}));
        service.menu()->actions().at(1)->trigger();
    } else {
        testsupport::spinUntil([] { return shownTrayMenuWindow() != nullptr; });
        QWidget* menuWindow = shownTrayMenuWindow();
        QStringList entries;
        QPushButton* quit = nullptr;
        for (QPushButton* button : menuWindow->findChildren<QPushButton*>()) {
            entries << button->text();
            if (button->text() == QLatin1String("Quit")) quit = button;
        }
        EXPECT_EQ(entries, QStringList({QStringLiteral("Open"), QStringLiteral("Quit")}));
        ASSERT_NE(quit, nullptr);
        QTest::mouseClick(quit, Qt::LeftButton);
        testsupport::spinUntil([] { return shownTrayMenuWindow() == nullptr; });
    }
    testsupport::spinUntil([this] { return m_quits == 1; });
    EXPECT_EQ(m_quits, 1);
}

}  // namespace
