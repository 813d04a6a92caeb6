// The Pro vault set-up screens over scripted stories: the address rule and a
// pasted app link, the submission of a set-up link's address, the single
// sign-on or e-mail choice through its states, the e-mail enrolment and the
// e-mail code.

#include "gui/pages/vault_creation/ProVaultCreationScreens.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/vault_values/InitialProVault.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/Buttons.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingProVaultSetupStories.h"
#include "support/gui/RecordingVaultListFakes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pro_vault_creation_screens_test {

// Drives the Pro vault set-up screens with keys and clicks, and checks their texts, the route
// stack, the toasts and the calls that reached the stories. The fixture shows a navigator with the
// vault list at its bottom, and open pushes a screen by name as the program's routes do. A test
// sets an outcome on the shared recording stories, then submits, since the story plays that
// outcome as its answer. The notifiers of the initial vault outlive a single test, so their
// counter is only compared with an earlier reading.
const QString kServer = QStringLiteral("https://pro.acme.example");

// With false, ssoConfigs stays unset, which leads to the e-mail screen; with true it holds one
// entry, which leads to the choice.
ProVaultConfig bankConfig(bool withSingleSignOn) {
    ProVaultConfig config;
    config.bankName = QStringLiteral("Acme");
    if (withSingleSignOn)
        config.ssoConfigs = std::vector<SSOConfig>{{QStringLiteral("https://id.acme.example"), QStringLiteral("app")}};
    return config;
}

// The stories, their registration and the control fakes are members, so they exist before SetUp
// makes the window and are still there when TearDown destroys it. Screens can therefore reach them
// during their whole life.
class ProVaultCreationScreensTest : public ::testing::Test {
public:
    void SetUp() override {
        // Has to come before the first open, which finds the screens by name.
        registerProVaultCreationScreens();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        // The bottom of every stack in these tests: a finished set-up comes back to it, and
        // popToFirst leaves it in place.
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        // The window has to be active, or no widget in it would report having the focus.
        guitest::showActive(*window);
    }
    void TearDown() override {
        // Destroys the navigator and its screens too, as children of the window; the navigator
        // pointer is not to be used after this.
        window.reset();
        testsupport::drainEvents();
        for (const char* name :
             {"CreateProVaultScreen", "ProVaultSsoOrMailConfigScreen", "ProVaultEmailSetupScreen", "EmailConfirmationScreen"})
            ScreenFactory::unregisterScreen(QString::fromLatin1(name));
        // The clipboard belongs to the whole process, so pasted text would otherwise be left for
        // later tests.
        QGuiApplication::clipboard()->clear();
    }

    // Returns null when the top route is not a Screen, so callers assert before using it. The
    // drain also runs what a screen puts off until it is shown, such as submitting an address it
    // was opened with.
    template <class Screen>
    Screen* open(ScreenName name, const ScreenArguments& arguments = {}) {
        navigator->push(ScreenFactory::create(name, arguments));
        testsupport::drainEvents();
        return qobject_cast<Screen*>(navigator->top());
    }
    // The choice screen and the e-mail screen take the same two arguments, so both are opened with
    // this.
    ScreenArguments setUpArguments(bool withSingleSignOn) const {
        return ScreenArguments().set(QStringLiteral("bankConfig"), bankConfig(withSingleSignOn)).set(QStringLiteral("url"), kServer);
    }
    // The drain lets route changes and story answers queued by the click finish before the caller
    // checks them.
    static void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton);
        testsupport::drainEvents();
    }
    // Adds to what the field already holds, since keys are inserted at the cursor. A caller that
    // wants a different text has to clear the field first.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClicks(field, text);
        testsupport::drainEvents();
    }
    // No value means that the label is hidden, whatever text it still holds. isHidden reads the
    // label's own flag, so the answer stays right when another route covers the screen, where
    // isVisible would be false for a shown error too.
    static std::optional<QString> shownError(QLabel* label) {
        if (label->isHidden()) return std::nullopt;
        return label->text();
    }

    // Has to stay above registration, whose initialiser uses it.
    std::shared_ptr<RecordingProVaultSetupStories> stories = std::make_shared<RecordingProVaultSetupStories>();
    ScopedStoryInterface<ProVaultSetupStories> registration{stories};
    ScopedControlFakes controls;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

