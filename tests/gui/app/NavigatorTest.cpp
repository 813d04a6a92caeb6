// The route stack: sequences of operations with each route's result, the
// back action and its veto, and where the focus goes.

#include "gui/app/Navigator.h"

#include "gui/theme/TessarynThemeData.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Drives a Navigator inside a bare window and checks three things after each operation: the names
// on the stack, the result each route gave, and which widget has the focus. A push hands back a
// task that ends when its route leaves the stack; record waits on it and writes the outcome under
// the route's name. A name missing from the results therefore means that the route is still there.
// Pages and dialogs come from two small classes, one able to refuse the back action, the other
// answering through its buttons.
class TestPage : public Route {
public:
    explicit TestPage(const QString& name, bool vetoes = false) : Route(name), m_vetoes(vetoes) {
        auto* layout = new QVBoxLayout(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        layout->addWidget(first);
        layout->addWidget(second);
    }
    // Asked when the user goes back, not when the program pops: a page that refuses here still
    // leaves on pop or popToFirst.
    bool allowsBackAction() override { return !m_vetoes; }
    QLineEdit* first;
    QLineEdit* second;

private:
    bool m_vetoes;
};

// OK ends the dialog with the text "ok", while Cancel ends it with no result, just as Escape and a
// click outside the card do. The results can therefore tell an answer from a dismissal.
class TestDialog : public ModalRoute {
public:
    explicit TestDialog(const QString& name) : ModalRoute(name) {
        // Cancel comes before OK in the card, so it is the one to take the focus when the dialog
        // opens. OK is nevertheless the default button, which lets the tests tell the two roles
        // apart.
        cancel = new QPushButton(QStringLiteral("Cancel"), card());
        ok = new QPushButton(QStringLiteral("OK"), card());
        cardLayout()->addWidget(cancel);
        cardLayout()->addWidget(ok);
        setDefaultButton(ok);
        QObject::connect(ok, &QPushButton::clicked, this, [this] { finish(QStringLiteral("ok")); });
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { finish(); });
    }
    QPushButton* cancel;
    QPushButton* ok;
};

// Each route's result once it left the stack: its text, "none", or absent while it stays.
using Results = QMap<QString, QString>;

// Waits for one route and notes how it ended. The task and the name are taken by value because the
// coroutine keeps them while it is suspended, long after the caller's arguments are gone. The
// results are only pointed to and must outlive each wait.
QCoro::Task<> record(QCoro::Task<RouteResult> task, QString name, Results* results) {
    const RouteResult result = co_await std::move(task);
    // The pointer form of any_cast gives null when the result is empty or of another type, where
    // the reference form would throw. Everything that is not a QString is thus noted as "none".
    if (const QString* text = std::any_cast<QString>(&result)) (*results)[name] = *text;
    else (*results)[name] = QStringLiteral("none");
}

// The members are public, not protected, because the cases of the table below reach them through a
// NavigatorTest reference from inside a derived class, which protected access would not allow.
class NavigatorTest : public ::testing::Test {
public:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        guitest::showActive(*window, QSize(400, 300));
    }

    void TearDown() override {
        // The window owns the navigator, so this ends the routes still on the stack, and their
        // waits write to the results, which are still alive. The events are drained afterwards to
        // finish deletions put off until then.
        window.reset();
        testsupport::drainEvents();
    }

    // Pushes and starts the wait in one step, then gives the route back so that a test can name it
    // later. The pointer is good only while the route is on the stack.
    Route* push(Route* route) {
        record(navigator->push(route), route->routeName(), &results);
        return route;
    }

    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    Results results;
};

