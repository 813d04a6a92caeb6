// The pairing screen over the recording device stories, the real password
// dialog and a stand-in vault screen: the code field's pastes and checks, the
// name check before the story, and where each pairing outcome leads.

#include "gui/pages/devices/VaultPairingScreen.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"
#include "gui/pages/devices/DeviceScreens.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"
#include "support/QtPrinters.h"
#include "gui/pages/devices/DeviceTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

namespace vault_pairing_test {

using namespace devicetest;

// Three parts of eight characters joined by dashes. This is also the form in which the code field
// hands its text back, so the tests can compare code() with this constant directly after a paste,
// a link or setCode().
const QString kCode = QStringLiteral("ABCD1234-EFGH5678-IJKL9012");

// Opens the pairing screen on the navigator, drives it through real key and mouse events, then
// reads what the recording stories, the toasts and the route names have kept. The vault screen is
// replaced by a bare route that notes its arguments, so a successful pairing can be followed to
// its end without building a vault.
class VaultPairingScreenTest : public DeviceScreenTest {
public:
    void SetUp() override {
        DeviceScreenTest::SetUp();
        registerDeviceScreens();
        // Both flags are dereferenced without a check, so a caller that opens VaultScreen has to
        // set the two of them. A call with false and true is kept as "VaultScreen(false, true)".
        // The lambda captures the fixture, which is why TearDown has to remove it from the static
        // registry.
        ScreenFactory::registerScreen(QStringLiteral("VaultScreen"), [this](const ScreenArguments& args) -> Route* {
            const auto text = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
            vaultScreens.append(QStringLiteral("VaultScreen(%1, %2)")
                                    .arg(text(*args.get<bool>(QStringLiteral("shouldPromptPasswordSetup"))),
                                         text(*args.get<bool>(QStringLiteral("shouldSuggestBiometry")))));
            // The bare route carries the name that routeNames() is compared with once the pairing
            // has succeeded.
            return new Route(QStringLiteral("VaultScreen"));
        });
    }
    // What SetUp and the tests leave in static places is undone here, since it would outlive the
    // fixture and reach the next test.
    void TearDown() override {
        DeviceScreenTest::TearDown();
        // The VaultScreen factory holds a pointer to this fixture. Left registered, it would write
        // into a destroyed vaultScreens list the next time something creates that screen.
        for (const char* name : {"PersoDeviceListView", "ProDeviceListView", "ConnectNewDeviceScreen",
                                 "VaultPairingScreen", "VaultScreen"})
            ScreenFactory::unregisterScreen(QString::fromLatin1(name));
        // goToPairing() returns a reference to a static hook, so the assignment empties the hook
        // itself and not a copy.
        PersoPairingStories::goToPairing() = nullptr;
        // The clipboard belongs to the whole application, and paste() leaves its last text there.
        QGuiApplication::clipboard()->clear();
    }
    // Pushes the screen through the factory, as the program would by name, and lets pending events
    // run before looking at the top route. The result is null when another type of route is on
    // top, so callers assert it before use. Without arguments the screen opens with no code given.
    VaultPairingScreen* open(const ScreenArguments& arguments = {}) {
        navigator->push(ScreenFactory::create(ScreenNames::VaultPairingScreen, arguments));
        testsupport::drainEvents();
        return qobject_cast<VaultPairingScreen*>(navigator->top());
    }
    // Goes through the clipboard and Ctrl+V, not through setCode(), so that the field's own
    // handling of pasted text is what gets tested. The focus is set first because the screen opens
    // with the name field focused.
    static void paste(PhysicalDataTransferCodeInput* input, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        input->field()->lineEdit()->setFocus();
        QTest::keyClick(input->field()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        testsupport::drainEvents();
    }
    // Sends one key event per character, so the text is added to what the field already holds. A
    // test that wants another value has to clear the field first.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClicks(field, text);
        testsupport::drainEvents();
    }
    // The events are drained after the click, so a toast, a dialog or a new route caused by it is
    // in place when the caller looks.
    static void continuePressed(VaultPairingScreen* screen) {
        QTest::mouseClick(screen->scaffold()->continueButton(), Qt::LeftButton);
        testsupport::drainEvents();
    }