TEST_F(ProVaultCreationScreensTest, TheAddressRule) {
    const std::optional<QString> passes;
    const QString invalid = QStringLiteral("Invalid url");
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QString(), QStringLiteral("This field is required")},
        {QStringLiteral("example.com"), invalid},
        {QStringLiteral("ftp://h"), invalid},
        {QStringLiteral("xhttpx://h"), invalid},
        {QStringLiteral("https://"), invalid},
        {QStringLiteral("http://h.example"), invalid},
        {QStringLiteral("tessaryn://pro-setup?url=x"), invalid},
        {QStringLiteral("https://h.example"), passes},
        {QStringLiteral("http://127.0.0.1:8099"), passes},
        {QStringLiteral("https://app.tessaryn.invalid/pro-setup?url=https%3A%2F%2Fpro.example.invalid"), passes},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(CreateProVaultScreen::addressError(text), error);
    }
    // Holds until the end of the test. The rule words its error in the language in force when it
    // is called, so the same address now gives the French text.
    guitest::ScopedLanguage french(AppLanguage::french);
    EXPECT_EQ(CreateProVaultScreen::addressError(QStringLiteral("example.com")), std::optional<QString>(QStringLiteral("URL invalide")));
}

TEST_F(ProVaultCreationScreensTest, APastedAppLinkLeavesItsServerAddressAndContinueReadsIt) {
    auto* screen = open<CreateProVaultScreen>(ScreenNames::CreateProVaultScreen);
    ASSERT_NE(screen, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral(" tessaryn://pro-setup?url=https%3A%2F%2Fpro.example.invalid "));
    screen->addressField()->lineEdit()->setFocus();
    // A real key press, so the text passes through the field's own handling of a paste, which
    // setting the text directly could bypass.
    QTest::keyClick(screen->addressField()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    testsupport::drainEvents();
    EXPECT_EQ(screen->addressField()->text(), QStringLiteral("https://pro.example.invalid"));
    // Pasting rewrites the field but submits nothing; that takes the Return key below.
    EXPECT_TRUE(stories->calls.isEmpty());
    QTest::keyClick(screen->addressField()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyCreateProVaultWithUrl https://pro.example.invalid")});
}

TEST_F(ProVaultCreationScreensTest, ASetUpLinksAddressIsSubmittedOnceAfterTheFirstFrame) {
    auto* screen = open<CreateProVaultScreen>(ScreenNames::CreateProVaultScreen,
                                              ScreenArguments().set(QStringLiteral("url"), kServer));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->addressField()->text(), kServer);
    // Nothing was clicked: open drained the events, and the screen submitted the address by itself
    // in that time.
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyCreateProVaultWithUrl ") + kServer});
    // Shown again (a screen pushed above it and popped): no second submission.
    navigator->push(new Route(QStringLiteral("Above")));
    testsupport::drainEvents();
    navigator->popRoute(navigator->top());
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls.size(), 1);

    // An address from a link follows the rule before anything is sent.
    stories->calls.clear();
    auto* refused = open<CreateProVaultScreen>(ScreenNames::CreateProVaultScreen,
                                               ScreenArguments().set(QStringLiteral("url"), QStringLiteral("http://pro.acme.example")));
    ASSERT_NE(refused, nullptr);
    // The list was cleared above, so an empty one proves that opening this screen sent nothing.
    EXPECT_TRUE(stories->calls.isEmpty());
    // A broken rule is reported on the field itself, whereas a failure told by the story goes to
    // the screen's errorLabel.
    EXPECT_EQ(refused->addressField()->errorText(), std::optional<QString>(QStringLiteral("Invalid url")));
}

