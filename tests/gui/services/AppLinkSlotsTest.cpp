// The screen side of the deep links: the confirmations and their texts, the
// vault choosers, the screens pushed, the toasts, and the dispatcher's
// question before a Pro set-up or a pairing link acts.

#include "gui/services/AppLinkSlots.h"

#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/stories/connector/ConnectorStories.h"
#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"
#include "business_logic/stories/pro_setup/ProSetupStory.h"
#include "business_logic/stories/totp/TotpLinkStory.h"
#include "business_logic/stories/trusted_contacts/ContactProtocolStories.h"
#include "business_logic/platform_and_web_services/platform/DeepLinkService.h"
#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"
#include "business_logic/stories/browser_extension/BrowserUIEvents.h"
#include "gui/app/App.h"
#include "gui/app/AppServicesWrapper.h"
#include "gui/app/Navigator.h"
#include "gui/services/AppUpdateDialog.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/ClickableArea.h"
#include "support/gui/FakeTrayIcon.h"
#include "gui/pages/vault_unlock/ChooseVaultToUnlock.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/ClickableArea.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingVaultListFakes.h"
#include "support/gui/RecordingVaultUnlockStories.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace app_link_slots_test {

// Calls the slots that AppLinkSlots fills, as the link stories would, and checks the dialog,
// chooser, screen or toast that follows. Slots that return a task go through start(), which lets
// them run up to their first wait; the test then acts on the top route and reads the shared
// Answer. A second fixture builds the whole App around a test-owned DeepLinkService, so that a
// link travels from delivery through the confirmation to the pairing screen. Both rely on global
// state, the current navigator and the static slots, so setup has to come before any slot is
// called.
const QChar kNbsp(0x00A0);

// `done` is kept apart from `value` so that a test can tell a question still open from one that
// has been answered. T may itself be an optional, in which case a filled `value` can hold an empty
// choice.
template <class T>
struct Answer {
    bool done = false;
    std::optional<T> value;
};

// Both parameters are taken by value and so live in the coroutine frame, which lets the wait go on
// after start() has returned. `done` is set after `value`, so whoever sees it true can read the
// answer.
template <class T>
QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<Answer<T>> answer) {
    answer->value = co_await std::move(task);
    answer->done = true;
}

template <class T>
std::shared_ptr<Answer<T>> start(QCoro::Task<T> task) {
    auto answer = std::make_shared<Answer<T>>();
    // The task returned here is dropped on purpose: QCoro lets a running coroutine continue
    // without its task object, and the result arrives through the shared answer.
    keep<T>(std::move(task), answer);
    testsupport::drainEvents();
    return answer;
}

// Visibility is judged relative to the given widget, so a label hidden inside a dialog is left out
// even though it still holds text.
QStringList labelTexts(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && label->isVisibleTo(widget)) texts.append(label->text());
    }
    return texts;
}

// Keeps the order of the dialog's buttons, so comparisons check their placement as well as their
// words.
QStringList actionTexts(AppDialog* dialog) {
    QStringList texts;
    for (QPushButton* button : dialog->actions()) texts.append(button->text());
    return texts;
}

// Offers a bare navigator with a single route instead of the App, which is enough because the
// slots act on the current navigator.
class AppLinkSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fills the static slots that the tests call directly. Calling one before this would mean
        // calling an empty function.
        AppLinkSlots::fill();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        guitest::showActive(*window, QSize(720, 560));
    }
    void TearDown() override {
        // Deleting the window removes routes that may still have a question waiting; draining then
        // lets the resulting answers run before the fakes are destroyed.
        window.reset();
        testsupport::drainEvents();
    }

    // Drains so that a route pushed by queued work is on top, then casts. A route of another type
    // gives null, which callers turn into a failure with ASSERT_NE.
    template <class Dialog>
    Dialog* top() {
        testsupport::drainEvents();
        return dynamic_cast<Dialog*>(navigator->top());
    }
    void click(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        testsupport::drainEvents();
    }
    void key(Qt::Key key) {
        // Sends the key to the focused widget, as the keyboard would, and falls back on the top
        // route when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : navigator->top(), key);
        testsupport::drainEvents();
    }

    guitest::ScopedShellFakes shellFakes;
    ScopedControlFakes controls;
    // Its `current` member names the vault that counts as open. Setting it lets a chooser test
    // pick a vault without going through an unlock.
    std::shared_ptr<RecordingVaultUnlockStories> unlock = std::make_shared<RecordingVaultUnlockStories>();
    ScopedStoryInterface<VaultUnlockStories> unlockRegistration{unlock};
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

