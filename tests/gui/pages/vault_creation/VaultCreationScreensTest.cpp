// The two choice screens of the vault creation: the radio cards (a press on a
// card, the arrow keys), where "Continue" and "Back" lead, and the Pro branch
// over a scripted preconfiguration story.

#include "gui/pages/vault_creation/VaultCreationScreens.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/services/ScreenFactory.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/Buttons.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingVaultCreationStories.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QUrl>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vault_creation_screens_test {

// Drives the vault creation screens with simulated clicks and keys in a shown window, then
// compares the navigator's route names, the toasts and the calls recorded by the fake stories. The
// fixture registers the screens and puts a vault list route at the bottom of the navigator; open()
// pushes a screen made by ScreenFactory and press() clicks a button, both draining events so that
// checks see the settled state. A story's result is scripted as a function stored in the fake,
// which has to be set before the press that starts the story. The derived fixture adds the form
// for a new personal vault, with one name already taken.
class VaultCreationScreensTest : public ::testing::Test {
public:
    void SetUp() override {
        // Has to come before any open(), which creates its screen by name through ScreenFactory.
        registerVaultCreationScreens();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        // A bare route is enough here: the tests only need its name, as the first route to which
        // popToFirst() and the cross return.
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        // Qt gives keyboard focus only inside an active window, and several tests check hasFocus()
        // or send keys to the focused widget.
        guitest::showActive(*window);
    }
    void TearDown() override {
        // Deletes the navigator with its parent window while the fakes are still registered; the
        // events left over are drained before the screens are unregistered. The navigator pointer
        // must not be used after this.
        window.reset();
        testsupport::drainEvents();
        ScreenFactory::unregisterScreen(QStringLiteral("CreateVaultScreen"));
        ScreenFactory::unregisterScreen(QStringLiteral("CreatePersoVaultScreen"));
        ScreenFactory::unregisterScreen(QStringLiteral("CreateVirginVaultScreen"));
        ScreenFactory::unregisterScreen(QStringLiteral("RecoverVaultScreen"));
        ScreenFactory::unregisterScreen(QStringLiteral("ForgottenPasswordScreen"));
    }

    // Returns null when the top route is not a Screen, so callers assert the result before using
    // it.
    template <class Screen>
    Screen* open(ScreenName name) {
        navigator->push(ScreenFactory::create(name));
        testsupport::drainEvents();
        return qobject_cast<Screen*>(navigator->top());
    }
    void press(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        testsupport::drainEvents();
    }

    std::shared_ptr<RecordingVaultCreationStories> stories = std::make_shared<RecordingVaultCreationStories>();
    // Built from stories, so it must stay declared after it: members are initialised in this
    // order, and the fake is in place before SetUp() opens anything.
    ScopedStoryInterface<VaultCreationStories> registration{stories};
    ScopedControlFakes controls;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

// The body scrolls only when it does not fit between the top and the bottom
// bar (which lies below it, never over it): a body that fits shows no scroll bar.
TEST(CreateVaultScaffoldTest, TheBodyScrollsOnlyWhenItDoesNotFit) {
    struct Case {
        int bodyHeight;
        bool scrolls;
    };
    // The scaffold is shown 640 high, so the 460 body is the telling case: it fits only while
    // everything above and below it takes no more than 180 in all.
    for (const Case c : {Case{300, false}, Case{460, false}, Case{900, true}}) {
        SCOPED_TRACE(c.bodyHeight);
        auto* body = new QWidget;
        body->setFixedHeight(c.bodyHeight);
        CreateVaultScaffold scaffold(QStringLiteral("Back"), {}, QStringLiteral("Continue"), [] {}, body);
        guitest::showActive(scaffold, QSize(960, 640));
        EXPECT_EQ(scaffold.scrollArea()->verticalScrollBar()->isVisible(), c.scrolls);
    }
}

TEST_F(VaultCreationScreensTest, EachPersonalChoiceContinuesToItsScreen) {
    const std::vector<std::pair<int, QString>> cases = {
        {0, QStringLiteral("CreateVirginVaultScreen")},
        {1, QStringLiteral("VaultPairingScreen")},
        {2, QStringLiteral("RecoverVaultScreen")},
    };
    // Each round opens a new screen, whose choice starts at virgin, card 0. In the first round the
    // press therefore lands on the card already chosen, which must stay marked.
    for (const auto& [card, screen] : cases) {
        SCOPED_TRACE(screen.toStdString());
        auto* choice = open<CreatePersoVaultScreen>(ScreenNames::CreatePersoVaultScreen);
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->choice(), PersoVaultCreationChoice::virgin);
        // A press on the card, not on its radio, selects it; one card is marked.
        QTest::mouseClick(choice->cards()[card]->card(), Qt::LeftButton);
        testsupport::drainEvents();
        // The radio's check and the card's "selected" property are read separately, as both have
        // to follow the choice. For card 1 the three cards must read false, true, false.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(choice->cards()[i]->radio()->isChecked(), i == card);
            EXPECT_EQ(choice->cards()[i]->card()->property("selected").toBool(), i == card);
        }
        press(choice->scaffold()->continueButton());
        EXPECT_EQ(navigator->routeNames(),
                  (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("CreatePersoVaultScreen"), screen}));
        // Brings the stack back to the vault list alone, so that the next round again ends with
        // exactly three routes.
        navigator->popToFirst();
        testsupport::drainEvents();
    }
}