TEST_F(ProVaultCreationScreensTest, EachAddressOutcomeShowsItsTextOrGoesOn) {
    using Callbacks = RecordingProVaultSetupStories::UrlCallbacks;
    // An outcome either sets error or names the next screen, so each row below fills in just one
    // of the two.
    struct Case {
        const char* name;
        std::function<void(const Callbacks&)> outcome;
        std::optional<QString> error;
        QString next;  // empty: the screen stays
    };
    // The last two rows differ only in the configuration they hand back: with a single sign-on
    // entry the choice screen follows, without one the e-mail screen.
    const std::vector<Case> cases = {
        {"not found", [](const Callbacks& c) { c.onServerNotFound(ProServerNotFoundException()); },
         QStringLiteral("Tessaryn PRO route not found."), QString()},
        {"host not resolved", [](const Callbacks& c) { c.onDnsLookupFailure(); },
         QStringLiteral("This URL cannot be resolved (failed DNS lookup)."), QString()},
        {"other", [](const Callbacks& c) { c.onError(); },
         QStringLiteral("An error occurred. Are you sure this is the URL of a Tessaryn PRO server?"), QString()},
        {"single sign-on", [](const Callbacks& c) { c.onSuccess(bankConfig(true), kServer); }, std::nullopt,
         QStringLiteral("ProVaultSsoOrMailConfigScreen")},
        {"e-mail only", [](const Callbacks& c) { c.onSuccess(bankConfig(false), kServer); }, std::nullopt,
         QStringLiteral("ProVaultEmailSetupScreen")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before left its screens on the stack, and the expected routes are counted from
        // the vault list alone.
        navigator->popToFirst();
        testsupport::drainEvents();
        // Has to be set before the click, which makes the story play it.
        stories->urlOutcome = c.outcome;
        auto* screen = open<CreateProVaultScreen>(ScreenNames::CreateProVaultScreen);
        ASSERT_NE(screen, nullptr);
        type(screen->addressField()->lineEdit(), kServer);
        click(screen->scaffold()->continueButton());
        // On success the address screen now lies under the next one, and its label has to be
        // hidden all the same.
        EXPECT_EQ(shownError(screen->errorLabel()), c.error);
        QStringList routes{QStringLiteral("VaultListScreen"), QStringLiteral("CreateProVaultScreen")};
        if (!c.next.isEmpty()) routes.append(c.next);
        EXPECT_EQ(navigator->routeNames(), routes);
        // The address is kept after a failure and after success, so coming back or trying again
        // needs no retyping.
        EXPECT_EQ(screen->addressField()->text(), kServer);
    }
}

// Choosing e-mail needs no request at this point: the next screen opens from the configuration
// already at hand, so the stories' call list has to stay empty.
TEST_F(ProVaultCreationScreensTest, TheEmailCardLeadsToTheEmailScreen) {
    auto* screen = open<ProVaultSsoOrMailConfigScreen>(ScreenNames::ProVaultSsoOrMailConfigScreen, setUpArguments(true));
    ASSERT_NE(screen, nullptr);
    // No card is selected at first, and "Continue" stays disabled until one is.
    EXPECT_FALSE(screen->scaffold()->continueButton()->isEnabled());
    EXPECT_TRUE(screen->scaffold()->backButton()->isVisible());  // Back in every state
    click(screen->emailCard());
    EXPECT_TRUE(screen->emailCard()->isSelected());
    EXPECT_FALSE(screen->ssoCard()->isSelected());
    click(screen->scaffold()->continueButton());
    EXPECT_EQ(navigator->top()->routeName(), QStringLiteral("ProVaultEmailSetupScreen"));
    EXPECT_TRUE(stories->calls.isEmpty());
}

TEST_F(ProVaultCreationScreensTest, TheCardsAreChosenWithTheKeyboard) {
    auto* screen = open<ProVaultSsoOrMailConfigScreen>(ScreenNames::ProVaultSsoOrMailConfigScreen, setUpArguments(true));
    ASSERT_NE(screen, nullptr);
    screen->ssoCard()->setFocus();
    // Space chooses the focused card without any mouse event.
    QTest::keyClick(screen->ssoCard(), Qt::Key_Space);
    EXPECT_EQ(screen->method(), std::optional<EnrollmentMethod>(EnrollmentMethod::sso));
    // Tab has to go straight from one card to the other, so no widget that takes the focus may
    // come between them in the tab order.
    QTest::keyClick(screen->ssoCard(), Qt::Key_Tab);
    EXPECT_TRUE(screen->emailCard()->hasFocus());
    // Return chooses a card just as Space does, and the choice moves over from the first card.
    QTest::keyClick(screen->emailCard(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(screen->method(), std::optional<EnrollmentMethod>(EnrollmentMethod::email));
    EXPECT_TRUE(screen->scaffold()->continueButton()->isEnabled());
}

TEST_F(ProVaultCreationScreensTest, SingleSignOnGoesThroughItsStates) {
    using Callbacks = RecordingProVaultSetupStories::SsoCallbacks;
    // The browser: the sign-in comes back when the test opens the gate.
    auto browser = std::make_shared<testsupport::Gate>();
    // The callbacks are taken by value because a coroutine copies its parameters into its frame; a
    // reference could be left dangling by the time the gate opens.
    stories->ssoOutcome = [browser](Callbacks c) -> QCoro::Task<> {
        co_await *browser;
        c.onRedirected();
        c.onVaultReady(7);
    };
    auto* screen = open<ProVaultSsoOrMailConfigScreen>(ScreenNames::ProVaultSsoOrMailConfigScreen, setUpArguments(true));
    ASSERT_NE(screen, nullptr);
    click(screen->ssoCard());
    click(screen->scaffold()->continueButton());
    // The call is recorded while the gate is still closed, with the server's address and the
    // bank's name.
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("enrollVaultWithSSO ") + kServer + QStringLiteral(" Acme")});
    // The state does not change while the browser is open; only the callbacks move it on.
    EXPECT_EQ(screen->state(), OpenidSuccessState::pending);
    EXPECT_TRUE(screen->scaffold()->backButton()->isVisible());

    // Lets the waiting coroutine run on through onRedirected and onVaultReady, so the screen is
    // checked after both.
    browser->open();
    testsupport::drainEvents();
    EXPECT_EQ(screen->state(), OpenidSuccessState::success);
    EXPECT_TRUE(screen->scaffold()->backButton()->isVisible());
    EXPECT_FALSE(screen->ssoCard()->isSelected());
    // The e-mail card no longer exists in this state and its accessor gives null, so code that
    // uses it has to check first.
    EXPECT_EQ(screen->emailCard(), nullptr);

    // "Continue" no longer signs in: the vault is named first and the vault list comes back.
    const int64_t before = initialProVaultIndexCounterNotifier().value();
    click(screen->scaffold()->continueButton());
    // Still the one call from the first click, so this press started no second sign-in.
    EXPECT_EQ(stories->calls.size(), 1);
    EXPECT_EQ(initialProVaultIndexNotifier().value(), std::optional<int64_t>(7));
    // Other tests raise this counter as well, so only the step of one from the earlier reading can
    // be relied on.
    EXPECT_EQ(initialProVaultIndexCounterNotifier().value(), before + 1);
    EXPECT_EQ(navigator->routeNames(), QStringList{QStringLiteral("VaultListScreen")});
}

TEST_F(ProVaultCreationScreensTest, AnEnrolmentWaitingForItsCodeOpensTheCodeScreenAndAnErrorKeepsTheState) {
    using Callbacks = RecordingProVaultSetupStories::SsoCallbacks;
    // Reports an error without onRedirected, as when the sign-in is refused.
    stories->ssoOutcome = [](Callbacks c) -> QCoro::Task<> {
        c.onError(QStringLiteral("The identity provider refused: <b>access_denied</b>"));
        co_return;
    };
    auto* screen = open<ProVaultSsoOrMailConfigScreen>(ScreenNames::ProVaultSsoOrMailConfigScreen, setUpArguments(true));
    ASSERT_NE(screen, nullptr);
    click(screen->ssoCard());
    click(screen->scaffold()->continueButton());
    EXPECT_EQ(screen->state(), OpenidSuccessState::pending);
    EXPECT_EQ(shownError(screen->errorLabel()),
              std::optional<QString>(QStringLiteral("The identity provider refused: <b>access_denied</b>")));
    // The text comes from the identity provider. With QLabel's default format its <b> could be
    // taken as markup; as plain text the tags are shown as they are.
    EXPECT_EQ(screen->errorLabel()->textFormat(), Qt::PlainText);

    // Replaces the outcome for a second try on the same screen, where the card is still chosen and
    // "Continue" can be pressed again.
    stories->ssoOutcome = [](Callbacks c) -> QCoro::Task<> {
        c.onRedirected();
        c.onEmailConfirmationNeeded(9);
        co_return;
    };
    click(screen->scaffold()->continueButton());
    // The error of the first try must not stay beside the result of the second.
    EXPECT_EQ(shownError(screen->errorLabel()), std::nullopt);
    EXPECT_EQ(screen->state(), OpenidSuccessState::authSuccessButEmailNeedsConfirmation);
    // The code screen takes its e-mail from the vault list, so vault 9 has to be there before
    // "Continue" opens it.
    ScopedVaultList list({galleryProDescription(9, QStringLiteral("Acme"), QStringLiteral("jane@acme.example"))});
    click(screen->scaffold()->continueButton());
    auto* code = qobject_cast<EmailConfirmationScreen*>(navigator->top());
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->emailLabel()->text(), QStringLiteral("jane@acme.example"));
    // Two sign-ins were made; the third press of "Continue" only opened the code screen.
    EXPECT_EQ(stories->calls.size(), 2);
}