TEST_F(AppLinkSlotsTest, TheTotpConfirmationsAskTheirTextsInBothLanguagesAndGiveTrueOnlyFromOk) {
    // Two accounts on two lines, used by question 0 alone; question 1 gets a name and a login, and
    // question 2 takes no argument.
    const QString description = QStringLiteral("Acme (alice@example.com)\nAcme (bob)");
    // `question` selects the slot to call: 0 for several matching accounts, 1 for a single one, 2
    // for creating a new account. Each comes in both languages, which gives six rows.
    const struct {
        AppLanguage language;
        int question;
        QString text;
        QStringList actions;
    } cases[] = {
        {AppLanguage::english, 0,
         QStringLiteral("We found some existing accounts which match some information provided in the link:\n\n") +
             description + QStringLiteral("\n\nDo you want to add this TOTP key to an existing account?"),
         {"CANCEL", "OK"}},
        {AppLanguage::french, 0,
         QStringLiteral("Nous avons trouvé des comptes existants qui correspondent à certaines informations fournies "
                        "dans le lien\u00A0:\n\n") + description +
             QStringLiteral("\n\nVoulez-vous ajouter cette clé TOTP à un compte existant") + kNbsp + u'?',
         {"ANNULER", "OK"}},
        {AppLanguage::english, 1,
         QStringLiteral("We found an existing account which matches some information provided in the link:\n\n"
                        "Account name: Acme\nLogin: alice\n\nDo you want to add this TOTP key to this account?"),
         {"CANCEL", "OK"}},
        {AppLanguage::french, 1,
         QStringLiteral("Nous avons trouvé un compte existant qui correspond à certaines informations fournies dans "
                        "le lien\u00A0:\n\nNom du compte\u00A0: Acme\nConnexion\u00A0: alice\n\n"
                        "Voulez-vous ajouter cette clé TOTP à ce compte") +
             kNbsp + u'?',
         {"ANNULER", "OK"}},
        {AppLanguage::english, 2, QStringLiteral("Do you want to create a new account for this TOTP key?"),
         {"CANCEL", "OK"}},
        {AppLanguage::french, 2,
         QStringLiteral("Voulez-vous créer un nouveau compte pour cette clé TOTP") + kNbsp + u'?', {"ANNULER", "OK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        guitest::ScopedLanguage language(c.language);
        // Both answers are tried for each row, so a slot that returned a constant would fail one
        // of the two.
        for (const bool confirm : {false, true}) {
            // The slot is called inside the loop because a task can be awaited once; asking again
            // needs a new call.
            QCoro::Task<bool> asking = c.question == 0
                                           ? TotpLinkStory::onRequestConfirmationToEditAnExistingAccount(description)
                                       : c.question == 1
                                           ? TotpLinkStory::requestConfirmationToEditAccount(QStringLiteral("Acme"),
                                                                                             QStringLiteral("alice"))
                                           : TotpLinkStory::requestConfirmationToCreateAccount();
            auto answer = start(std::move(asking));
            auto* dialog = top<ConfirmationDialog>();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(labelTexts(dialog).contains(c.text)) << labelTexts(dialog).join(u'|').toStdString();
            EXPECT_EQ(actionTexts(dialog), c.actions);
            click(confirm ? dialog->confirmButton() : dialog->cancelButton());
            // No further waiting is needed, since click() has already drained the events that
            // close the dialog and resume the question.
            ASSERT_TRUE(answer->done);
            EXPECT_EQ(answer->value, std::optional<bool>(confirm));
        }
    }
}

TEST_F(AppLinkSlotsTest, WithoutAScreenTheTwoTotpQuestionsThatSaySoAnswerNo) {
    // Removing the sole route leaves a navigator that exists but has no screen, the state these
    // questions have to cope with.
    navigator->removeRoute(navigator->top());
    testsupport::drainEvents();
    ASSERT_FALSE(navigator->hasScreen());
    auto editing = start(TotpLinkStory::requestConfirmationToEditAccount(QStringLiteral("Acme"), QStringLiteral("alice")));
    auto creating = start(TotpLinkStory::requestConfirmationToCreateAccount());
    // Both must be finished without any user action. A question left open here would keep its link
    // story waiting for an answer that cannot come.
    EXPECT_TRUE(editing->done && creating->done);
    EXPECT_EQ(editing->value, std::optional<bool>(false));
    EXPECT_EQ(creating->value, std::optional<bool>(false));
    // Makes sure that the refusal did not push a dialog onto the empty navigator.
    EXPECT_FALSE(navigator->hasScreen());
}

TEST_F(AppLinkSlotsTest, TheContactChooserOffersPersonalVaultsAndGivesTheChoiceOrNone) {
    ScopedVaultList vaults({PersoVaultPublicDescription{1, QStringLiteral("Home")},
                            galleryProDescription(2, QStringLiteral("Bank"), QStringLiteral("a@bank.example"))});
    // Closed: none.
    auto closed = start(ContactProtocolStories::contactProtocolRequestChooseVaultToUnlock());
    auto* chooser = top<ChooseVaultToUnlock>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(labelTexts(chooser).contains(QStringLiteral("Choose the vault in which to add this contact.")));
    // The list holds a personal and a Pro vault, so a single row shows that the Pro one has been
    // left out.
    EXPECT_EQ(chooser->rows().size(), 1u);
    click(chooser->closeButton());
    ASSERT_TRUE(closed->done);
    // The nested optional spells out "answered, with no vault": the outer one is filled and the
    // inner one empty. A plain std::nullopt would instead describe a question without an answer.
    EXPECT_EQ(closed->value, std::make_optional(std::optional<int64_t>()));

    // Replaced by a newer chooser: none for the first.
    auto first = start(ContactProtocolStories::contactProtocolRequestChooseVaultToUnlock());
    // Opening a second chooser must complete the first request with none; otherwise the story
    // behind it would wait forever. The second stays open for the next step.
    auto second = start(ContactProtocolStories::contactProtocolRequestChooseVaultToUnlock());
    ASSERT_TRUE(first->done);
    EXPECT_EQ(first->value, std::make_optional(std::optional<int64_t>()));
    EXPECT_FALSE(second->done);

    // Chosen (the open vault: no unlock): its index, once back on the vault list.
    unlock->current = 1;
    chooser = top<ChooseVaultToUnlock>();
    ASSERT_NE(chooser, nullptr);
    click(chooser->rows().front());
    // The answer arrives after the chooser has closed, which may take several rounds of the event
    // loop.
    testsupport::spinUntil([&] { return second->done; });
    EXPECT_EQ(second->value, std::optional<std::optional<int64_t>>(int64_t{1}));

    // Removed by navigation: none.
    auto removed = start(ContactProtocolStories::contactProtocolRequestChooseVaultToUnlock());
    // The chooser disappears without any of its own buttons being used, and its request must still
    // be answered.
    navigator->popToFirst();
    testsupport::drainEvents();
    ASSERT_TRUE(removed->done);
    EXPECT_EQ(removed->value, std::make_optional(std::optional<int64_t>()));
}

TEST_F(AppLinkSlotsTest, TheTotpAndConnectorChoosersOfferEveryVaultAndGiveNoneAndFalseWhenClosed) {
    ScopedVaultList vaults({PersoVaultPublicDescription{1, QStringLiteral("Home")},
                            galleryProDescription(2, QStringLiteral("Bank"), QStringLiteral("a@bank.example"))});
    const struct {
        // Points to the static slot instead of copying it, so the call goes through whatever
        // fill() stored there.
        story::ChooseVault* slot;
        const char* message;
    } cases[] = {
        {&TotpLinkStory::requestChooseVault, "Choose the vault in which to add this TOTP code."},
        {&ConnectorStories::onRequestChooseVault,
         "Choose the vault associated with this connection / in which to import this connection."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto closed = start((*c.slot)());
        auto* chooser = top<ChooseVaultToUnlock>();
        ASSERT_NE(chooser, nullptr);
        EXPECT_TRUE(labelTexts(chooser).contains(QString::fromUtf8(c.message)));
        // Two rows for the same kind of list that gives the contact chooser one: here Pro vaults
        // are offered too.
        EXPECT_EQ(chooser->rows().size(), 2u);
        key(Qt::Key_Escape);
        ASSERT_TRUE(closed->done);
        // These slots answer with a structure instead of a nested optional. Closing leaves its
        // index empty and isPro false.
        EXPECT_EQ(closed->value->index, std::nullopt);
        EXPECT_FALSE(closed->value->isPro);

        // Vault 2 is the Pro one and is listed last, which is why the click below takes the last
        // row and isPro is expected to be true.
        unlock->current = 2;
        auto chosen = start((*c.slot)());
        click(top<ChooseVaultToUnlock>()->rows().back());
        testsupport::spinUntil([&] { return chosen->done; });
        EXPECT_EQ(chosen->value->index, std::optional<int64_t>(2));
        EXPECT_TRUE(chosen->value->isPro);
        // Returns to having no open vault before the next slot is tried.
        unlock->current.reset();
        navigator->popToFirst();
        testsupport::drainEvents();
    }
}

TEST_F(AppLinkSlotsTest, ContactSuccessWaitsUntilTheNamingScreenCloses) {
    TrustedContactData data;
    data.name = QStringLiteral("Alice");
    bool done = false;
    // Captures nothing and takes its data as parameters, which are kept in the coroutine frame, so
    // the wait does not depend on the closure.
    auto naming = [](QCoro::Task<> task, bool* finished) -> QCoro::Task<> {
        co_await std::move(task);
        *finished = true;
    };
    QCoro::Task<> running = naming(ContactProtocolStories::contactProtocolOnSuccess(data), &done);
    testsupport::drainEvents();
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "NewContactSetNameScreen"}));
    // The task must still be pending while the naming screen is open; it completes only after the
    // pop below.
    EXPECT_FALSE(done);
    navigator->pop();
    testsupport::drainEvents();
    EXPECT_TRUE(done);
}

