// The loader over the screens: it stops every input aimed below it, keeps the
// toasts above it, shows its message only when given and gives the focus back.

#include "gui/app/LoadingOverlay.h"

#include "gui/app/App.h"
#include "gui/app/Loader.h"
#include "gui/app/Navigator.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A key to whatever has the focus, as the keyboard sends it.
void keyToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The null pointer lets Qt Test pick the target itself. The cast is needed because keyClick
    // also has a form for QWindow, and a bare nullptr would fit both.
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

// Turns the wheel one notch away from the user (120), which raises a spin box by one step. The
// event is sent straight to the widget, without looking for what lies over it at that point.
void wheelOn(QWidget* widget) {
    QWheelEvent wheel(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// Offers each kind of input the loader has to stop: typing, the wheel, a button and a shortcut.
// The button and the shortcut raise the same counter, so one number shows whether either got
// through.
class FormPage : public Route {
public:
    FormPage() : Route(QStringLiteral("FormPage")) {
        auto* layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        submit = new QPushButton(QStringLiteral("Submit"), this);
        submit->setAutoDefault(true);  // Enter on the focused button presses it
        counter = new QSpinBox(this);
        layout->addWidget(field);
        layout->addWidget(counter);
        layout->addWidget(submit);
        QObject::connect(submit, &QPushButton::clicked, this, [this] { ++submissions; });
        // A shortcut is matched for the whole window before the key reaches the focused widget, so
        // moving the focus away from the page would not be enough to silence it.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] { ++submissions; });
    }
    // The three controls are children of the page and are deleted with it, so they must not be
    // used once the page has left the stack.
    QLineEdit* field;
    QSpinBox* counter;
    QPushButton* submit;
    int submissions = 0;
};

class LoadingOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<App>();
        guitest::showActive(*app);
        // The page goes on top of the App's own first screen, which makes the depth 2 and gives
        // the back action something to pop. The task that push returns is not awaited, yet the
        // page is on the stack at once, as the next line needs.
        app->navigator().push(new FormPage);
        page = static_cast<FormPage*>(app->navigator().top());
    }
    void TearDown() override {
        // The loader is shown and hidden by free functions, not through the fixture's App. Hiding
        // it first keeps a test that stopped halfway from handing a shown loader to the next one.
        hideLoader();
        app.reset();
        testsupport::drainEvents();
    }
    // Declared before the App so that it is built first and destroyed last: the App needs the
    // fakes for its whole life.
    guitest::ScopedShellFakes fakes;
    std::unique_ptr<App> app;
    FormPage* page = nullptr;
};