// The answer to Continue lies under the cards: a short window scrolls it into
// view, and the logo above is then whole or gone, never cut by the edge.
TEST_F(ProVaultCreationScreensTest, AnErrorIsScrolledIntoViewWithoutCuttingTheLogo) {
    using Callbacks = RecordingProVaultSetupStories::SsoCallbacks;
    stories->ssoOutcome = [](Callbacks c) -> QCoro::Task<> {
        c.onError(QStringLiteral("AADSTS50105: The signed in user is not assigned to a role for the application "
                                 "'Tessaryn PRO'. Ask your administrator to grant you access, then try again."));
        co_return;
    };
    // Both narrow and wide windows, from 520 to 900 high, since the width changes how the long
    // error wraps and the height how much has to be scrolled.
    for (const QSize size : {QSize(960, 640), QSize(640, 640), QSize(640, 520), QSize(1440, 900)}) {
        // Puts both sides into one number for the failure message: 960 by 640 reads 9600640.
        SCOPED_TRACE(size.width() * 10000 + size.height());
        guitest::showActive(*window, size);
        auto* screen =
            open<ProVaultSsoOrMailConfigScreen>(ScreenNames::ProVaultSsoOrMailConfigScreen, setUpArguments(true));
        ASSERT_NE(screen, nullptr);
        click(screen->ssoCard());
        click(screen->scaffold()->continueButton());
        ASSERT_TRUE(shownError(screen->errorLabel()).has_value());
        QWidget* viewport = screen->scaffold()->scrollArea()->viewport();
        const auto within = [viewport](QWidget* widget) {
            // The widget's rectangle as seen in the viewport, where a part scrolled off above has
            // negative coordinates. mapTo needs the viewport to be an ancestor of the widget.
            return QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        };
        EXPECT_TRUE(viewport->rect().contains(within(screen->errorLabel())))
            << within(screen->errorLabel()).bottom() << " > " << viewport->height();
        const QRect logo = within(screen->logo());
        // QRect's bottom is top + height - 1, the last row still covered. A logo 40 high at top
        // -40 has its bottom at -1 and counts as gone; at top -39 its bottom is 0, one row still
        // shows, and the check fails.
        EXPECT_TRUE(viewport->rect().contains(logo) || logo.bottom() < 0) << logo.top() << ".." << logo.bottom();
        // Each size starts with a new screen, with no error and no scrolling left from the one
        // before.
        navigator->popRoute(screen);
        testsupport::drainEvents();
    }
}