TEST_F(VaultCreationScreensTest, TheArrowKeysMoveTheChoiceAndBackAndTheCrossLeave) {
    // Enter on the page as it opened continues with the choice it shows.
    open<CreateVaultScreen>(ScreenNames::CreateVaultScreen);
    // Sent to whatever widget holds the focus, not to a named one, so this also tests where the
    // page puts its focus on opening.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    testsupport::drainEvents();
    auto* choice = qobject_cast<CreatePersoVaultScreen*>(navigator->top());
    ASSERT_NE(choice, nullptr);
    choice->cards()[0]->radio()->setFocus();
    // One step down from card 0 has to move both the choice, from virgin to sync, and the focus,
    // to the radio of card 1.
    QTest::keyClick(choice->cards()[0]->radio(), Qt::Key_Down);
    testsupport::drainEvents();
    EXPECT_EQ(choice->choice(), PersoVaultCreationChoice::sync);
    EXPECT_TRUE(choice->cards()[1]->radio()->hasFocus());

    // Enter on the chosen card continues, as the highlighted button says; Enter
    // on the focused "Back" goes back and nowhere else.
    QTest::keyClick(choice->cards()[1]->radio(), Qt::Key_Up);
    // Up has returned the choice to card 0, so Enter must lead to CreateVirginVaultScreen and not
    // to the screen of card 1.
    QTest::keyClick(choice->cards()[0]->radio(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("CreateVaultScreen"),
                                                    QStringLiteral("CreatePersoVaultScreen"),
                                                    QStringLiteral("CreateVirginVaultScreen")}));
    // Uncovers the same screen object, so choice can still be used. Once "Back" has left that
    // screen too, choice is fetched anew from the navigator.
    navigator->pop();
    testsupport::drainEvents();
    choice->scaffold()->backButton()->setFocus();
    QTest::keyClick(choice->scaffold()->backButton(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("CreateVaultScreen")}));
    press(qobject_cast<CreateVaultScreen*>(navigator->top())->scaffold()->continueButton());
    choice = qobject_cast<CreatePersoVaultScreen*>(navigator->top());
    ASSERT_NE(choice, nullptr);

    // "Back" pops this screen alone; on the kind choice, "Back" returns to the vault list.
    press(choice->scaffold()->backButton());
    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("CreateVaultScreen")}));
    // There "Back" is the one way out: no cross beside it.
    EXPECT_TRUE(qobject_cast<CreateVaultScreen*>(navigator->top())->scaffold()->closeButton()->isHidden());
    press(qobject_cast<CreateVaultScreen*>(navigator->top())->scaffold()->backButton());
    EXPECT_EQ(navigator->routeNames(), QStringList{QStringLiteral("VaultListScreen")});

    // The cross returns to the vault list from any depth.
    open<CreateVaultScreen>(ScreenNames::CreateVaultScreen);
    press(qobject_cast<CreateVaultScreen*>(navigator->top())->scaffold()->continueButton());
    // Three routes are open here: "Back" would leave two, the cross must leave only the first.
    press(qobject_cast<CreatePersoVaultScreen*>(navigator->top())->scaffold()->closeButton());
    EXPECT_EQ(navigator->routeNames(), QStringList{QStringLiteral("VaultListScreen")});
}

