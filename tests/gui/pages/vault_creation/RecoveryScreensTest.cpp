// The recovery of a backed-up vault and the forgotten-password screen over
// scripted stories, the real password dialog and fake screens: what a pasted
// link or text puts in the code field, where each outcome leads, and that the
// new password comes from the new master-password screen.

#include "gui/pages/vault_creation/RecoveryScreens.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/pages/vault_creation/VaultCreationScreens.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingVaultCreationStories.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace recovery_screens_test {

// Drives the recovery form and the forgotten-password screen inside a real Navigator, while
// recording stories stand in for the work behind them. The fixture registers bare routes for the
// two screens these flows open and notes the arguments they receive. A test opens its screen
// through ScreenFactory, enters text, drains the event queue, then compares recorded codes, toasts
// and route names. Outcomes are scripted as coroutines that call the callbacks handed over by the
// screen, so the script must be set before the button or key that starts the story.
const QString kCode = QStringLiteral("AB12CD34-EF56GH78-IJ90KL12");

// Members are destroyed only after TearDown, so the story registration and the control fakes are
// still in place while the window and its screens go away.
class RecoveryScreensTest : public ::testing::Test {
public:
    void SetUp() override {
        registerVaultCreationScreens();
        // The factory function captures this fixture, which is why TearDown has to unregister it.
        // Both arguments are dereferenced at once, so whoever opens VaultScreen must pass both;
        // false and true are noted as "VaultScreen(false, true)".
        ScreenFactory::registerScreen(QStringLiteral("VaultScreen"), [this](const ScreenArguments& args) -> Route* {
            const auto text = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
            vaultScreens.append(QStringLiteral("VaultScreen(%1, %2)")
                                    .arg(text(*args.get<bool>(QStringLiteral("shouldPromptPasswordSetup"))),
                                         text(*args.get<bool>(QStringLiteral("shouldSuggestBiometry")))));
            return new Route(QStringLiteral("VaultScreen"));
        });
        ScreenFactory::registerScreen(QStringLiteral("CreateMasterPasswordScreen"),
                                      [this](const ScreenArguments& args) -> Route* {
                                          // Notes the title and the character rule in one string:
                                          // the title "New password" without required special
                                          // characters becomes "New password, plain".
                                          newPasswordScreens.append(
                                              *args.get<QString>(QStringLiteral("title")) + QStringLiteral(", ") +
                                              (*args.get<bool>(QStringLiteral("requireSpecialCharacters"))
                                                   ? QStringLiteral("special")
                                                   : QStringLiteral("plain")));
                                          return new Route(QStringLiteral("CreateMasterPasswordScreen"));
                                      });
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        // The bottom route of every test: the expected route lists start with it, and popToFirst
        // comes back to it.
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        // Qt gives a widget the keyboard focus only in an active window, and the tests both send
        // keys and check hasFocus.
        guitest::showActive(*window);
    }
    void TearDown() override {
        // The window goes first and takes the navigator and its screens along; the events still
        // pending then run before the factory entries are removed.
        window.reset();
        testsupport::drainEvents();
        // The factory is reached through static calls, so its entries would outlive the test, and
        // two of them hold a pointer to this fixture.
        for (const char* name : {"CreateVaultScreen", "CreatePersoVaultScreen", "CreateVirginVaultScreen",
                                 "RecoverVaultScreen", "ForgottenPasswordScreen", "VaultScreen",
                                 "CreateMasterPasswordScreen"})
            ScreenFactory::unregisterScreen(QString::fromLatin1(name));
        // The clipboard belongs to the whole application, so a pasted link would otherwise still
        // be there for the next test.
        QGuiApplication::clipboard()->clear();
    }

    // Pushes the screen the factory builds and returns the navigator's top route as the wanted
    // type. The cast gives null if something else is on top, so callers assert the result before
    // using it.
    template <class Screen>
    Screen* open(ScreenName name, const ScreenArguments& arguments = {}) {
        navigator->push(ScreenFactory::create(name, arguments));
        testsupport::drainEvents();
        return qobject_cast<Screen*>(navigator->top());
    }
    // A paste with the keyboard into the code field.
    static void paste(PhysicalDataTransferCodeInput* input, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        input->field()->lineEdit()->setFocus();
        // Goes through the field's own paste handling, where a link can be recognised; setCode
        // would not exercise the key press.
        QTest::keyClick(input->field()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        testsupport::drainEvents();
    }
    // Adds to what the field already holds instead of replacing it: typing "AB12CD34EF56" and
    // later "GH78IJ90KL12" ends in one full code.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClicks(field, text);
        testsupport::drainEvents();
    }