TEST_F(LoadingOverlayTest, ClicksKeysShortcutsAndTheWheelAimedUnderTheBarrierDoNothing) {
    page->submit->setFocus();
    // Proves that the key does press the button when nothing is in the way; otherwise the
    // unchanged count below would prove nothing.
    QTest::keyClick(page->submit, Qt::Key_Return);
    ASSERT_EQ(page->submissions, 1) << "without the loader, Enter presses the button";

    showLoader();
    ASSERT_TRUE(app->loadingOverlay().isVisible());
    // The inputs are aimed at the page's controls directly and also at whatever has the focus.
    // Being drawn on top is therefore not enough for the barrier: it must stop events already
    // addressed to widgets below it.
    QTest::mouseClick(page->submit, Qt::LeftButton);
    QTest::keyClick(page->submit, Qt::Key_Return);
    QTest::keyClick(page->submit, Qt::Key_Space);
    keyToFocus(Qt::Key_Return);
    keyToFocus(Qt::Key_S, Qt::ControlModifier);
    QTest::keyClicks(page->field, QStringLiteral("typed"));
    wheelOn(page->counter);
    // Still the single press made before the loader was shown.
    EXPECT_EQ(page->submissions, 1);
    EXPECT_TRUE(page->field->text().isEmpty());
    EXPECT_EQ(page->counter->value(), 0);

    hideLoader();
    keyToFocus(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(page->submissions, 2) << "the shortcut works again once the loader is gone";
    wheelOn(page->counter);
    EXPECT_EQ(page->counter->value(), 1) << "and the wheel";
}

TEST_F(LoadingOverlayTest, TheBackActionPopsNothingWhileTheLoaderShows) {
    showLoader(QStringLiteral("Working"));
    keyToFocus(Qt::Key_Escape);
    QTest::keyClick(page->field, Qt::Key_Escape);
    QTest::mouseClick(page->field, Qt::BackButton);
    EXPECT_FALSE(app->navigator().backAction());
    // The App's first screen and the form page: neither the keys, the mouse button nor the direct
    // call popped anything.
    EXPECT_EQ(app->navigator().depth(), 2);
    hideLoader();
    QTest::keyClick(page->field, Qt::Key_Escape);
    // The form page has left the stack, so the fixture's pointer to it must not be used after
    // this.
    EXPECT_EQ(app->navigator().depth(), 1);
}

TEST_F(LoadingOverlayTest, TheMessageShowsOnlyWhenGivenInWhitePlainTextUnderTheSpinner) {
    showLoader();
    QLabel* message = app->loadingOverlay().messageLabel();
    EXPECT_FALSE(message->isVisible());
    EXPECT_TRUE(app->loadingOverlay().loader()->isVisible());

    showLoader(QStringLiteral("Verifying <b>Acme</b>..."));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Verifying <b>Acme</b>..."));
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    const QRect spinner = app->loadingOverlay().loader()->geometry();
    // The spinner alone is centred in the window. The message hangs below it and does not push it
    // up.
    EXPECT_EQ(spinner.x() + spinner.width() / 2, app->width() / 2);
    EXPECT_EQ(spinner.y() + spinner.height() / 2, app->height() / 2);
    EXPECT_EQ(message->geometry().top(), spinner.bottom() + 1 + LoadingOverlay::kMessageGap);
    // One pixel of tolerance, because the centre of an even width falls between two pixels and is
    // rounded.
    EXPECT_NEAR(message->geometry().center().x(), app->width() / 2, 1);
    // Spinner and message on the dark card, 24 inside it; the card 24 inside the window at least.
    const QRect card = app->loadingOverlay().cardRect();
    EXPECT_TRUE(card.contains(spinner)) << card.top() << " " << spinner.top();
    EXPECT_EQ(message->geometry().left(), card.left() + LoadingOverlay::kMessageSideMargin);
    EXPECT_EQ(message->geometry().right(), card.right() - LoadingOverlay::kMessageSideMargin);
    EXPECT_EQ(card.bottom(), message->geometry().bottom() + LoadingOverlay::kMessageSideMargin);
    EXPECT_GE(card.left(), LoadingOverlay::kMessageSideMargin);
    // right() is the last column inside, so the window's own last column is its width - 1. In a
    // window 400 wide that is 399, and the card may reach column 375 at most.
    EXPECT_LE(card.right(), app->width() - 1 - LoadingOverlay::kMessageSideMargin);
    // Opaque: nothing of the page under it reads through.
    const QColor cardColour = guitest::pixel(*app, QPoint(card.left() + 4, card.center().y()));
    // The point is 4 pixels inside the card's left edge, within the 24 kept free at the side, so
    // no letter of the message can colour it.
    EXPECT_TRUE(guitest::near(cardColour, QColor(0x11, 0x11, 0x11), 1)) << cardColour.name().toStdString();

    // The barrier: #111111 at half opacity over the page (white).
    const QColor barrier = guitest::pixel(*app, QPoint(3, app->height() - 3));
    // Half of 0x11 and half of white: (17 + 255) / 2 = 136, which is 0x88. The tolerance takes up
    // the rounding of the opacity.
    EXPECT_TRUE(guitest::near(barrier, QColor(0x88, 0x88, 0x88), 3)) << barrier.name().toStdString();

    // Each call sets the whole state of the loader: without a text, the message of the call before
    // is taken away and does not linger.
    showLoader();
    EXPECT_FALSE(message->isVisible());
}

// A story that waits for something it can stop gives its loader a button:
// under the message, on the card, focused, pressed once (a second press, by
// the mouse or by a key, runs nothing more); gone with the state that carried it.
TEST_F(LoadingOverlayTest, AnActionShowsItsButtonUnderTheMessageAndRunsOnce) {
    int runs = 0;
    // The function refers to the local counter, so that counter must outlive every press of the
    // button.
    const auto stop = std::make_shared<const std::function<void()>>([&runs] { ++runs; });
    showLoader(QStringLiteral("Waiting for the server..."), LoaderAction{QStringLiteral("Stop waiting"), stop});
    testsupport::drainEvents();

    QPushButton* button = app->loadingOverlay().findChild<QPushButton*>(QStringLiteral("loaderAction"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Stop waiting"));
    EXPECT_TRUE(button->hasFocus());
    const QRect message = app->loadingOverlay().messageLabel()->geometry();
    const QRect card = app->loadingOverlay().cardRect();
    EXPECT_EQ(button->geometry().top(), message.bottom() + 1 + LoadingOverlay::kMessageGap);
    EXPECT_NEAR(button->geometry().center().x(), app->width() / 2, 1);
    EXPECT_TRUE(card.contains(button->geometry()));
    EXPECT_EQ(card.bottom(), button->geometry().bottom() + LoadingOverlay::kMessageSideMargin);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The loader is still shown after the first press, so both the key and the click have a button
    // to aim at; it is the action that must not run twice.
    keyToFocus(Qt::Key_Space);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The Space key did not fall through to the page's own button either.
    EXPECT_EQ(page->submissions, 0);

    // The same message without an action: the button goes although the loader stays and its text
    // does not change.
    showLoader(QStringLiteral("Waiting for the server..."));
    EXPECT_FALSE(button->isVisible());
    hideLoader();
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(runs, 1);
}

TEST_F(LoadingOverlayTest, ToastsLieAboveTheBarrierAndLetTheMouseThrough) {
    // Among sibling widgets, Qt paints the children in list order, so a later index means a layer
    // nearer to the user.
    const QObjectList layers = app->children();
    const auto indexOf = [&layers](QObject* layer) { return layers.indexOf(layer); };
    EXPECT_LT(indexOf(&app->navigator()), indexOf(&app->bannerSlot()));
    EXPECT_LT(indexOf(&app->bannerSlot()), indexOf(&app->loadingOverlay()));
    EXPECT_LT(indexOf(&app->loadingOverlay()), indexOf(&app->toastLayer()));
    EXPECT_TRUE(app->toastLayer().testAttribute(Qt::WA_TransparentForMouseEvents));

    showLoader();
    auto* toast = new QLabel(QStringLiteral("toast"), &app->toastLayer());
    toast->setGeometry(10, 10, 100, 30);
    toast->show();
    // Shown over the barrier: the point under the toast is not the barrier's grey.
    EXPECT_EQ(app->childAt(QPoint(20, 20)), &app->loadingOverlay()) << "the mouse goes through the toast";
    // The point under the toast belongs to the barrier for the mouse, yet the toast is shown:
    // letting clicks through does not hide it.
    EXPECT_TRUE(toast->isVisible());
    EXPECT_TRUE(app->loadingOverlay().isVisible());
}

TEST_F(LoadingOverlayTest, TheFocusComesBackWhereItWasWhenTheLoaderHides) {
    page->field->setFocus();
    showLoader();
    EXPECT_TRUE(app->loadingOverlay().hasFocus());
    keyToFocus(Qt::Key_Tab);
    EXPECT_TRUE(app->loadingOverlay().hasFocus()) << "Tab does not leave the barrier";
    hideLoader();
    EXPECT_TRUE(page->field->hasFocus());

    // A story that pushed a screen under the loader: the new screen's first control.
    page->submit->setFocus();
    showLoader();
    // The control that had the focus is now on a covered page, so giving the focus back to it
    // would leave the keyboard on something hidden.
    app->navigator().push(new FormPage);
    auto* next = static_cast<FormPage*>(app->navigator().top());
    hideLoader();
    EXPECT_TRUE(next->field->hasFocus());
}

TEST_F(LoadingOverlayTest, TheSpinnerTurnsOnlyWhileTheWindowIsShown) {
    Loader* spinner = app->loadingOverlay().loader();
    EXPECT_FALSE(spinner->isAnimating()) << "hidden with the loader";
    showLoader();
    EXPECT_TRUE(spinner->isAnimating());
    // The loader is not hidden here, only its window. The spinner must stop by itself and start
    // again with the window, without a new call to showLoader.
    app->hide();
    EXPECT_FALSE(spinner->isAnimating());
    app->show();
    EXPECT_TRUE(spinner->isAnimating());
    hideLoader();
    EXPECT_FALSE(spinner->isAnimating());
}

}  // namespace