// The keyboard's focus on a card's radio is a round ring round its round
// indicator, whole (not a box wider than the indicator, nor cut by its edges).
TEST_F(VaultCreationScreensTest, ARadioReachedByTheKeyboardHasARoundRingRoundIt) {
    // The base fixture does not install the theme, and this test reads the colours it paints.
    TessarynThemeData::install();
    auto* screen = open<CreateVaultScreen>(ScreenNames::CreateVaultScreen);
    ASSERT_NE(screen, nullptr);
    QRadioButton* radio = screen->cards()[0]->radio();
    radio->setFocus();
    // setFocus() alone does not count as focus from the keyboard. Leaving with Tab and returning
    // with Backtab gives the radio its focus through keys, and the assertion below makes sure that
    // it did come back.
    QTest::keyClick(radio, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    testsupport::drainEvents();
    ASSERT_TRUE(radio->hasFocus());
    EXPECT_TRUE(TessarynThemeData::showsFocusRing(radio));
    QStyleOptionButton option;
    option.initFrom(radio);
    const QRect indicator = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
    const QPoint centre = radio->mapTo(window.get(), indicator.center());
    // Two pixels outside the indicator's edge: an indicator 20 wide, for example, gives samples 12
    // from its centre. Looking above, below, left and right catches a ring that is cut on one side
    // or wider than it is high.
    const int ring = indicator.width() / 2 + 2;
    for (const QPoint& offset : {QPoint(0, -ring), QPoint(0, ring), QPoint(-ring, 0), QPoint(ring, 0)}) {
        SCOPED_TRACE(testing::Message() << offset.x() << "," << offset.y());
        const QColor colour = guitest::pixel(*window, centre + offset);
        EXPECT_TRUE(guitest::near(colour, TessarynThemeData::kFocusRing, 40)) << colour.name().toStdString();
    }
    // Nothing of the ring beyond its circle.
    const QColor outside = guitest::pixel(*window, centre + QPoint(ring + 4, 0));
    EXPECT_TRUE(guitest::near(outside, Qt::white, 6)) << outside.name().toStdString();
}

TEST_F(VaultCreationScreensTest, TheProChoiceFollowsThePreconfiguredServer) {
    using Callbacks = RecordingVaultCreationStories::PreconfigCallbacks;
    // The two configurations share their bank name and differ only in ssoConfigs, so that field
    // alone decides between the single sign-on screen and the e-mail screen.
    ProVaultConfig withSso;
    withSso.bankName = QStringLiteral("Acme");
    withSso.ssoConfigs = std::vector<SSOConfig>{{QStringLiteral("https://id.acme.example"), QStringLiteral("app")}};
    ProVaultConfig withoutSso;
    withoutSso.bankName = QStringLiteral("Acme");
    struct Case {
        const char* name;
        // Plays the story's part: it receives the callbacks the screen handed over and calls the
        // one for its case.
        std::function<void(const Callbacks&)> outcome;
        QString screen;  // empty: the choice stays
        QStringList toasts;
    };
    // Two outcomes lead to CreateProVaultScreen: silently without a preconfiguration, and with an
    // error toast when the server is not found. The last two show a toast and leave the user on
    // the choice.
    const std::vector<Case> cases = {
        {"no preconfiguration", [](const Callbacks& c) { c.onNoPreconfiguration(); },
         QStringLiteral("CreateProVaultScreen"), {}},
        {"single sign-on", [&](const Callbacks& c) { c.onSuccess(withSso, QStringLiteral("https://pro.acme.example")); },
         QStringLiteral("ProVaultSsoOrMailConfigScreen"), {}},
        {"e-mail only", [&](const Callbacks& c) { c.onSuccess(withoutSso, QStringLiteral("https://pro.acme.example")); },
         QStringLiteral("ProVaultEmailSetupScreen"), {}},
        {"server not found", [](const Callbacks& c) { c.onServerNotFound(ProServerNotFoundException()); },
         QStringLiteral("CreateProVaultScreen"), {QStringLiteral("error: Tessaryn PRO route not found.")}},
        {"host not resolved", [](const Callbacks& c) { c.onDnsLookupFailure(); }, QString(),
         {QStringLiteral("error: This URL cannot be resolved (failed DNS lookup).")}},
        {"other failure", [](const Callbacks& c) { c.onError(); }, QString(),
         {QStringLiteral("error: An error occurred.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The toast fake is shared by all rounds and keeps what it was shown, so without this a
        // case would also see the toasts of the cases before it.
        controls.toasts->shown.clear();
        // Set before "Continue" is pressed, since that press starts the story that calls it.
        stories->preconfigOutcome = c.outcome;
        auto* choice = open<CreateVaultScreen>(ScreenNames::CreateVaultScreen);
        ASSERT_NE(choice, nullptr);
        press(choice->cards()[1]->radio());
        EXPECT_EQ(choice->choice(), CreateVaultChoice::pro);
        press(choice->scaffold()->continueButton());
        QStringList expected{QStringLiteral("VaultListScreen"), QStringLiteral("CreateVaultScreen")};
        // For "host not resolved" the screen is empty and two routes are expected; for "single
        // sign-on" there are three.
        if (!c.screen.isEmpty()) expected.append(c.screen);
        EXPECT_EQ(navigator->routeNames(), expected);
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        navigator->popToFirst();
        testsupport::drainEvents();
    }
}

TEST_F(VaultCreationScreensTest, TheLoaderNamesThePreconfiguredBankInTheScreensLanguage) {
    guitest::ScopedLanguage french(AppLanguage::french);
    QStringList loaderTexts;
    stories->preconfigOutcome = [&](const RecordingVaultCreationStories::PreconfigCallbacks& c) {
        // Asks the screen's own callback for the loader text, as a story would once it knows the
        // bank's name. Ending with onError() keeps the screen where it is.
        loaderTexts.append(c.loaderMessage(QStringLiteral("Acme")));
        c.onError();
    };
    auto* choice = open<CreateVaultScreen>(ScreenNames::CreateVaultScreen);
    ASSERT_NE(choice, nullptr);
    press(choice->cards()[1]->radio());
    press(choice->scaffold()->continueButton());
    EXPECT_EQ(loaderTexts, QStringList{QStringLiteral("Vérification de Acme...")});
}

class CreateVirginVaultScreenTest : public VaultCreationScreensTest {
public:
    void SetUp() override {
        // Installed before the base SetUp() builds the window, so that the widgets are created
        // under the theme.
        TessarynThemeData::install();
        VaultCreationScreensTest::SetUp();
        // In place before the form opens. "Home" is the one taken name in these tests.
        stories->personalNames = {QStringLiteral("Home")};
        screen = open<CreateVirginVaultScreen>(ScreenNames::CreateVirginVaultScreen);
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use
        // screen without checking it.
        ASSERT_NE(screen, nullptr);
    }
    // The keys add to the text already in the field, so a test that wants another name has to
    // clear it first.
    void type(const QString& text) {
        screen->nameField()->lineEdit()->setFocus();
        QTest::keyClicks(screen->nameField()->lineEdit(), text);
        testsupport::drainEvents();
    }
    // Return in the name field is a way to submit apart from the "Finish" button, so it has to be
    // held back by the same conditions.
    void enter() {
        screen->nameField()->lineEdit()->setFocus();
        QTest::keyClick(screen->nameField()->lineEdit(), Qt::Key_Return);
        testsupport::drainEvents();
    }
    bool finishEnabled() const { return screen->scaffold()->continueButton()->isEnabled(); }

    // The form now open. A test that pops it must set this again, as the outcome test does in each
    // round.
    CreateVirginVaultScreen* screen = nullptr;
};

TEST_F(CreateVirginVaultScreenTest, FinishAndEnterWaitForANameAndTheTermsWhichTheirTextOnlyOpens) {
    QStringList opened;
    // Takes the place of the real opener, so the click on the terms is recorded instead of
    // starting a browser; returning true reports the address as opened.
    const UrlOpener previous = setUrlOpener([&](const QUrl& url) {
        opened.append(url.toString());
        return true;
    });
    EXPECT_TRUE(screen->nameField()->lineEdit()->hasFocus()) << "the page opens in its name field";
    EXPECT_FALSE(finishEnabled());
    type(QStringLiteral("Work"));
    EXPECT_FALSE(finishEnabled());
    // The name is there but the terms are not accepted: Enter must create nothing, just as the
    // button is disabled.
    enter();
    EXPECT_TRUE(stories->createdNames.isEmpty());

    // The terms text opens the terms and leaves the box as it was.
    QTest::mouseClick(screen->termsText(), Qt::LeftButton);
    testsupport::drainEvents();
    // Put back before the first ASSERT, which could leave the test early: the lambda refers to the
    // local list opened and must not outlive it.
    setUrlOpener(previous);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/en/CGVU")));
    EXPECT_FALSE(screen->termsBox()->isChecked());
    EXPECT_FALSE(finishEnabled());

    // This was the last condition missing, so the same Enter that did nothing before now creates
    // "Work", once.
    screen->termsBox()->click();
    EXPECT_TRUE(finishEnabled());
    enter();
    EXPECT_EQ(stories->createdNames, QStringList{QStringLiteral("Work")});
}

TEST_F(CreateVirginVaultScreenTest, ATakenNameIsRefusedBeforeTheStoryAndOnePressCreatesOneVault) {
    type(QStringLiteral("Home"));
    screen->termsBox()->click();
    EXPECT_EQ(screen->nameField()->errorText(), std::optional<QString>(QStringLiteral("Name \"Home\" is already used.")));
    // The terms are accepted, so only the taken name stands in the way, and the empty list shows
    // that the story was not asked to create it.
    press(screen->scaffold()->continueButton());
    EXPECT_TRUE(stories->createdNames.isEmpty());

    // Another letter case is another name; the story is held while a second press comes.
    screen->nameField()->lineEdit()->clear();
    type(QStringLiteral("home"));
    // Keeps the creation pending until release(), which leaves time for further attempts while the
    // first is still running.
    stories->holdCreation = true;
    press(screen->scaffold()->continueButton());
    EXPECT_FALSE(finishEnabled());
    // The button and Enter are both tried again during the pending creation. Of the three attempts
    // only the first may reach the story, so "home" is recorded once.
    press(screen->scaffold()->continueButton());
    enter();
    stories->release();
    testsupport::drainEvents();
    EXPECT_EQ(stories->createdNames, QStringList{QStringLiteral("home")});
    // With the creation over, the form accepts another attempt.
    EXPECT_TRUE(finishEnabled());
}

TEST_F(CreateVirginVaultScreenTest, EachOutcomeShowsItsToastAndACreatedVaultOpensAboveTheVaultList) {
    using Callbacks = RecordingVaultCreationStories::CreateCallbacks;
    struct Case {
        const char* name;
        std::function<void(const QString&, const Callbacks&)> outcome;
        QStringList toasts;
        QStringList routes;
    };
    const QStringList formStays{QStringLiteral("VaultListScreen"), QStringLiteral("CreateVirginVaultScreen")};
    // An exception passed to onError() is shown with its own message, while onUnexpectedError()
    // gives the general one. After a creation the form has gone from the stack and VaultScreen
    // lies directly on the vault list.
    const std::vector<Case> cases = {
        {"name used", [](const QString& n, const Callbacks& c) { c.onNameAlreadyUsed(n); },
         {QStringLiteral("error: Name \"Work\" is already used.")}, formStays},
        {"created and opened",
         [](const QString& n, const Callbacks& c) {
             // onCreated() brings the success toast and onOpenVault() the change of screen, so
             // this row needs both calls.
             c.onCreated(n);
             c.onOpenVault();
         },
         {QStringLiteral("success: Vault Work created")},
         {QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}},
        {"own failure", [](const QString&, const Callbacks& c) { c.onError(std::make_exception_ptr(ProServerNotFoundException())); },
         {QStringLiteral("error: Tessaryn PRO route not found.")}, formStays},
        {"other failure", [](const QString&, const Callbacks& c) { c.onUnexpectedError(); },
         {QStringLiteral("error: An error occurred.")}, formStays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.toasts->shown.clear();
        stories->createOutcome = c.outcome;
        // Removes the form opened by SetUp() in the first round, and later whatever the case
        // before left on the stack, such as VaultScreen.
        navigator->popToFirst();
        testsupport::drainEvents();
        screen = open<CreateVirginVaultScreen>(ScreenNames::CreateVirginVaultScreen);
        type(QStringLiteral("Work"));
        screen->termsBox()->click();
        press(screen->scaffold()->continueButton());
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        EXPECT_EQ(navigator->routeNames(), c.routes);
        // The typed name must survive a failure so that the user can try again. The condition also
        // keeps screen from being used after a creation, when the form is no longer on the
        // navigator.
        if (c.routes == formStays) {
            EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Work"));
        }
    }
}

}  // namespace vault_creation_screens_test