TEST_F(ProVaultCreationScreensTest, TheEmailScreensOutcomes) {
    using Callbacks = RecordingProVaultSetupStories::EmailCallbacks;
    // The "waiting" row opens the code screen for vault 5, which has to be in the list by then.
    ScopedVaultList list({galleryProDescription(5, QStringLiteral("Acme"), QStringLiteral("jane@acme.example"))});
    auto* screen = open<ProVaultEmailSetupScreen>(ScreenNames::ProVaultEmailSetupScreen, setUpArguments(false));
    ASSERT_NE(screen, nullptr);
    // There is no @ in it, so the field refuses it and the story is never called.
    type(screen->emailField()->lineEdit(), QStringLiteral("jane.acme.example"));
    click(screen->scaffold()->continueButton());
    EXPECT_TRUE(stories->calls.isEmpty());
    EXPECT_EQ(screen->emailField()->errorText(), std::optional<QString>(QStringLiteral("Invalid email")));
    screen->emailField()->lineEdit()->clear();
    type(screen->emailField()->lineEdit(), QStringLiteral("Jane@acme.example"));

    struct Case {
        const char* name;
        std::function<void(const Callbacks&)> outcome;
        std::optional<QString> error;
        QStringList routes;
    };
    const QStringList stays{QStringLiteral("VaultListScreen"), QStringLiteral("ProVaultEmailSetupScreen")};
    const std::vector<Case> cases = {
        {"own failure", [](const Callbacks& c) { c.onError(std::make_exception_ptr(ProServerNotFoundException())); },
         QStringLiteral("Tessaryn PRO route not found."), stays},
        {"other failure", [](const Callbacks& c) { c.onUnexpectedError(); }, QStringLiteral("An error occurred."), stays},
        {"waiting", [](const Callbacks& c) { c.onEmailConfirmationNeeded(5); }, std::nullopt,
         {QStringLiteral("VaultListScreen"), QStringLiteral("ProVaultEmailSetupScreen"), QStringLiteral("EmailConfirmationScreen")}},
    };
    // The rows share one screen, so each also checks that the last error is replaced or cleared.
    // The "waiting" row has to stay last: it pushes a screen over the button that the other rows
    // click.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stories->emailOutcome = c.outcome;
        click(screen->scaffold()->continueButton());
        EXPECT_EQ(shownError(screen->errorLabel()), c.error);
        EXPECT_EQ(navigator->routeNames(), c.routes);
        EXPECT_EQ(screen->emailField()->text(), QStringLiteral("Jane@acme.example"));
    }
    // The bank's name, the e-mail and the server's address, in that order; the capital letter in
    // Jane is passed on as typed.
    EXPECT_EQ(stories->calls.first(),
              QStringLiteral("proSetupSubmitEmail Acme Jane@acme.example ") + kServer);

    // Accepted: the vault named first, back to the vault list.
    navigator->popRoute(navigator->top());
    testsupport::drainEvents();
    stories->emailOutcome = [](const Callbacks& c) { c.onVaultReady(5); };
    // Return in the field submits just as "Continue" does.
    QTest::keyClick(screen->emailField()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(initialProVaultIndexNotifier().value(), std::optional<int64_t>(5));
    // The whole set-up leaves the stack, not only its top screen.
    EXPECT_EQ(navigator->routeNames(), QStringList{QStringLiteral("VaultListScreen")});
}