TEST_F(AppLinkSlotsTest, LinksPushTheirScreensWithTheirValues) {
    // The first two slots sit behind accessor functions, hence the double call: the first pair of
    // parentheses fetches the slot and the second invokes it.
    PersoPairingStories::goToPairing()(QStringLiteral("T4711-abcdefgh-ijklmnop"));
    ProSetupStory::onLinkParseSuccess()(QStringLiteral("https://pro.example"));
    TotpInitialData initial;
    TotpLinkStory::onStartInternetAccountCreation(initial);
    ConnectorStories::onGoToCreateConnectorAccount(QStringLiteral("https://partner.example"), QStringLiteral("b1"), {});
    testsupport::drainEvents();
    // The four screens lie on top of one another in the order of the calls, which shows that each
    // is pushed and none replaces the one before.
    EXPECT_EQ(navigator->routeNames(),
              (QStringList{"VaultListScreen", "VaultPairingScreen", "CreateProVaultScreen",
                           "InternetAccountCreationScreen", "CreateConnectorAccountScreen"}));

    // The connector's title page: its text result, none when it closes without one.
    auto titled = start(ConnectorStories::onRequestAccountNameForAutoImport(QStringLiteral("partner.example")));
    EXPECT_EQ(navigator->top()->routeName(), QStringLiteral("showRequestConnectorAccountTitlePage"));
    // The value handed to pop() becomes the slot's result.
    navigator->pop(QStringLiteral("Partner"));
    testsupport::drainEvents();
    ASSERT_TRUE(titled->done);
    EXPECT_EQ(titled->value, std::optional<std::optional<QString>>(QStringLiteral("Partner")));

    // No screen: the connector's creation form is not pushed.
    navigator->popToFirst();
    navigator->removeRoute(navigator->top());
    testsupport::drainEvents();
    ConnectorStories::onGoToCreateConnectorAccount(QStringLiteral("https://partner.example"), QStringLiteral("b1"), {});
    testsupport::drainEvents();
    EXPECT_FALSE(navigator->hasScreen());
}