    // Must stay above the registration, which is initialised from it: members are built in the
    // order of declaration.
    std::shared_ptr<RecordingVaultCreationStories> stories = std::make_shared<RecordingVaultCreationStories>();
    ScopedStoryInterface<VaultCreationStories> registration{stories};
    ScopedControlFakes controls;
    std::unique_ptr<QWidget> window;
    // Not owned here: the window deletes it as its child, so it dangles once TearDown has reset
    // the window.
    Navigator* navigator = nullptr;
    // Gets one entry per VaultScreen built, in order; a test that loops over cases has to clear it
    // itself.
    QStringList vaultScreens;
    QStringList newPasswordScreens;
};

TEST_F(RecoveryScreensTest, APastedLinkPutsItsCodeAndOtherPastesAreFormattedAsTyped) {
    auto* screen = open<RecoverVaultScreen>(ScreenNames::RecoverVaultScreen);
    ASSERT_NE(screen, nullptr);
    struct Case {
        const char* name;
        QString pasted;
        QString field;
    };
    // The mask keeps letters and digits in their case, groups them by eight and stops at 24. The
    // password-backup link thus loses "://" and its dashes, and gives "tessaryn", "password" and
    // "backuppr", the last made of "backup" and the start of "protocol". Only the data-backup link
    // has its code taken out.
    const std::vector<Case> cases = {
        {"data-backup link, with blanks around",
         QStringLiteral("  tessaryn://backup-protocol?code=AB12CD34-EF56GH78-IJ90KL12\n"), kCode},
        // Another link kind is no data-backup link: its letters go through the mask as typed.
        {"password-backup link", QStringLiteral("tessaryn://password-backup-protocol?code=AB12CD34"),
         QStringLiteral("tessaryn-password-backuppr")},
        {"bare code without dashes", QStringLiteral("ab12cd34ef56gh78ij90kl12"),
         QStringLiteral("ab12cd34-ef56gh78-ij90kl12")},
        {"unparsable text", QStringLiteral("%% AB 12 !"), QStringLiteral("AB12")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one screen, and a paste into a filled field would mix with the previous
        // code.
        screen->codeInput()->setCode(QString());
        paste(screen->codeInput(), c.pasted);
        EXPECT_EQ(screen->codeInput()->code(), c.field);
        // A selection left behind would be replaced by the next key typed.
        EXPECT_FALSE(screen->codeInput()->field()->lineEdit()->hasSelectedText());
    }

    // The forgotten-password screen takes password-backup links only.
    auto* forgotten = open<ForgottenPasswordScreen>(ScreenNames::ForgottenPasswordScreen,
                                                    ScreenArguments().set(QStringLiteral("vaultIndex"), int64_t{4}));
    ASSERT_NE(forgotten, nullptr);
    paste(forgotten->codeInput(), QStringLiteral("tessaryn://password-backup-protocol?code=") + kCode);
    EXPECT_EQ(forgotten->codeInput()->code(), kCode);
    // A paste only fills the field; the story waits for the user to confirm.
    EXPECT_TRUE(stories->forgottenCodes.isEmpty());
}

TEST_F(RecoveryScreensTest, FinishChecksTheNameAndTheCodeBeforeTheStory) {
    // Makes "Home" a name already in use, which the second attempt below runs into.
    stories->personalNames = {QStringLiteral("Home")};
    auto* screen = open<RecoverVaultScreen>(ScreenNames::RecoverVaultScreen);
    ASSERT_NE(screen, nullptr);
    // With both fields empty, a single click has to mark both, not just the first.
    QTest::mouseClick(screen->scaffold()->continueButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(screen->nameField()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));
    EXPECT_EQ(screen->codeInput()->field()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));

    // Enter in the name moves to the code; Enter in the code is "Finish".
    type(screen->nameField()->lineEdit(), QStringLiteral("Home"));
    QTest::keyClick(screen->nameField()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_TRUE(screen->codeInput()->field()->lineEdit()->hasFocus());
    // Twelve characters, one group of eight and half of another, are enough to pass the required
    // check but not the format check.
    type(screen->codeInput()->field()->lineEdit(), QStringLiteral("AB12CD34EF56"));
    QTest::keyClick(screen->codeInput()->field()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(screen->codeInput()->field()->errorText(), std::optional<QString>(QStringLiteral("Wrong format")));
    EXPECT_EQ(screen->nameField()->errorText(), std::optional<QString>(QStringLiteral("Name \"Home\" is already used.")));
    // Two attempts have been made by now, and neither may have reached the story.
    EXPECT_TRUE(stories->recoveries.isEmpty());

    // Continues after the twelve characters already there; the mask adds the dashes, which makes
    // the whole of kCode.
    type(screen->codeInput()->field()->lineEdit(), QStringLiteral("GH78IJ90KL12"));
    // Cleared first because typing adds to the text, and "Home" would remain part of the name.
    screen->nameField()->lineEdit()->clear();
    type(screen->nameField()->lineEdit(), QStringLiteral("Vacances"));
    QTest::keyClick(screen->codeInput()->field()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(stories->recoveries, QStringList{kCode + QStringLiteral(" as Vacances")});
}

TEST_F(RecoveryScreensTest, EachRecoveryOutcomeEndsWhereItShould) {
    using Callbacks = RecordingVaultCreationStories::RecoveryCallbacks;
    struct Case {
        const char* name;
        // Takes the callbacks by value, so the coroutine keeps its own copy while it is suspended
        // on the password.
        std::function<QCoro::Task<>(const QString&, Callbacks)> outcome;
        bool answerDialog;  // a dialog is shown: closed (false) or given the right password (true)
        QStringList toasts;
        QStringList routes;
    };
    const QStringList formStays{QStringLiteral("VaultListScreen"), QStringLiteral("RecoverVaultScreen")};
    // The story as written: the password asked with its check, then finished, then restored.
    const auto restoring = [](const QString& name, Callbacks c) -> QCoro::Task<> {
        // Hands the dialog its check as a coroutine: "right" is accepted, and another password
        // counts as failed.
        QCoro::Task<std::optional<QString>> asking = c.askPassword([](QString password) -> QCoro::Task<CheckPasswordResult> {
            if (password == QStringLiteral("right")) co_return CheckPasswordSuccess{};
            co_return CheckPasswordFailed{};
        });
        // Suspends until the dialog is answered; closing it gives an empty optional.
        const std::optional<QString> password = co_await std::move(asking);
        // Called with or without a password, so closing the dialog also leaves the form and only
        // the vault list remains. The toast and VaultScreen come from onRestored, which needs a
        // password.
        c.onLeave();
        if (password) c.onRestored(name);
    };
    const std::vector<Case> cases = {
        {"dialog closed", restoring, false, {}, {QStringLiteral("VaultListScreen")}},
        {"restored", restoring, true, {QStringLiteral("success: Vault Vacances created")},
         {QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}},
        {"name used",
         [](const QString& name, Callbacks c) -> QCoro::Task<> {
             // Like the two failures below, this reports without calling onLeave, so the form
             // stays open with its content.
             c.onNameAlreadyUsed(name);
             co_return;
         },
         false, {QStringLiteral("error: Name \"Vacances\" is already used.")}, formStays},
        {"own failure",
         [](const QString&, Callbacks c) -> QCoro::Task<> {
             // An exception with a message of its own shows that message, while onUnexpectedError
             // carries nothing and gives the general one.
             c.onError(std::make_exception_ptr(ProServerNotFoundException()));
             co_return;
         },
         false, {QStringLiteral("error: Tessaryn PRO route not found.")}, formStays},
        {"other failure",
         [](const QString&, Callbacks c) -> QCoro::Task<> {
             c.onUnexpectedError();
             co_return;
         },
         false, {QStringLiteral("error: An error occurred.")}, formStays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.toasts->shown.clear();
        vaultScreens.clear();
        stories->recoveryOutcome = c.outcome;
        // The previous case may have left its form or a VaultScreen above the list, and the route
        // names are compared in full.
        navigator->popToFirst();
        testsupport::drainEvents();
        auto* screen = open<RecoverVaultScreen>(ScreenNames::RecoverVaultScreen);
        ASSERT_NE(screen, nullptr);
        type(screen->nameField()->lineEdit(), QStringLiteral("Vacances"));
        screen->codeInput()->setCode(kCode);
        QTest::mouseClick(screen->scaffold()->continueButton(), Qt::LeftButton);
        testsupport::drainEvents();
        // Only the two cases that use the restoring script show a dialog; the others have already
        // finished and skip this block.
        if (PasswordDialog* dialog = PasswordDialog::shown()) {
            QStringList texts;
            for (const QLabel* label : dialog->findChildren<QLabel*>()) texts.append(label->text());
            EXPECT_TRUE(texts.contains(QStringLiteral("Type your master password to continue")));
            if (c.answerDialog) {
                type(dialog->passwordField()->lineEdit(), QStringLiteral("right"));
                QTest::keyClick(dialog->passwordField()->lineEdit(), Qt::Key_Return);
            } else {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
            // The story resumes once the dialog is answered, so its disappearance is awaited and
            // the remaining events are drained before toasts and routes are read.
            testsupport::spinUntil([] { return PasswordDialog::shown() == nullptr; });
            testsupport::drainEvents();
        }
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        EXPECT_EQ(navigator->routeNames(), c.routes);
        // The form is read only in the cases where it stays; in the others its route has left the
        // navigator and the pointer must not be used.
        if (c.routes == formStays) {
            EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Vacances"));
            EXPECT_EQ(screen->codeInput()->code(), kCode);
        }
        if (c.routes.contains(QStringLiteral("VaultScreen"))) {
            EXPECT_EQ(vaultScreens, QStringList{QStringLiteral("VaultScreen(false, true)")});
        }
    }
}

TEST_F(RecoveryScreensTest, TheForgottenPasswordComesFromTheNewPasswordScreen) {
    using Callbacks = RecordingVaultCreationStories::ForgottenCallbacks;
    // The story as written: the new password asked, then changed and unlocked, or nothing.
    stories->forgottenOutcome = [](Callbacks c) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> asking = c.askNewPassword();
        const std::optional<QString> password = co_await std::move(asking);
        // Returns without calling back, so the screen gets no signal to leave and shows no toast.
        if (!password) co_return;
        c.onPasswordUpdated();
        c.onOpenVault();
    };
    auto* screen = open<ForgottenPasswordScreen>(ScreenNames::ForgottenPasswordScreen,
                                                 ScreenArguments().set(QStringLiteral("vaultIndex"), int64_t{4}));
    ASSERT_NE(screen, nullptr);
    type(screen->codeInput()->field()->lineEdit(), QStringLiteral("AB12CD34EF56GH78IJ90KL12"));
    EXPECT_EQ(screen->codeInput()->code(), kCode);

    // Left without a password: nothing changes and the screen stays as typed.
    QTest::keyClick(screen->codeInput()->field()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    // The "4" is the vaultIndex given when the screen was opened, passed on to the story with the
    // code.
    EXPECT_EQ(stories->forgottenCodes, QStringList{kCode + QStringLiteral(" for 4")});
    EXPECT_EQ(newPasswordScreens, QStringList{QStringLiteral("New password, plain")});
    ASSERT_EQ(navigator->top()->routeName(), QStringLiteral("CreateMasterPasswordScreen"));
    // Popped without a result, which the waiting story receives as an empty optional.
    navigator->popRoute(navigator->top());
    testsupport::drainEvents();
    EXPECT_EQ(navigator->routeNames(),
              (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("ForgottenPasswordScreen")}));
    EXPECT_TRUE(controls.toasts->shown.isEmpty());
    EXPECT_EQ(screen->codeInput()->code(), kCode);

    // Chosen: "Password updated", then the unlocked vault above the vault list.
    QTest::mouseClick(screen->validateButton(), Qt::LeftButton);
    testsupport::drainEvents();
    ASSERT_EQ(navigator->top()->routeName(), QStringLiteral("CreateMasterPasswordScreen"));
    // The route result is what askNewPassword returns to the story, which then goes on to its two
    // callbacks.
    navigator->popRoute(navigator->top(), RouteResult(QStringLiteral("new-Password-1")));
    testsupport::drainEvents();
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("success: Password updated")});
    // Both the new-password screen and the forgotten-password screen are gone, so going back from
    // the vault leads to the list.
    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}));
    EXPECT_EQ(vaultScreens, QStringList{QStringLiteral("VaultScreen(false, true)")});
}