    // One entry for each vault screen created, in order, with its two flags as text.
    QStringList vaultScreens;
};

// Each text is pasted into an emptied field. A pairing link is reduced to its code, while other
// text passes through the mask, which drops punctuation and groups the characters by eight.
TEST_F(VaultPairingScreenTest, APastedPairingLinkPutsItsCodeAndOtherPastesAreFormattedAsTyped) {
    VaultPairingScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->nameField()->lineEdit()->hasFocus());
    struct Case {
        const char* name;
        QString pasted;
        QString field;
    };
    // The mask stops after 24 characters. The backup link shows it: without punctuation its
    // letters run "tessarynbackupprotocolcode...", which is cut into "tessaryn", "backuppr" and
    // "otocolco", and the rest is lost. The bare code shows that the dashes are added and that
    // lower case is kept.
    const std::vector<Case> cases = {
        {"pairing link", QStringLiteral("tessaryn://device-protocol?code=") + kCode, kCode},
        {"pairing link with blanks", QStringLiteral(" tessaryn://device-protocol?code=") + kCode + u'\n', kCode},
        // Other links of the system are no pairing code: their letters go through the mask as typed.
        {"backup link", QStringLiteral("tessaryn://backup-protocol?code=") + kCode,
         QStringLiteral("tessaryn-backuppr-otocolco")},
        {"contact link", QStringLiteral("tessaryn://contact-protocol?name=Bob"),
         QStringLiteral("tessaryn-contactp-rotocoln")},
        {"bare code", QStringLiteral("abcd1234efgh5678ijkl9012"), QStringLiteral("abcd1234-efgh5678-ijkl9012")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before each paste, so that the result comes from this text alone and not from
        // the previous case.
        screen->codeInput()->setCode(QString());
        paste(screen->codeInput(), c.pasted);
        EXPECT_EQ(screen->codeInput()->code(), c.field);
    }
    // Pasting fills the field and nothing more: even a complete code does not start the pairing.
    EXPECT_TRUE(stories->checkCodeCalls.empty());
}

// Submits the form with missing, taken and malformed values, by the button and by Enter in the
// code field, and expects the story to stay uncalled until both fields are good.
TEST_F(VaultPairingScreenTest, BothFieldsAreCheckedBeforeTheStoryRuns) {
    // Makes "Home" a name already in use, before the screen is opened.
    creation->personalNames = {QStringLiteral("Home")};
    VaultPairingScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    continuePressed(screen);
    EXPECT_EQ(screen->nameField()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));
    EXPECT_EQ(screen->codeInput()->field()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));

    // The taken name is reported while it is typed, without a submit in between.
    type(screen->nameField()->lineEdit(), QStringLiteral("Home"));
    EXPECT_EQ(screen->nameField()->errorText(), std::optional<QString>(QStringLiteral("Name \"Home\" is already used.")));
    struct Case {
        const char* name;
        QString code;
    };
    // Both codes are well formed up to the point where they stop: the first ends with "IJKL901",
    // one character short, and the second lacks its last part altogether.
    const std::vector<Case> wrong = {{"third part of 7", QStringLiteral("ABCD1234-EFGH5678-IJKL901")},
                                     {"two parts", QStringLiteral("ABCD1234-EFGH5678")}};
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.name);
        screen->codeInput()->setCode(c.code);
        // Enter in the code field submits the form just as the continue button does.
        QTest::keyClick(screen->codeInput()->field()->lineEdit(), Qt::Key_Return);
        testsupport::drainEvents();
        EXPECT_EQ(screen->codeInput()->field()->errorText(), std::optional<QString>(QStringLiteral("Wrong format")));
    }
    // A good code with a taken name: still refused by the form.
    screen->codeInput()->setCode(kCode);
    QTest::keyClick(screen->codeInput()->field()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    // Covers every submit so far: the empty form, the two malformed codes and the good code with
    // the taken name.
    EXPECT_TRUE(stories->checkCodeCalls.empty());

    // Needed because type() adds to the text: without it the field would hold "HomeTravail", which
    // would also be accepted and would hide the mistake until the name is compared.
    screen->nameField()->lineEdit()->clear();
    type(screen->nameField()->lineEdit(), QStringLiteral("Travail"));
    QTest::keyClick(screen->codeInput()->field()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    // One call exactly, asserted before the first element is read. The code reaches the story with
    // its dashes.
    ASSERT_EQ(stories->checkCodeCalls.size(), 1u);
    EXPECT_EQ(stories->checkCodeCalls[0].code, kCode);
    EXPECT_EQ(stories->checkCodeCalls[0].name, QStringLiteral("Travail"));
}

// The code can arrive in two ways, as a screen argument or inside a pairing link handled by the
// story, and both must end with the same text in the field.
TEST_F(VaultPairingScreenTest, TheLinksCodeFillsTheFieldAndThePairingLinkOpensTheScreen) {
    VaultPairingScreen* screen = open(ScreenArguments().set(QStringLiteral("code"), kCode));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->codeInput()->code(), kCode);
    EXPECT_EQ(screen->nameField()->text(), QString());

    // Returns to the first route, so that a pairing screen found on top afterwards can only have
    // been opened by the link.
    navigator->popToFirst();
    testsupport::drainEvents();
    // The link is built and read back by the program's own functions, so the test holds whatever
    // the link's exact form is.
    PersoPairingStories::handlePersoDevicePairingLink(QUrl(stories->buildPairingLink(kCode)));
    testsupport::drainEvents();
    auto* linked = qobject_cast<VaultPairingScreen*>(navigator->top());
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->codeInput()->code(), kCode);
}