TEST_F(AppLinkSlotsTest, NoticesShowTheirToastsInBothLanguages) {
    // Shared by the two languages. The expected lists below follow the order of these calls, so a
    // notice added here needs an entry at the same place in both.
    const auto runAll = [] {
        ContactProtocolStories::contactProtocolOnBadFormat();
        ContactProtocolStories::contactProtocolBadCodeError();
        ContactProtocolStories::contactProtocolOnInvitationRevokedError();
        ContactProtocolStories::contactProtocolOnSelfInvitationError();
        // The account name is passed but does not appear in the expected toast, unlike the name
        // given to onAccountCreationSuccess.
        TotpLinkStory::onAccountEdited(QStringLiteral("Acme"));
        TotpLinkStory::onAccountUpdateError();
        ConnectorStories::onAccountCreationSuccess(QStringLiteral("Partner"));
        ConnectorStories::onAccountCreationError(QStringLiteral("refused"));
        ConnectorStories::onImportDataError(QStringLiteral("refused"));
        ConnectorStories::onConnectError(QStringLiteral("refused"));
        ConnectorStories::onNotAPartnerError();
    };
    runAll();
    // The prefix is the kind of toast. The partner notice is neither an error nor a success and is
    // recorded as "other".
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{"error: Invalid format", "error: Invalid code", "error: This invitation has been cancelled.",
                           "error: You cannot be a trusted contact for yourself.", "success: Account edited",
                           "error: Data update error: ", "success: Account Partner imported",
                           "error: Cannot create account with imported data: refused",
                           "error: Cannot import data: refused", "error: Cannot connect: refused",
                           "other: This url does not belong to one of Tessaryn registered partners."}));
    // Without this the French list would begin with the eleven English toasts.
    controls.toasts->shown.clear();
    guitest::ScopedLanguage french(AppLanguage::french);
    runAll();
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{"error: Format incorrect", "error: Code erroné", "error: Cette invitation a été annulée.",
                           "error: Vous ne pouvez pas être un contact de confiance pour vous-même.",
                           "success: Compte modifié",
                           QStringLiteral("error: Erreur de mise à jour des données") + kNbsp + QStringLiteral(": "),
                           "success: Compte Partner importé",
                           "error: Impossible de créer un compte avec les données importées\u00A0: refused",
                           "error: Impossible d'importer les données\u00A0: refused",
                           QStringLiteral("error: Erreur de connexion") + kNbsp + QStringLiteral(": refused"),
                           "other: Cette URL n'appartient à aucun des partenaires enregistrés de Tessaryn."}));
}