TEST_F(NavigatorTest, SequencesOfOperationsLeaveTheStackAndGiveEachRouteItsResult) {
    // One scenario from an empty stack. The expected stack is listed from bottom to top, and the
    // expected results hold just the routes that have left.
    struct Case {
        const char* title;
        std::function<void(NavigatorTest&)> run;
        QStringList stack;
        Results results;
    };
    const std::vector<Case> cases = {
        {"a pop with a result",
         [](NavigatorTest& t) {
             t.push(new TestPage("A"));
             t.push(new TestPage("B"));
             t.navigator->pop(QStringLiteral("b1"));
         },
         {"A"},
         {{"B", "b1"}}},
        {"a pop without result",
         [](NavigatorTest& t) {
             t.push(new TestPage("A"));
             t.push(new TestPage("B"));
             t.navigator->pop();
         },
         {"A"},
         {{"B", "none"}}},
        {"popUntil a route",
         [](NavigatorTest& t) {
             Route* a = t.push(new TestPage("A"));
             t.push(new TestPage("B"));
             t.push(new TestDialog("C"));
             // Pops from the top until the test is true for a route, and that route stays. C goes,
             // then B, then A matches by its address.
             t.navigator->popUntil([a](const Route& route) { return &route == a; });
         },
         {"A"},
         {{"B", "none"}, {"C", "none"}}},
        {"popToFirst dismisses a dialog",
         [](NavigatorTest& t) {
             t.push(new TestPage("A"));
             t.push(new TestPage("B"));
             t.push(new TestDialog("D"));
             t.navigator->popToFirst();
         },
         {"A"},
         {{"B", "none"}, {"D", "none"}}},
        {"replace gives the old route its result and the new one stays",
         [](NavigatorTest& t) {
             t.push(new TestPage("A"));
             t.push(new TestPage("B"));
             // The fixture's push cannot be used, as replace is what returns the new route's task.
             // The text "rb" goes to B, the route being replaced; C has no result because it
             // stays.
             record(t.navigator->replace(new TestPage("C"), QStringLiteral("rb")), QStringLiteral("C"), &t.results);
         },
         {"A", "C"},
         {{"B", "rb"}}},
        {"replace on an empty stack pushes",
         [](NavigatorTest& t) {
             record(t.navigator->replace(new TestPage("A")), QStringLiteral("A"), &t.results);
         },
         {"A"},
         {}},
        {"removing the dialogs under and above a page",
         [](NavigatorTest& t) {
             t.push(new TestPage("A"));
             t.push(new TestDialog("D1"));
             t.push(new TestPage("B"));
             t.push(new TestDialog("D2"));
             // Takes out the dialogs wherever they lie, even D1 under the page B, and leaves the
             // pages in their order.
             t.navigator->removeRoutesOfType<TestDialog>();
         },
         {"A", "B"},
         {{"D1", "none"}, {"D2", "none"}}},
        {"a route closing itself pops what lies above it",
         [](NavigatorTest& t) {
             t.push(new TestPage("A"));
             Route* b = t.push(new TestPage("B"));
             t.push(new TestDialog("D"));
             // B is not on top: D above it goes first without a result, and the text goes to B
             // alone.
             t.navigator->popRoute(b, QStringLiteral("closed"));
         },
         {"A"},
         {{"B", "closed"}, {"D", "none"}}},
        {"a dialog's own button gives its result",
         [](NavigatorTest& t) {
             t.push(new TestPage("A"));
             auto* dialog = static_cast<TestDialog*>(t.push(new TestDialog("D")));
             // click() runs the connected function before it returns, so the dialog has already
             // left when the case is checked.
             dialog->ok->click();
         },
         {"A"},
         {{"D", "ok"}}},
        {"a pop on an empty stack does nothing",
         [](NavigatorTest& t) {
             t.navigator->pop(QStringLiteral("x"));
             t.navigator->popToFirst();
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        // The framework has already called this once; calling it again replaces the window and
        // gives each case a fresh navigator. The framework's own TearDown later finds no window,
        // and resetting an empty pointer does nothing.
        SetUp();
        c.run(*this);
        EXPECT_EQ(navigator->routeNames(), c.stack) << c.title;
        EXPECT_EQ(results, c.results) << c.title;
        EXPECT_EQ(navigator->hasScreen(), !c.stack.isEmpty()) << c.title;
        TearDown();
        // Cleared after TearDown, not before: destroying the navigator ends the routes left on the
        // stack, and each of them writes "none" into the results.
        results.clear();
    }
}

TEST_F(NavigatorTest, RoutesStillWaitedOnCompleteWhenTheNavigatorGoes) {
    push(new TestPage("A"));
    push(new TestDialog("D"));
    // A coroutine still waiting on a route must not be left hanging: the end of the navigator
    // resumes it with an empty result.
    window.reset();
    EXPECT_EQ(results, (Results{{"A", "none"}, {"D", "none"}}));
}

TEST_F(NavigatorTest, OnlyTheTopPageAndTheDialogsAboveItAreShown) {
    Route* a = push(new TestPage("A"));
    Route* b = push(new TestPage("B"));
    Route* d = push(new TestDialog("D"));
    // Covered by the page B, so it is hidden. B itself stays visible, because what lies above it
    // is only a dialog.
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(d->isVisible());
    // The dialog fills the navigator and not just its card, which lets it catch the clicks made
    // around the card.
    EXPECT_EQ(d->geometry(), navigator->rect());
    navigator->pop();
    navigator->pop();
    EXPECT_TRUE(a->isVisible());
}

TEST_F(NavigatorTest, TheBackActionHonoursTheVetoAndNeverPopsTheFirstRoute) {
    auto* first = static_cast<TestPage*>(push(new TestPage("A")));
    const struct {
        const char* title;
        std::function<void(QWidget*)> send;
    } backActions[] = {
        {"Escape", [](QWidget* target) { QTest::keyClick(target, Qt::Key_Escape); }},
        {"Alt+Left", [](QWidget* target) { QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier); }},
        {"mouse Back button", [](QWidget* target) { QTest::mouseClick(target, Qt::BackButton); }},
    };
    for (const auto& action : backActions) {
        action.send(first->first);
        EXPECT_EQ(navigator->depth(), 1) << action.title << ": the first route stays";

        // Stays on the stack for the rest of the round, so that the page pushed above it shows
        // that the back action asks the top route only: B goes although the route below refuses.
        auto* vetoing = static_cast<TestPage*>(push(new TestPage("Vetoing", true)));
        action.send(vetoing->first);
        EXPECT_EQ(navigator->top(), vetoing) << action.title << ": the veto holds";

        auto* page = static_cast<TestPage*>(push(new TestPage("B")));
        action.send(page->second);
        EXPECT_EQ(navigator->top(), vetoing) << action.title << ": an ordinary page is popped";

        navigator->popToFirst();
        EXPECT_EQ(navigator->routeNames(), QStringList{"A"}) << action.title << ": programmatic pops ask nothing";
    }
    EXPECT_EQ(results.value("Vetoing"), QStringLiteral("none"));

    // A guard (the loader) refuses the back action whatever the route says.
    bool blocked = true;
    // The guard is called again at each back action, so changing the local variable is enough to
    // lift it.
    navigator->setBackActionBlocked([&blocked] { return blocked; });
    auto* page = static_cast<TestPage*>(push(new TestPage("B")));
    QTest::keyClick(page->first, Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 2);
    blocked = false;
    QTest::keyClick(page->first, Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(NavigatorTest, OnADialogEscapeCancelsEnterPressesTheDefaultButtonAndTheScrimDismisses) {
    push(new TestPage("A"));
    auto* dialog = static_cast<TestDialog*>(push(new TestDialog("D1")));
    // The key goes to Cancel, which has the focus, and still the result is "ok".
    QTest::keyClick(dialog->cancel, Qt::Key_Return);
    EXPECT_EQ(results.value("D1"), QStringLiteral("ok")) << "Enter presses the default button wherever the focus is";

    dialog = static_cast<TestDialog*>(push(new TestDialog("D2")));
    QTest::keyClick(dialog->ok, Qt::Key_Escape);
    EXPECT_EQ(results.value("D2"), QStringLiteral("none"));

    dialog = static_cast<TestDialog*>(push(new TestDialog("D3")));
    dialog->ok->setEnabled(false);
    // This is the Enter of the number pad, where the first dialog got the main Return key. With OK
    // disabled, it must not fall back on Cancel either, so the dialog stays.
    QTest::keyClick(dialog->cancel, Qt::Key_Enter);
    EXPECT_EQ(navigator->top(), dialog) << "a disabled default button is not pressed";
    // The corner of the dialog, 2 pixels in, lies outside its card.
    QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(results.value("D3"), QStringLiteral("none")) << "a click on the scrim dismisses";
    EXPECT_EQ(navigator->depth(), 1);
}

// Escape or Enter on an open drop-down list closes the list (Enter picks its
// entry) and goes no further: the page stays, the dialog's default button is
// not pressed. The keys go to the main window as on Wayland, where the
// keyboard's focus stays on it while the list is open; without a list open,
// the same keys still reach the route.
TEST_F(NavigatorTest, AKeyThatClosesADropDownListGoesNoFurther) {
    struct Case {
        const char* name;
        bool dialog;
        Qt::Key key;
        const char* expectedTop;  // the route on top once the list closed
        int expectedIndex;        // the drop-down's entry then
    };
    const Case cases[] = {
        {"Escape on a page", false, Qt::Key_Escape, "Page", 0},
        {"Escape on a dialog", true, Qt::Key_Escape, "Dialog", 0},
        {"Enter on a dialog", true, Qt::Key_Return, "Dialog", 1},
    };
    // A widget has a window handle once it has been shown, which SetUp did.
    QWindow* mainWindow = window->windowHandle();
    ASSERT_NE(mainWindow, nullptr);
    // Lies under the route of each case. Without it, that route would be the first one, which the
    // back action does not pop, and the checks on Escape would pass for the wrong reason.
    push(new TestPage("First"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Route* route = c.dialog ? push(new TestDialog("Dialog")) : push(new TestPage("Page"));
        // In a dialog, the list must lie in the card with the other controls; a page holds it
        // directly.
        QWidget* holder = c.dialog ? static_cast<QWidget*>(static_cast<TestDialog*>(route)->card()) : route;
        auto* combo = new QComboBox(holder);
        combo->addItems({QStringLiteral("30s"), QStringLiteral("1min"), QStringLiteral("5min")});
        holder->layout()->addWidget(combo);
        combo->setFocus();
        combo->showPopup();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
        // Moves the highlight only. The drop-down's own index stays 0 until Enter picks the entry,
        // which is why the cases expect 1 after Enter and 0 after Escape.
        QTest::keyClick(combo->view(), Qt::Key_Down);  // the list's current entry moves to "1min"
        // Becomes null if the drop-down is deleted. A key that went too far would pop the route
        // and delete its list, and the check on this pointer must come before the list is used
        // again.
        const QPointer<QComboBox> kept(combo);
        QTest::keyClick(mainWindow, c.key);
        testsupport::drainEvents();
        EXPECT_EQ(navigator->top()->routeName().toStdString(), c.expectedTop);
        EXPECT_FALSE(results.contains(QStringLiteral("Dialog"))) << "the dialog was answered";
        ASSERT_FALSE(kept.isNull()) << "the route of the list is gone";
        EXPECT_FALSE(combo->view()->window()->isVisible()) << "the list is still open";
        EXPECT_EQ(combo->currentIndex(), c.expectedIndex);

        // The list closed: the same key reaches the route.
        QTest::keyClick(mainWindow, Qt::Key_Escape);
        EXPECT_EQ(navigator->routeNames(), QStringList{"First"});
        // Changes nothing when the case went well. After a failed one, it removes the route left
        // over, so the next case starts from the first page again.
        navigator->popToFirst();
        // The last Escape noted a result for "Dialog". The next case checks that this name is
        // absent, so it has to be removed.
        results.clear();
        testsupport::drainEvents();
    }
}

TEST_F(NavigatorTest, APushedRouteTakesTheFocusAndGivesItBackWhenItLeaves) {
    auto* a = static_cast<TestPage*>(push(new TestPage("A")));
    EXPECT_TRUE(a->first->hasFocus()) << "the first control in reading order";
    // Not the control a page focuses by default, so finding the focus here again later shows that
    // it was remembered.
    a->second->setFocus();
    ASSERT_TRUE(a->second->hasFocus());

    auto* b = static_cast<TestPage*>(push(new TestPage("B")));
    EXPECT_TRUE(b->first->hasFocus());
    auto* dialog = static_cast<TestDialog*>(push(new TestDialog("D")));
    EXPECT_TRUE(dialog->cancel->hasFocus());
    // Tab stays in the dialog's card.
    QTest::keyClick(dialog->cancel, Qt::Key_Tab);
    EXPECT_TRUE(dialog->ok->hasFocus());
    QTest::keyClick(dialog->ok, Qt::Key_Tab);
    EXPECT_TRUE(dialog->cancel->hasFocus());

    navigator->pop();
    EXPECT_TRUE(b->first->hasFocus());
    navigator->pop();
    EXPECT_TRUE(a->second->hasFocus()) << "back to the control that had it";

    // A control that can no longer take it: the route's first control instead.
    a->first->setFocus();
    push(new TestPage("C"));
    // Disabled while it is remembered as the control to return to. The second field is then the
    // first one on the page able to take the focus.
    a->first->setEnabled(false);
    navigator->pop();
    EXPECT_TRUE(a->second->hasFocus());

    // A page's scrolling area is its frame (no stop of Tab in the app's theme):
    // the focus goes to its first control.
    TessarynThemeData::install();
    auto* scrolled = new Route(QStringLiteral("S"));
    auto* area = new QScrollArea(scrolled);
    area->setWidgetResizable(true);
    // Made without a parent because the scrolling area takes ownership of it in setWidget. Its
    // layout is set before that call, as QScrollArea requires.
    auto* content = new QWidget;
    auto* field = new QLineEdit(content);
    (new QVBoxLayout(content))->addWidget(field);
    area->setWidget(content);
    (new QVBoxLayout(scrolled))->addWidget(area);
    push(scrolled);
    EXPECT_TRUE(field->hasFocus());
}

// Keeps one line for each change: what happened, the route concerned, then the other route given,
// with "-" when there is none. For a replacement the other route is the old one; otherwise it is
// the route below.
class CountingObserver final : public NavigatorObserver {
public:
    void didPush(Route* route, Route* previous) override { log.append("push " + route->routeName() + " " + nameOf(previous)); }
    void didPop(Route* route, Route* previous) override { log.append("pop " + route->routeName() + " " + nameOf(previous)); }
    void didReplace(Route* route, Route* old) override { log.append("replace " + route->routeName() + " " + nameOf(old)); }
    void didRemove(Route* route, Route* previous) override { log.append("remove " + route->routeName() + " " + nameOf(previous)); }
    static QString nameOf(Route* route) { return route ? route->routeName() : QStringLiteral("-"); }
    QStringList log;
};

TEST_F(NavigatorTest, ObserversAreToldOfEveryChangeWithTheRouteBelow) {
    CountingObserver observer;
    navigator->addObserver(&observer);
    push(new TestPage("A"));
    Route* b = push(new TestPage("B"));
    push(new TestDialog("D"));
    // Told as a single replacement, not as a pop followed by a push.
    record(navigator->replace(new TestDialog("E")), QStringLiteral("E"), &results);
    // B leaves from under E, and the route reported with it is A, the one below B. The next pop
    // then finds A below E.
    navigator->removeRoute(b);
    navigator->pop();
    // Pops the last route. The program may empty the stack; it is only the back action that stops
    // at the first route.
    navigator->pop();
    // The navigator lives until TearDown, longer than this local observer, so it must forget it
    // here: ending the navigator could otherwise call an observer already destroyed.
    navigator->removeObserver(&observer);
    EXPECT_EQ(observer.log, (QStringList{"push A -", "push B A", "push D B", "replace E D", "remove B A", "pop E A",
                                         "pop A -"}));
}

TEST_F(NavigatorTest, AStoryWaitingOnARouteResumesAfterTheStackAndTheObserversAreDone) {
    CountingObserver observer;
    navigator->addObserver(&observer);
    push(new TestPage("A"));
    QStringList seenByTheStory;
    // Captures nothing and takes pointers as parameters, because the coroutine keeps its
    // parameters across the wait but not the captures of the lambda.
    auto story = [](Navigator* navigator, CountingObserver* observer, QStringList* seen) -> QCoro::Task<> {
        co_await navigator->push(new TestDialog("D"));
        *seen = navigator->routeNames();
        // The last line of the log shows whether the observers had been told when the story
        // resumed: "pop D A" if they had, "push D A" if they had not.
        seen->append(observer->log.last());
        // The story goes on to the next screen from where it resumed.
        navigator->push(new TestPage("Next"));
    };
    // Runs as far as the wait and returns, so the dialog is already on top for the pop that
    // follows.
    story(navigator, &observer, &seenByTheStory);
    navigator->pop(QStringLiteral("answer"));
    // No events are drained before this check: the story resumes within pop itself. By then D is
    // off the stack, which leaves A alone.
    EXPECT_EQ(seenByTheStory, (QStringList{"A", "pop D A"}));
    // The push made by the resumed story lands on a stack that is already settled, and nothing
    // that pop still does undoes it.
    EXPECT_EQ(navigator->routeNames(), (QStringList{"A", "Next"}));
    navigator->removeObserver(&observer);
}

}  // namespace
