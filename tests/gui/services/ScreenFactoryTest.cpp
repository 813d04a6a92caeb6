// A registered screen is built with its arguments; a name without a builder
// is reported as a fault and gives a placeholder named after the screen, with
// a way back and no raw argument shown.

#include "gui/services/ScreenFactory.h"

#include "gui/app/Navigator.h"
#include "support/QtPrinters.h"
#include "support/AsyncTestSupport.h"
#include "support/RecordingErrorReporter.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The search goes through the whole widget tree and takes hidden labels too, so a check that some
// text is absent holds for the entire page, not just its direct children.
QStringList texts(QWidget* widget) {
    QStringList out;
    for (const QLabel* label : widget->findChildren<QLabel*>()) out.append(label->text());
    return out;
}

TEST(ScreenFactoryTest, AScreenNotRegisteredIsReportedAndAPlaceholderThatGoesBackWithoutShowingItsArguments) {
    ScopedRecordingReporter reporter;
    bool called = false;
    ScreenArguments arguments;
    // The values differ in type on purpose: an integer, a string with markup, a boolean and a
    // callable. Both the typed lookup and the placeholder's text lines are checked against them
    // below.
    arguments.set(QStringLiteral("vaultIndex"), int64_t{3})
        .set(QStringLiteral("name"), QStringLiteral("<b>Home</b>"))
        .set(QStringLiteral("isPro"), false)
        .set(QStringLiteral("onDone"), std::function<void()>([&called] { called = true; }));
    std::unique_ptr<Route> screen(ScreenFactory::create(ScreenNames::VaultScreen, arguments));
    EXPECT_EQ(screen->routeName(), QStringLiteral("VaultScreen"));
    EXPECT_NE(dynamic_cast<PlaceholderPage*>(screen.get()), nullptr);
    // A fatal check, because the lines below index the first report.
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("ScreenFactory.create"));
    EXPECT_EQ(reporter->reports[0].message, QStringLiteral("No screen registered under the name VaultScreen"));
    // An exception pointer doesn't reveal its type, so the error is thrown again and sorted by the
    // handlers; the empty one is the passing case.
    try {
        std::rethrow_exception(reporter->reports[0].error);
    } catch (const UnregisteredScreenError&) {
    } catch (...) {
        ADD_FAILURE() << "another error than UnregisteredScreenError";
    }
    // The page says it is not available, shows none of the arguments (kept for
    // diagnosis only) and has a way back.
    const QStringList shown = texts(screen.get());
    EXPECT_TRUE(shown.contains(QStringLiteral("This page is not available."))) << shown.join(u'|').toStdString();
    for (const QString& text : shown) {
        for (const char* raw : {"VaultScreen", "vaultIndex", "Home", "isPro", "onDone"})
            EXPECT_FALSE(text.contains(QLatin1String(raw))) << text.toStdString();
    }
    // Only the first three lines are compared, in the order the arguments were set; the callable's
    // line is left unpinned. The markup is expected verbatim, tags included.
    EXPECT_EQ(static_cast<PlaceholderPage*>(screen.get())->argumentLines().mid(0, 3),
              (QStringList{"vaultIndex: 3", "name: <b>Home</b>", "isPro: false"}));
    {
        Navigator navigator;
        navigator.push(new Route(QStringLiteral("VaultListScreen")));
        // The navigator gets a raw pointer, so the unique_ptr lets go first; screen is null from
        // here on. The list route pushed before it gives Back somewhere to return to.
        Route* page = screen.release();
        navigator.push(page);
        QAbstractButton* back = nullptr;
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
            if (button->accessibleName() == QStringLiteral("Back")) back = button;
        ASSERT_NE(back, nullptr);
        back->click();
        testsupport::drainEvents();
        EXPECT_EQ(navigator.routeNames(), QStringList{"VaultListScreen"});
    }

    const auto* callback = arguments.get<std::function<void()>>(QStringLiteral("onDone"));
    ASSERT_NE(callback, nullptr);
    (*callback)();
    EXPECT_TRUE(called);
    // The lookup goes by exact type: the int64_t 3 asked for as a QString gives null, not "3".
    EXPECT_EQ(arguments.get<QString>(QStringLiteral("vaultIndex")), nullptr) << "a value of another type is none";
}

TEST(ScreenFactoryTest, ARegisteredScreenIsBuiltWithItsArguments) {
    ScopedRecordingReporter reporter;
    // The builder writes its argument into the route name, so 7 shows up as "VaultScreen#7". It
    // dereferences the lookup unchecked, so vaultIndex must be set as an int64_t.
    ScreenFactory::registerScreen(QStringLiteral("VaultScreen"), [](const ScreenArguments& arguments) -> Route* {
        return new Route(QStringLiteral("VaultScreen#") + QString::number(*arguments.get<int64_t>("vaultIndex")));
    });
    EXPECT_TRUE(ScreenFactory::isRegistered(QStringLiteral("VaultScreen")));
    std::unique_ptr<Route> screen(
        ScreenFactory::create(ScreenNames::VaultScreen, ScreenArguments().set(QStringLiteral("vaultIndex"), int64_t{7})));
    EXPECT_EQ(screen->routeName(), QStringLiteral("VaultScreen#7"));
    EXPECT_TRUE(reporter->reports.empty());
    // Registrations outlive the test, and the placeholder test needs this name to have no builder,
    // whichever of the two runs first.
    ScreenFactory::unregisterScreen(QStringLiteral("VaultScreen"));
    EXPECT_FALSE(ScreenFactory::isRegistered(QStringLiteral("VaultScreen")));
}

}  // namespace