// A null exception leads to the generic text, while one that carries a message of its own shows
// that message. Two calls must leave exactly two toasts.
TEST_F(AppLinkSlotsTest, AConnectorLinkErrorShowsOneToastTheExceptionsMessageOrTheGenericText) {
    ConnectorStories::onLinkStoryError(nullptr);
    const DeprecatedAppException translated;
    ConnectorStories::onLinkStoryError(&translated);
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{"error: An error occurred.", "error: Your app is not up to date."}));
}

TEST_F(AppLinkSlotsTest, TheLinkConfirmationShowsTheHostOrTheCodesFirstPartAndAnswersNoUnlessContinued) {
    // `shown` is the fragment of the link the user is asked to judge: the host for a Pro set-up,
    // the first part of the code for a pairing. One row carries markup in that fragment to check
    // that it is displayed literally.
    const struct {
        AppLanguage language;
        AppLinkKind kind;
        QString shown;
        QString title;
        QString text;
        QStringList actions;
    } cases[] = {
        {AppLanguage::english, AppLinkKind::proSetup, QStringLiteral("pro.example"), QStringLiteral("PRO vault setup"),
         QStringLiteral("A link asks to set up a PRO vault with the server pro.example. Continue only if you "
                        "expected this link."),
         {"CANCEL", "CONTINUE"}},
        {AppLanguage::french, AppLinkKind::proSetup, QStringLiteral("pro.example"),
         QStringLiteral("Configuration d'un coffre-fort PRO"),
         QStringLiteral("Un lien demande de configurer un coffre-fort PRO avec le serveur pro.example. Ne continuez "
                        "que si vous attendiez ce lien."),
         {"ANNULER", "CONTINUER"}},
        {AppLanguage::english, AppLinkKind::devicePairing, QStringLiteral("<b>T4711</b>"), QStringLiteral("Device pairing"),
         QStringLiteral("A link asks to add a personal vault to this device with the code <b>T4711</b>… Continue only "
                        "if you started this pairing."),
         {"CANCEL", "CONTINUE"}},
        {AppLanguage::french, AppLinkKind::devicePairing, QStringLiteral("T4711"), QStringLiteral("Appairage d'un appareil"),
         QStringLiteral("Un lien demande d'ajouter un coffre-fort personnel sur cet appareil avec le code T4711… Ne "
                        "continuez que si vous avez lancé cet appairage."),
         {"ANNULER", "CONTINUER"}},
    };
    enum class Way { cont, cancel, escape };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        guitest::ScopedLanguage language(c.language);
        // Cancelling and Escape must both answer no; the continue button alone answers yes.
        for (const Way way : {Way::cancel, Way::escape, Way::cont}) {
            auto answer = start(TessarynAppLinks::confirmLinkAction(c.kind, c.shown));
            auto* dialog = top<ConfirmationDialog>();
            ASSERT_NE(dialog, nullptr);
            // A hidden title is read as empty text, so a title that is set but not displayed fails
            // the comparison.
            EXPECT_EQ(dialog->titleLabel()->isVisibleTo(dialog) ? dialog->titleLabel()->text() : QString(), c.title);
            EXPECT_TRUE(labelTexts(dialog).contains(c.text)) << labelTexts(dialog).join(u'|').toStdString();
            // Plain text format keeps a label from interpreting markup that came in with a link,
            // so "<b>T4711</b>" appears with its tags instead of in bold.
            for (QLabel* label : dialog->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(actionTexts(dialog), c.actions);
            if (way == Way::cont) click(dialog->confirmButton());
            else if (way == Way::cancel) click(dialog->cancelButton());
            else key(Qt::Key_Escape);
            ASSERT_TRUE(answer->done);
            EXPECT_EQ(answer->value, std::optional<bool>(way == Way::cont));
        }
    }
    // No screen: no, without asking.
    navigator->removeRoute(navigator->top());
    testsupport::drainEvents();
    auto answer = start(TessarynAppLinks::confirmLinkAction(AppLinkKind::proSetup, QStringLiteral("pro.example")));
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(answer->value, std::optional<bool>(false));
    EXPECT_FALSE(navigator->hasScreen());
}

