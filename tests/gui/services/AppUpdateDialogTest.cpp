// The update dialog: its two forms, its buttons, the refused dismissals of the
// blocking one, the one-at-a-time flag; the version check started and stopped
// with the App; the rating suggestion.

#include "gui/services/AppUpdateDialog.h"

#include "gui/app/App.h"
#include "gui/app/AppServicesWrapper.h"
#include "gui/app/Navigator.h"
#include "support/QtPrinters.h"
#include "support/gui/FakeTrayIcon.h"
#include "support/gui/GuiTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace app_update_dialog_test {

// Drives the update dialog through a Navigator in a visible window and checks texts, buttons,
// routes and recorded shell calls. The fixture puts VaultListScreen at the bottom, and show()
// starts the dialog's task and returns a flag that turns true when that task ends. Tests then
// press keys, click or pop routes, and drain events before they look at the result. The version
// check test builds an App of its own and works on that App's navigator instead.
QStringList labelTexts(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if the widget did, so a label hidden
        // inside the dialog is left out whatever the state of the window.
        if (!label->text().isEmpty() && label->isVisibleTo(widget)) texts.append(label->text());
    }
    return texts;
}

QStringList actionTexts(AppDialog* dialog) {
    QStringList texts;
    for (QPushButton* button : dialog->actions()) texts.append(button->text());
    return texts;
}

// Both parameters are taken by value, so they live in the coroutine's frame while it is suspended.
// A QCoro task starts at once and runs on when its Task object is dropped, which lets show()
// ignore the result. If the task throws, the flag stays false.
QCoro::Task<> keep(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

class AppUpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns the navigator as its Qt parent, so this raw pointer is valid only until
        // TearDown resets the window.
        navigator = new Navigator(window.get());
        // showAppUpdateDialog gets no navigator as an argument; it has to find this one as the
        // current one.
        navigator->makeCurrent();
        layout->addWidget(navigator);
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        guitest::showActive(*window, QSize(720, 560));
    }
    void TearDown() override {
        window.reset();
        // Runs what the window's destruction left queued while the fixture's fakes still exist, as
        // members are destroyed only after TearDown.
        testsupport::drainEvents();
    }

    // The flag is false while the dialog is open. It is already true on return when no dialog was
    // opened, as for a second notice.
    std::shared_ptr<bool> show(bool isBlocking) {
        auto done = std::make_shared<bool>(false);
        keep(showAppUpdateDialog(QStringLiteral("1.2.0"), QStringLiteral("1.4.0"), isBlocking), done);
        testsupport::drainEvents();
        return done;
    }
    // Null when the top route is something else, so tests compare the pointer to learn whether the
    // same dialog is still there.
    ForceAppUpdate* dialog() { return dynamic_cast<ForceAppUpdate*>(navigator->top()); }
    // Keys go to the focused widget as they would for a user, and to the top route only if nothing
    // has the focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : navigator->top(), key, modifiers);
        testsupport::drainEvents();
    }

    guitest::ScopedShellFakes fakes;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

TEST_F(AppUpdateDialogTest, TheBlockingDialogOffersOnlyUpdateAndCannotBeDismissed) {
    auto done = show(true);
    ForceAppUpdate* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->routeName(), QStringLiteral("_ForceAppUpdate"));
    EXPECT_EQ(labelTexts(shown),
              (QStringList{"Please update Tessaryn", "This is mandatory for security and app quality reasons.",
                           "Current version: 1.2.0", "Expected minimum version: 1.4.0"}));
    EXPECT_EQ(actionTexts(shown), QStringList{"UPDATE"});
    EXPECT_TRUE(isAppUpdateDialogShown());

    // Three ways out are tried in turn: Escape, Alt+Left and a click close to the corner of the
    // route. The same pointer on top and an unfinished task show that none of them worked.
    key(Qt::Key_Escape);
    key(Qt::Key_Left, Qt::AltModifier);
    QTest::mouseClick(navigator->top(), Qt::LeftButton, {}, QPoint(3, 3));
    testsupport::drainEvents();
    EXPECT_EQ(dialog(), shown);
    EXPECT_FALSE(*done);

    // UPDATE runs the update and the dialog stays.
    QTest::mouseClick(shown->updateButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(fakes.shell().calls, QStringList{"doUpdate"});
    EXPECT_EQ(dialog(), shown);
    // Code can still remove a blocking dialog. Its removal ends the awaited task and frees the
    // one-at-a-time flag.
    navigator->popToFirst();
    testsupport::drainEvents();
    EXPECT_TRUE(*done);
    EXPECT_FALSE(isAppUpdateDialogShown());
}