// Each case lets the recording story play one outcome through the callbacks it was given, then
// compares the toasts, the routes and what is left in the form.
TEST_F(VaultPairingScreenTest, EachPairingOutcomeEndsWhereItShould) {
    using Call = RecordingDeviceScreenStories::CheckCodeCall;
    struct Case {
        const char* name;
        // Played by the recording story when the form is submitted, with the code, the name and
        // the callbacks that the screen handed over.
        std::function<QCoro::Task<>(Call&)> outcome;
        std::optional<bool> dialogAnswered;  // a password dialog: given the right password (true) or closed
        QStringList toasts;
        QStringList routes;
    };
    // Used both as the expected routes and as the mark of a case where the form is kept: the end
    // of the loop compares c.routes with it to choose its checks.
    const QStringList formStays{QStringLiteral("VaultListScreen"), QStringLiteral("VaultPairingScreen")};
    // The story as written when the vault needs its password: asked with its check, then paired.
    const auto withPassword = [](Call& c) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> asking = c.askPassword([](QString password) -> QCoro::Task<CheckPasswordResult> {
            if (password == QStringLiteral("right")) co_return CheckPasswordSuccess{};
            co_return CheckPasswordFailed{};
        });
        const std::optional<QString> password = co_await std::move(asking);
        // A closed dialog gives no password. The story ends here without calling a callback, which
        // is why that case expects no toast at all.
        if (!password) co_return;
        PersoVaultPublicDescription description;
        description.index = 3;
        description.name = c.name;
        c.onSuccess(description);
    };
    // Turns a plain action into the coroutine that a case needs. The action stays in the closure
    // and is run before any suspension, so the closure only has to live for the length of the
    // call.
    const auto now = [](std::function<void(Call&)> act) {
        return [act](Call& c) -> QCoro::Task<> {
            act(c);
            co_return;
        };
    };
    const std::vector<Case> cases = {
        {"paired", withPassword, true, {QStringLiteral("success: Vault Travail & Co created")},
         {QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}},
        {"dialog closed", withPassword, false, {}, formStays},
        {"invalid code", now([](Call& c) { c.onInvalidCode(); }), std::nullopt, {QStringLiteral("error: Invalid code")},
         formStays},
        {"name taken", now([](Call& c) { c.onNameTaken(c.name); }), std::nullopt,
         {QStringLiteral("error: Name \"Travail & Co\" is already used.")}, formStays},
        {"own failure", now([](Call& c) { c.onException(std::make_exception_ptr(ProServerNotFoundException())); }),
         std::nullopt, {QStringLiteral("error: Tessaryn PRO route not found.")}, formStays},
        {"other failure", now([](Call& c) { c.onError(); }), std::nullopt,
         {QStringLiteral("error: An error occurred.")}, formStays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the recorded toasts and vault screens are emptied, or
        // the exact comparisons below would see those of earlier cases.
        controls.toasts->shown.clear();
        vaultScreens.clear();
        stories->checkCodeOutcome = c.outcome;
        // Drops the form or vault screen left by the previous case before a new form is opened.
        navigator->popToFirst();
        testsupport::drainEvents();
        VaultPairingScreen* screen = open();
        ASSERT_NE(screen, nullptr);
        type(screen->nameField()->lineEdit(), QStringLiteral("Travail & Co"));
        screen->codeInput()->setCode(kCode);
        continuePressed(screen);
        // Without a value no dialog is expected, and the outcome has already run by the time the
        // click's events are drained.
        if (c.dialogAnswered) {
            auto* dialog = qobject_cast<PasswordDialog*>(navigator->top());
            ASSERT_NE(dialog, nullptr);
            QStringList texts;
            // The wanted text may be in any label of the dialog, so all are gathered, and printed
            // together when it is missing.
            for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
            EXPECT_TRUE(texts.contains(QStringLiteral("Type vault password"))) << texts.join(u'|').toStdString();
            // "right" is the one password the check above accepts. Escape leaves the dialog
            // without an answer.
            if (*c.dialogAnswered) {
                type(dialog->passwordField()->lineEdit(), QStringLiteral("right"));
                QTest::keyClick(dialog->passwordField()->lineEdit(), Qt::Key_Return);
            } else {
                QTest::keyClick(dialog->passwordField()->lineEdit(), Qt::Key_Escape);
            }
            testsupport::drainEvents();
        }
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        EXPECT_EQ(navigator->routeNames(), c.routes);
        // After a refusal or a closed dialog the form is still there with the name and code typed,
        // so the user can correct it and try again.
        if (c.routes == formStays) {
            auto* kept = qobject_cast<VaultPairingScreen*>(navigator->top());
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->nameField()->text(), QStringLiteral("Travail & Co"));
            EXPECT_EQ(kept->codeInput()->code(), kCode);
        } else {
            // A new pairing opens its vault without the password setup prompt and with the
            // biometry suggestion, and opens it once.
            EXPECT_EQ(vaultScreens, QStringList{QStringLiteral("VaultScreen(false, true)")});
        }
    }
}

}  // namespace vault_pairing_test