TEST_F(RecoveryScreensTest, AForgottenPasswordFailureShowsItsToastAndKeepsTheScreen) {
    using Callbacks = RecordingVaultCreationStories::ForgottenCallbacks;
    const std::vector<std::pair<std::function<void(const Callbacks&)>, QString>> cases = {
        {[](const Callbacks& c) { c.onError(std::make_exception_ptr(ProServerNotFoundException())); },
         QStringLiteral("error: Tessaryn PRO route not found.")},
        {[](const Callbacks& c) { c.onUnexpectedError(); }, QStringLiteral("error: An error occurred.")},
    };
    auto* screen = open<ForgottenPasswordScreen>(ScreenNames::ForgottenPasswordScreen,
                                                 ScreenArguments().set(QStringLiteral("vaultIndex"), int64_t{4}));
    ASSERT_NE(screen, nullptr);
    // Set once for both cases: the screen must keep the code after the first failure for the
    // second click to reach the story.
    screen->codeInput()->setCode(kCode);
    for (const auto& [outcome, toast] : cases) {
        SCOPED_TRACE(toast.toStdString());
        controls.toasts->shown.clear();
        // Copies the function into the stored lambda, so that it does not refer to the loop's
        // binding.
        stories->forgottenOutcome = [outcome = outcome](Callbacks c) -> QCoro::Task<> {
            outcome(c);
            // Makes the lambda a coroutine; without it nothing would create the task it has to
            // return.
            co_return;
        };
        QTest::mouseClick(screen->validateButton(), Qt::LeftButton);
        testsupport::drainEvents();
        EXPECT_EQ(controls.toasts->shown, QStringList{toast});
        EXPECT_EQ(navigator->routeNames(),
                  (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("ForgottenPasswordScreen")}));
        EXPECT_EQ(screen->codeInput()->code(), kCode);
    }
}

}  // namespace recovery_screens_test