TEST_F(AppUpdateDialogTest, TheOtherDialogOffersLaterThenUpdateAndLaterClosesIt) {
    guitest::ScopedLanguage french(AppLanguage::french);
    auto done = show(false);
    ForceAppUpdate* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(labelTexts(shown),
              (QStringList{"Une nouvelle version de Tessaryn est disponible",
                           "Mettre à jour est recommandé à tous les utilisateurs pour des questions de sécurité et "
                           "de qualité de l'application.",
                           "Version actuelle\u00A0: 1.2.0", "Version minimum attendue\u00A0: 1.4.0"}));
    // The order counts: the list comparison fails if the two buttons swap places.
    EXPECT_EQ(actionTexts(shown), (QStringList{"PLUS TARD", "METTRE À JOUR"}));
    QTest::mouseClick(shown->updateButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(dialog(), shown);
    QTest::mouseClick(shown->laterButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_TRUE(*done);
    EXPECT_EQ(navigator->routeNames(), QStringList{"VaultListScreen"});

    // Not blocking: Escape closes it too.
    done = show(false);
    // done now holds the flag of the second dialog, so the true left by the first can't satisfy
    // the check.
    key(Qt::Key_Escape);
    EXPECT_TRUE(*done);
}

// The second notice is dropped, not queued: its task ends at once while the first is still open.
// The open dialog keeps its own form too, so a blocking notice doesn't turn it into a blocking
// one.
TEST_F(AppUpdateDialogTest, ASecondNoticeWhileOneIsOpenShowsNothing) {
    auto first = show(false);
    auto second = show(true);
    EXPECT_TRUE(*second);
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "_ForceAppUpdate"}));
    EXPECT_FALSE(dialog()->isBlocking());
    navigator->pop();
    testsupport::drainEvents();
    EXPECT_TRUE(*first);
    // Closed: the next notice shows again.
    auto third = show(true);
    EXPECT_FALSE(*third);
    EXPECT_TRUE(dialog()->isBlocking());
}

TEST_F(AppUpdateDialogTest, TheAppStartsTheVersionCheckWhoseNoticeOpensTheDialogAndStopsItWhenItGoes) {
    FakeTrayFactory trays;
    installAppServices();
    {
        App app;
        testsupport::drainEvents();
        EXPECT_TRUE(fakes.shell().calls.contains(QStringLiteral("checkForAdvertizedAppUpdates")));
        // Stops the test here if no callback was registered, since calling an empty one would
        // throw.
        ASSERT_TRUE(static_cast<bool>(fakes.shell().onUpdate));
        fakes.shell().onUpdate(AppUpdateOffer{QStringLiteral("1.2.0"), QStringLiteral("1.3.0"), false});
        testsupport::drainEvents();
        EXPECT_EQ(app.navigator().routeNames(), (QStringList{"VaultListScreen", "_ForceAppUpdate"}));
        EXPECT_FALSE(fakes.shell().calls.contains(QStringLiteral("stopCheckingForAppUpdates")));
    }
    // The App was destroyed at the end of the block above; the stop call was absent just before
    // that.
    EXPECT_TRUE(fakes.shell().calls.contains(QStringLiteral("stopCheckingForAppUpdates")));
    // The factories are set through a static function and would outlast this test, so those from
    // step 2 up to and including kStepCount are replaced by empty ones.
    for (int step = 2; step <= AppServicesWrapper::kStepCount; ++step) {
        AppServicesWrapper::setServiceFactory(static_cast<AppServicesWrapper::Step>(step), {});
    }
    testsupport::drainEvents();
    // The dialog went away with its App and was not closed by a button or a pop. The flag must be
    // freed on that path too, or later notices would show nothing.
    EXPECT_FALSE(isAppUpdateDialogShown());
}

TEST_F(AppUpdateDialogTest, TheRatingSuggestionAsksTheStoryOnce) {
    suggestAppRatingIfNeeded();
    testsupport::drainEvents();
    // Comparing the whole list also proves that nothing else was called.
    EXPECT_EQ(fakes.shell().calls, QStringList{"storyRequestReviewOnce"});
}

}  // namespace app_update_dialog_test