// The App's deep-link service with a link service of the test: the slots, the
// story's start and the links of a second start.
class AppLinksServiceTest : public ::testing::Test {
protected:
    // The test's link service has to be in place before the App is built, because the initial link
    // it holds is delivered during that start.
    void SetUp() override {
        installAppServices();
        TessarynAppLinks::deepLinkService = &links;
    }
    void TearDown() override {
        // The App goes first, while the link service and the fakes it may use still exist.
        // Clearing the global pointers follows.
        delete window;
        window = nullptr;
        // Empties the service factories from step 2 up to the last one, so that later tests do not
        // start services installed here. Step 1 is left alone.
        for (int step = 2; step <= AppServicesWrapper::kStepCount; ++step) {
            AppServicesWrapper::setServiceFactory(static_cast<AppServicesWrapper::Step>(step), {});
        }
        // `links` is a member of this fixture, so the global pointer would dangle once the test is
        // over.
        TessarynAppLinks::deepLinkService = nullptr;
        registerAppWindow(nullptr);
        // Puts back Qt's default, under which closing the last window ends the application.
        QApplication::setQuitOnLastWindowClosed(true);
        testsupport::drainEvents();
    }
    // Places the App in an outer widget that is registered as the application window, so tests can
    // hide that window and see whether a link brings it back. The reference stays valid until
    // TearDown deletes the window. By the time it returns, an initial link may already have opened
    // its question.
    App& buildApp() {
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* app = new App;
        layout->addWidget(app);
        registerAppWindow(window);
        guitest::showActive(*window, QSize(720, 560));
        testsupport::drainEvents();
        return *app;
    }
    void confirmTopDialog() {
        // The question arrives through asynchronous work, so its dialog is waited for before the
        // cast below, whose result is used without a null check.
        testsupport::spinUntil([&] { return dynamic_cast<ConfirmationDialog*>(Navigator::current()->top()) != nullptr; });
        auto* dialog = dynamic_cast<ConfirmationDialog*>(Navigator::current()->top());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        testsupport::drainEvents();
    }

    guitest::ScopedShellFakes shellFakes;
    FakeTrayFactory trays;
    // Starts with a pairing link, which is handled as soon as the App is built. A test that wants
    // a quiet start has to clear it before buildApp().
    DeepLinkService links{QUrl(QStringLiteral("tessaryn://device-protocol?code=T4711-abcdefgh-ijklmnop"))};
    QWidget* window = nullptr;
};