TEST_F(ProVaultCreationScreensTest, TheCodeScreensOutcomes) {
    using Callbacks = RecordingProVaultSetupStories::ValidateCallbacks;
    ScopedVaultList list({galleryProDescription(5, QStringLiteral("Acme"), QStringLiteral("jane@acme.example"))});
    // error is only looked at when pops is false; a row that leaves the screen is judged by its
    // toasts and routes.
    struct Case {
        const char* name;
        std::function<void(const Callbacks&)> outcome;
        std::optional<QString> error;
        QStringList toasts;
        bool pops;
    };
    // A revoked device leaves the screen, so its message goes to a toast that outlasts it. The
    // other two failures keep the screen, one with the text in its label and one with a toast.
    const std::vector<Case> cases = {
        {"success", [](const Callbacks& c) { c.onSuccess(); }, std::nullopt, {}, true},
        {"revoked", [](const Callbacks& c) { c.onDeviceRevoked(std::make_exception_ptr(ProDeviceRevokedException())); },
         std::nullopt, {QStringLiteral("error: ") + errorMessageOf(std::make_exception_ptr(ProDeviceRevokedException()))}, true},
        {"own failure", [](const Callbacks& c) { c.onError(std::make_exception_ptr(ProServerNotFoundException())); },
         QStringLiteral("Tessaryn PRO route not found."), {}, false},
        {"other failure", [](const Callbacks& c) { c.onUnexpectedError(); }, std::nullopt,
         {QStringLiteral("error: An error occurred.")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        navigator->popToFirst();
        testsupport::drainEvents();
        // Toasts add up over the rows, and each row expects exactly its own.
        controls.toasts->shown.clear();
        stories->validateOutcome = c.outcome;
        auto* screen = open<EmailConfirmationScreen>(ScreenNames::EmailConfirmationScreen,
                                                     ScreenArguments().set(QStringLiteral("vaultIndex"), int64_t{5}));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->bankLabel()->text(), QStringLiteral("Acme"));
        type(screen->codeField()->lineEdit(), QStringLiteral("12345678"));
        QTest::keyClick(screen->codeField()->lineEdit(), Qt::Key_Return);
        testsupport::drainEvents();
        // The calls are not cleared between rows, so only the last one belongs to this row: the
        // code, then the vault's index.
        EXPECT_EQ(stories->calls.last(), QStringLiteral("onValidateEmail 12345678 5"));
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        // Once the screen has been popped it may already be deleted, so its pointer is only used
        // in the other branch.
        if (c.pops) {
            EXPECT_EQ(navigator->routeNames(), QStringList{QStringLiteral("VaultListScreen")});
        } else {
            EXPECT_EQ(navigator->top(), screen);
            EXPECT_EQ(shownError(screen->errorLabel()), c.error);
            // A refused code stays in the field and can be corrected.
            EXPECT_EQ(screen->codeField()->text(), QStringLiteral("12345678"));
        }
    }
}

TEST_F(ProVaultCreationScreensTest, AnotherEmailEmptiesAndFocusesTheCodeAndARemovedVaultLeaves) {
    using Callbacks = RecordingProVaultSetupStories::ResendCallbacks;
    ScopedVaultList list({galleryProDescription(5, QStringLiteral("Acme"), QStringLiteral("jane@acme.example"))});
    auto* screen = open<EmailConfirmationScreen>(ScreenNames::EmailConfirmationScreen,
                                                 ScreenArguments().set(QStringLiteral("vaultIndex"), int64_t{5}));
    ASSERT_NE(screen, nullptr);
    // An unfinished code, so that there is something for the successful resend to empty.
    type(screen->codeField()->lineEdit(), QStringLiteral("1234"));
    // The failure is played first, so that the success after it has an error to clear.
    stories->resendOutcome = [](const Callbacks& c) { c.onUnexpectedError(); };
    click(screen->resendButton());
    EXPECT_EQ(shownError(screen->errorLabel()), std::optional<QString>(QStringLiteral("An error occurred.")));
    stories->resendOutcome = [](const Callbacks& c) { c.onSuccess(); };
    click(screen->resendButton());
    EXPECT_EQ(shownError(screen->errorLabel()), std::nullopt);
    EXPECT_EQ(screen->codeField()->text(), QString());
    // The click had moved away from the field; the focus has to come back so that the new code can
    // be typed at once.
    EXPECT_TRUE(screen->codeField()->lineEdit()->hasFocus());
    // Only the success gives a toast; the failed resend was told in the label.
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("success: Email sent")});

    // The vault removed from the list while the screen is open: back to the vault list, no toast.
    ScopedVaultList::set({});
    // Gives the open screen the chance to react to the emptied list and remove itself; its pointer
    // is not used after this.
    testsupport::drainEvents();
    EXPECT_EQ(navigator->routeNames(), QStringList{QStringLiteral("VaultListScreen")});
    // Still the single toast of the resend.
    EXPECT_EQ(controls.toasts->shown.size(), 1);
}

}  // namespace pro_vault_creation_screens_test