// Checks the slots while the pairing question is still unanswered, then confirms it. The link's
// story needs these slots, so they must be filled before the link is processed.
TEST_F(AppLinksServiceTest, EverySlotIsSetBeforeAnInitialLinkDeliveredAtOnceIsHandled) {
    App& app = buildApp();
    EXPECT_TRUE(static_cast<bool>(TessarynAppLinks::confirmLinkAction));
    EXPECT_TRUE(static_cast<bool>(PersoPairingStories::goToPairing()));
    EXPECT_TRUE(static_cast<bool>(ProSetupStory::onLinkParseSuccess()));
    EXPECT_TRUE(ContactProtocolStories::contactProtocolRequestChooseVaultToUnlock &&
                ContactProtocolStories::contactProtocolOnSuccess && ContactProtocolStories::contactProtocolOnBadFormat &&
                ContactProtocolStories::contactProtocolBadCodeError &&
                ContactProtocolStories::contactProtocolOnInvitationRevokedError &&
                ContactProtocolStories::contactProtocolOnSelfInvitationError);
    EXPECT_TRUE(TotpLinkStory::requestChooseVault && TotpLinkStory::requestConfirmationToEditAccount &&
                TotpLinkStory::requestConfirmationToCreateAccount &&
                TotpLinkStory::onRequestConfirmationToEditAnExistingAccount && TotpLinkStory::onRequestToPickAnAccount &&
                TotpLinkStory::onStartInternetAccountCreation && TotpLinkStory::onAccountEdited &&
                TotpLinkStory::onAccountUpdateError);
    EXPECT_TRUE(ConnectorStories::onRequestChooseVault && ConnectorStories::onNotAPartnerError &&
                ConnectorStories::onRequestAccountNameForAutoImport && ConnectorStories::onImportDataError &&
                ConnectorStories::onAccountCreationSuccess && ConnectorStories::onAccountCreationError &&
                ConnectorStories::onGoToCreateConnectorAccount && ConnectorStories::onConnectError &&
                ConnectorStories::onLinkStoryError);
    EXPECT_TRUE(BrowserUIEvents::onLockVaultBrowserRequest() && BrowserUIEvents::onUnlockVaultBrowserRequest());

    // The initial pairing link: asked, then the pairing screen with its code.
    confirmTopDialog();
    EXPECT_EQ(app.navigator().routeNames(), (QStringList{"VaultListScreen", "VaultPairingScreen"}));
    // The pairing screen is represented by a placeholder that lists its arguments as text, which
    // lets the test see that the full code arrived and not merely its first part.
    auto* pairing = dynamic_cast<PlaceholderPage*>(app.navigator().top());
    ASSERT_NE(pairing, nullptr);
    EXPECT_TRUE(pairing->argumentLines().contains(QStringLiteral("code: T4711-abcdefgh-ijklmnop")))
        << pairing->argumentLines().join(u'|').toStdString();
}

TEST_F(AppLinksServiceTest, ALaterPairingLinkReachesThePairingScreenAndBringsTheWindowForwardAsAnUnknownOneDoes) {
    // Has to come before buildApp(); afterwards the initial link would already have opened a
    // question of its own.
    links.setInitialLink(std::nullopt);
    App& app = buildApp();
    // Hidden on purpose, so that being visible after the delivery can only come from the link.
    window->hide();
    links.deliverLink(QUrl(QStringLiteral("tessaryn://device-protocol?code=X42-abcdefgh-ijklmnop")));
    testsupport::drainEvents();
    EXPECT_TRUE(window->isVisible());
    confirmTopDialog();
    EXPECT_EQ(app.navigator().routeNames(), (QStringList{"VaultListScreen", "VaultPairingScreen"}));

    app.navigator().popToFirst();
    // Hidden again to repeat the check with a link of an unknown kind: the window comes forward,
    // but no dialog or screen is added to the vault list.
    window->hide();
    testsupport::drainEvents();
    links.deliverLink(QUrl(QStringLiteral("tessaryn://nothing-known?code=1")));
    testsupport::drainEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(app.navigator().routeNames(), QStringList{"VaultListScreen"});
}

}  // namespace app_link_slots_test
