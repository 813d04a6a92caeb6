// A new user's first hour, end to end in one process: the application root
// as the program builds it (its start steps, the real stories and engines),
// an empty data home, the personal server a fake on 127.0.0.1. Everything the
// user does goes through clicks and keys on the window; the test waits for
// conditions, never for time. The one-time code reads an injected clock.
//
//  1. an empty vault list; a personal vault created through the creation
//     screens; the "Password locking" question, a master password defined;
//  2. a second device of the same server vault, paired through the fake as
//     vault 2 of this process;
//  3. an account whose password comes from the generator sheet, an account
//     with a one-time-password key typed in the key screen; the code shown;
//  4. locked with the button, unlocked through the row and the password dialog;
//  5. a search, and the password copied from its card;
//  6. the first account's login edited through its row menu;
//  7. the account with the key refused deletion, the other one deleted;
//  8. the second device synchronises and holds what the first one holds.

#include "app/AppInitializer.h"
#include "app/MainWindow.h"
#include "app/StartSteps.h"
#include "ProgramStartSupport.h"

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"
#include "business_logic/platform_and_web_services/platform/SystemClipboard.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/services/totp/TotpStories.h"
#include "business_logic/stories/browser_extension/BrowserExtensionBridge.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PairingMethods.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/pages/credential_tiles/InternetAccountTileContent.h"
#include "gui/pages/credential_tiles/TotpCard.h"
#include "gui/pages/internet_account/InternetAccountForm.h"
#include "gui/pages/internet_account/InternetAccountScreens.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault/screens/CreateMasterPasswordScreen.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/pages/vault_creation/VaultCreationScreens.h"
#include "gui/pages/vault_list/VaultListScreen.h"
#include "gui/pages/vault_list/VaultListView.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/SpeedDial.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/credential/CredentialMenus.h"
#include "gui/widgets/credential/CredentialList.h"
#include "gui/widgets/credential/CredentialsView.h"
#include "gui/widgets/credential/PasswordGenerator.h"
#include "support/AsyncTestSupport.h"
#include "support/FakeEmergencyMessageFetcher.h"
#include "support/FakePersoTransfers.h"
#include "support/FakePersonalServer.h"
#include "support/LoopbackHttpSettings.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"
#include "support/TestArgon2Costs.h"
#include "tessaryn_core_linux/LinuxPlatformTestDirectory.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>

namespace new_user_first_hour_test {

using testsupport::FakePersonalServer;
using testsupport::FakePersoTransfers;

// The titles, logins and passwords the steps type and later compare. Rows and accounts are looked
// up by title, so the two titles must differ, and the search text of step 5 must match only one of
// them.
const QString kVaultName = QStringLiteral("Perso");
const QString kMasterPassword = QStringLiteral("Quiet-Harbour-Lantern-42!");
const QString kMailTitle = QStringLiteral("Mailbox Provider");
const QString kMailLogin = QStringLiteral("alice@mail.example");
const QString kEditedLogin = QStringLiteral("alice.martin@mail.example");
const QString kBankTitle = QStringLiteral("Bank");
const QString kBankLogin = QStringLiteral("alice-bank");
// Typed in groups of four, as printed by the bank.
const QString kTotpKeyTyped = QStringLiteral("JBSW Y3DP EHPK 3PXP");
// The typed key without its spaces: the form and both devices are expected to hold it in this
// shape.
const QString kTotpSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
// 2026-12-16 09:00:10 UTC: the one-time code's injected time.
const int64_t kTotpNowMs = 1797411610000;

// Records the text of every toast the window shows.
class ToastRecorder : public QObject {
public:
    // A filter on the application object sees the events of every object in its thread, so toasts
    // are caught whichever window or layout they appear in.
    ToastRecorder() { qApp->installEventFilter(this); }
    ~ToastRecorder() override { qApp->removeEventFilter(this); }
    // Grows until a step clears it. A toast that has already vanished still counts, so
    // waitForToast can't miss a short one, but an old entry of the same text would satisfy it too
    // early.
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* toast = qobject_cast<TessarynToastWidget*>(watched)) texts.append(toast->text());
        }
        // False lets the event go on to its receiver; the recorder only watches.
        return false;
    }
};

// Never ticks: the one-time code stays the one of the injected time.
class StillTotpTicker final : public TotpTicker {
public:
    // The callback is dropped, so nothing asks the card to renew its code while the test compares
    // it.
    void start(std::function<void()>) override {}
    void stop() override {}
};

// Drives the program through its widgets and checks the result in three places: the screen, the
// first device's engine and the fake server. The steps are methods that run in a fixed order and
// hand results on through secondDevice, generatedPassword and deletedId. Much of what they touch
// is shared by the process (current vault, clock of the code card, device names, services), so
// SetUp replaces it and TearDown puts it back.
class NewUserFirstHourTest : public linuxplatformtest::LinuxPlatformTestDirectory {
protected:
    void SetUp() override {
        LinuxPlatformTestDirectory::SetUp();
        vaultlisttest::resetVaultListValues();
        // Master passwords derived at the lowest costs for this run (production afterwards).
        testsupport::useLowestArgon2Costs();
        // The first device is created under the name laptop-a; pairTheSecondDevice changes the
        // source for as long as the second one is being created.
        setDeviceNamesSource([] { return DeviceNames{QStringLiteral("Debian GNU/Linux 12"), QStringLiteral("laptop-a")}; });
        testsupport::setUpLoopbackTransport(fake.origin(), std::chrono::seconds(10));
        // timing() gives access to one value shared by the cards, so the present one is kept for
        // TearDown before the injected clock and ticker replace it.
        m_savedTotpTiming = TotpCard::timing();
        TotpCard::timing() = {[] { return DateTimeValue::fromMilliseconds(kTotpNowMs, true); },
                              [] { return std::make_unique<StillTotpTicker>(); }};
    }

    void TearDown() override {
        // The window goes first, while the services and values its widgets use are still there;
        // the events it leaves behind are then run before anything else is taken down.
        m_window.reset();
        testsupport::drainEvents();
        TotpCard::timing() = m_savedTotpTiming;
        AppLocalizations::install(AppLanguage::english);
        ProSynchroHooks::reset();
        unregisterBrowserExtensionBridge();
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        ProxiedRequest::tearDownProxy();
        setDeviceNamesSource({});
        vaultlisttest::resetVaultListValues();
        currentVault().setValue(std::nullopt);
        // Both the level and the environment variable are put back, or later tests in this
        // process, and programs started from it, would keep the low costs.
        TessarynCryptographyV2::setArgon2CostLevelForTests(Argon2CostLevel::production);
        qunsetenv(testsupport::kLowestArgon2CostsVariable);
        LinuxPlatformTestDirectory::TearDown();
    }

    // ---- the program ----------------------------------------------------

    // The program's start, its personal-server client aimed at the fake.
    void startTheProgram() {
        BusinessLogicSteps logic = programtest::programBusinessLogic();
        // The production step is copied into the capture before the assignment replaces it; a
        // closure that read logic.registerServices when called would call itself without end. The
        // client for the fake is registered after the production services so that it is the one
        // that stays in force.
        logic.registerServices = [registerServices = logic.registerServices, origin = fake.origin()] {
            registerServices();
            ServiceRegistry::instance().registerService<TessarynApi>(
                std::make_shared<TessarynApi>(cachedAppVersion(), origin));
        };
        ApplicationRunnerSteps steps = ApplicationRunnerSteps::production(nullptr, std::move(logic));
        // The steps find labels, menu entries and toasts by their English text, so the language
        // must not depend on the machine.
        steps.locale = QLocale(QStringLiteral("en_GB"));
        m_window = std::make_unique<MainWindow>();
        m_window->resize(960, 720);
        // The window is passed by reference and used after this call returns, so the fixture owns
        // it until TearDown.
        testsupport::runTask(AppInitializer::runApplication(*m_window, std::move(steps)));
        m_window->activateWindow();
        // A widget gets the keyboard focus from setFocus() only in the active window, and the
        // typing helpers rely on that.
        QApplication::setActiveWindow(m_window.get());
        testsupport::drainEvents();
    }

    // Null until the program has made an App the window's central widget. The helpers below
    // dereference it without a check, so the test asserts it once right after the start.
    App* app() const { return m_window ? qobject_cast<App*>(m_window->centralWidget()) : nullptr; }
    Navigator& navigator() const { return app()->navigator(); }
    Route* top() const { return navigator().top(); }
    template <class T>
    T* topAs() const {
        // Null when another kind of screen is on top, which lets the same call serve as a
        // condition to wait for and as a way to get at the screen.
        return qobject_cast<T*>(top());
    }

    // What the screen shows, for the failure messages.
    std::string screens() const {
        QString text = QStringLiteral("screens [") + navigator().routeNames().join(QStringLiteral(", ")) +
                       QStringLiteral("], toasts [") + toasts.texts.join(QStringLiteral(" | ")) + u']';
        return text.toStdString();
    }

    // Runs the event loop until condition holds; a failure names what was awaited.
    [[nodiscard]] bool reach(const std::function<bool()>& condition, const char* what) {
        QElapsedTimer watchdog;
        watchdog.start();
        // The condition is tested before any event runs, so one that already holds returns at
        // once. The limit of 60 seconds only ends a run that is stuck; it is not a delay the steps
        // count on.
        while (!condition()) {
            if (watchdog.elapsed() > 60000) {
                ADD_FAILURE() << "never reached: " << what << "; " << screens();
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            // What the program's event loop does between two events: routes
            // popped meanwhile (deleted later) go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }
    template <class T>
    T* waitForTop(const char* what) {
        // The screen is looked up a second time after the wait. No event runs between the two
        // look-ups, so the second finds the same screen.
        return reach([this] { return topAs<T>() != nullptr; }, what) ? topAs<T>() : nullptr;
    }
    [[nodiscard]] bool waitForToast(const QString& text) {
        // Kept in a local because reach() takes a bare pointer, which must stay valid until the
        // wait is over.
        const std::string what = "the toast \"" + text.toStdString() + '"';
        return reach([&] { return toasts.texts.contains(text); }, what.c_str());
    }

    // The assertions here and in the helpers below leave only the helper: the calling step goes on
    // to its next line. The failure is still recorded as fatal, and the test's loop stops after
    // that step.
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->metaObject()->className() << " is not visible";
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    static void type(FreezeSafeTextFormField* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        // The keys go to the line edit inside the form field as real key events, so the field
        // reacts as it does to a user. The text is added at the cursor, which suits an empty
        // field; retype() is for a filled one.
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), text);
    }
    static void retype(FreezeSafeTextFormField* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        // With everything selected, one Backspace empties the field, so the new text replaces the
        // old instead of following it.
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(field->lineEdit(), text);
    }
    // Chooses the entry of a shown pop-up menu by its text.
    static void chooseInMenu(QMenu* menu, const QString& text) {
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->isVisible());
        for (QAction* action : menu->actions()) {
            // Menu texts may carry an & that marks the shortcut letter: "T&OTP" compares as
            // "TOTP". text() returns a copy, so the action itself keeps its mark.
            if (action->text().remove(u'&') == text) {
                // An entry is not a widget of its own, so the click goes to the menu, at the
                // centre of the area the entry takes in it.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        FAIL() << "no entry " << text.toStdString();
    }

    // ---- the vault ------------------------------------------------------

    std::shared_ptr<PersoVaultEngine> firstDevice() const {
        // The vault made in step 1 has the number 1. The result is null before that step, so the
        // helpers that poll check it first.
        return std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(1));
    }
    // No synchronisation running and nothing waiting to be sent.
    [[nodiscard]] bool waitForSynchronisation(const char* what) {
        return reach(
            [this] {
                const auto engine = firstDevice();
                // Both halves are needed. The queue can be empty while a synchronisation is still
                // at work, and the lock can be free while an event still waits for its turn.
                return engine && engine->rawContent && engine->rawContent->eventQueue.empty() && !syncLock().isLocked();
            },
            what);
    }

    // Null whenever a dialog or another screen lies on top. The look-ups below build on this: they
    // then report no view, no titles and no row, which makes them usable as conditions while
    // screens change.
    VaultScreen* vaultScreen() const { return topAs<VaultScreen>(); }
    CredentialsView* credentialsView() const {
        VaultScreen* screen = vaultScreen();
        return screen ? qobject_cast<CredentialsView*>(screen->content()->viewOf(Tabs::credentials)) : nullptr;
    }
    CredentialListView* list() const {
        CredentialsView* view = credentialsView();
        return view ? view->list() : nullptr;
    }
    // The titles of the credential rows, in order.
    QStringList credentialTitles() const {
        QStringList titles;
        CredentialListView* view = list();
        if (!view) return titles;
        for (int row = 0; row < view->listModel()->rowCount(); ++row) {
            // The list also holds rows that are not credentials; these carry no title to compare
            // and are passed over.
            if (view->listModel()->kindAt(row) == CredentialRowKind::credential)
                titles.append(view->listModel()->rowAt(row).element->name());
        }
        return titles;
    }
    // Reads the engine's state and not the list, so a search in progress does not hide an account.
    // Null while the vault is locked or when no account has that title.
    InternetAccountStatePtr accountNamed(const QString& title) const {
        const auto engine = firstDevice();
        if (!engine || !engine->unlockedState()) return nullptr;
        for (const InternetAccountStatePtr& account : engine->unlockedState()->internetAccounts)
            if (account->name() == title) return account;
        return nullptr;
    }

    // The list's row of the credential of that title (-1: none).
    int rowOf(const QString& title) const {
        CredentialListView* view = list();
        if (!view) return -1;
        for (int row = 0; row < view->listModel()->rowCount(); ++row) {
            if (view->listModel()->kindAt(row) == CredentialRowKind::credential &&
                view->listModel()->rowAt(row).element->name() == title)
                return row;
        }
        return -1;
    }
    CredentialElementStatePtr rowElement(const QString& title) const {
        const int row = rowOf(title);
        return row < 0 ? nullptr : list()->listModel()->rowAt(row).element;
    }

    // Taps the credential row of that title; its card opens over the row.
    CredentialTile* expand(const QString& title) {
        CredentialListView* view = list();
        const int found = rowOf(title);
        if (!view || found < 0) {
            // A function that returns a value can't use the fatal assertions, so the failure is
            // recorded here and the caller's check for null ends the step.
            ADD_FAILURE() << "no row " << title.toStdString() << "; rows [" << credentialTitles().join(u',').toStdString()
                          << "]; " << screens();
            return nullptr;
        }
        // Nothing is scrolled here, so the row has to be in view already; with at most two
        // accounts it is expected to be.
        const QRect rect = view->visualRect(view->listModel()->index(found));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.center().x(), rect.center().y()));
        // Waits for the card of this very title, since the card of another row may still be open
        // just after the click.
        if (!reach([&] { return view->expandedTile() && view->expandedTile()->element()->name() == title; },
                   "the expanded card"))
            return nullptr;
        return view->expandedTile();
    }

    // ---- the steps ------------------------------------------------------

    // Step 1: the vault made through the creation screens, then a master password.
    void createTheVaultAndDefineItsPassword() {
        auto* list = topAs<VaultListScreen>();
        ASSERT_NE(list, nullptr) << screens();
        EXPECT_TRUE(list->listView()->tiles().empty());
        click(list->addVaultButton());

        auto* choice = waitForTop<CreateVaultScreen>("the vault kind choice");
        ASSERT_NE(choice, nullptr);
        // Only the continue button is pressed here and on the next screen, so each preselected
        // choice is asserted first; another default would lead to a different screen and a less
        // telling failure.
        ASSERT_EQ(choice->choice(), CreateVaultChoice::personal);
        click(choice->scaffold()->continueButton());
        auto* perso = waitForTop<CreatePersoVaultScreen>("the personal vault ways");
        ASSERT_NE(perso, nullptr);
        ASSERT_EQ(perso->choice(), PersoVaultCreationChoice::virgin);
        click(perso->scaffold()->continueButton());
        auto* virgin = waitForTop<CreateVirginVaultScreen>("the new vault's name screen");
        ASSERT_NE(virgin, nullptr);
        type(virgin->nameField(), kVaultName);
        click(virgin->termsBox());
        ASSERT_TRUE(virgin->termsBox()->isChecked());
        click(virgin->scaffold()->continueButton());

        ASSERT_TRUE(reach([this] { return qobject_cast<ConfirmationDialog*>(top()) != nullptr; },
                          "the \"Password locking\" question"));
        // Only the two lowest screens are compared, because the question itself lies above them.
        // They show that the vault was opened before the question came up.
        EXPECT_EQ(navigator().routeNames().mid(0, 2),
                  (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}));
        auto* question = topAs<ConfirmationDialog>();
        EXPECT_TRUE(question->findChildren<QLabel*>().size() > 0);
        bool titled = false;
        for (const QLabel* label : question->findChildren<QLabel*>())
            titled = titled || label->text() == QStringLiteral("Password locking");
        EXPECT_TRUE(titled) << "the question is not \"Password locking\"";
        click(question->confirmButton());

        auto* password = waitForTop<CreateMasterPasswordScreen>("the new-password screen");
        ASSERT_NE(password, nullptr);
        type(password->passwordField(), kMasterPassword);
        type(password->repetitionField(), kMasterPassword);
        // The button follows the two fields and may become enabled only after further events, so
        // its state is awaited before the click.
        ASSERT_TRUE(reach([&] { return password->submitButton()->isEnabled(); }, "the password accepted"));
        click(password->submitButton());
        ASSERT_TRUE(waitForToast(QStringLiteral("Password saved")));
        ASSERT_NE(waitForTop<VaultScreen>("the vault screen after the password"), nullptr);
        EXPECT_EQ(currentVault().value(), (CurrentVault{1, false}));
        ASSERT_NE(firstDevice(), nullptr);
        // The engine must hold exactly what was typed: the pairing and the unlock that follow
        // depend on this password.
        EXPECT_EQ(firstDevice()->masterPassword(), kMasterPassword);
    }

    // Step 2: device B of the same server vault, as vault 2 of this process:
    // the first device's pairing code, its transfer fetched from the fake and
    // opened with the master password.
    void pairTheSecondDevice() {
        // The transfer goes through the server, so the first device must have finished registering
        // the vault there before it makes a code.
        ASSERT_TRUE(waitForSynchronisation("the first device's registration"));
        const auto engine = firstDevice();
        const QString code = testsupport::runTask(engine->generateDevicePairingCode()).physicalTransferCodes;
        // The code has three parts with different uses. For "A-B-C", A and B fetch the data from
        // the server, and B joined with C, "BC", opens it; C is not part of the request.
        const QStringList parts = code.split(u'-');
        ASSERT_EQ(parts.size(), 3) << code.toStdString();
        const auto api = ServiceRegistry::instance().get<TessarynApi>();
        const QString data = testsupport::runTask(
            api->getPhysicalTransferEncryptedData(parts[0], parts[1], PhysicalDataTransferType::devicePairing));
        const DecryptionResult opened =
            testsupport::runTask(TessarynCryptographyV2::decryptWithPassword(data, parts[1] + parts[2]));
        ASSERT_TRUE(opened.isSuccess);
        // The data is wrapped twice. Opening it with the code gives a text that is still encrypted
        // with the master password, and this second step yields the pairing data.
        const DevicePairingDataToTransfer received = testsupport::runTask(
            PairingMethods::decryptPairingDataWithPassword(*opened.decryptedText, kMasterPassword));
        setDeviceNamesSource([] { return DeviceNames{QStringLiteral("Debian GNU/Linux 12"), QStringLiteral("laptop-b")}; });
        // The engine is created directly and not through the screens, under the number 2, so that
        // both devices can live in one process.
        secondDevice = testsupport::runTask(PersoVaultCreateMethod::createPersoVaultFromPairingData(
            {2, QStringLiteral("Perso B")}, received, kMasterPassword));
        setDeviceNamesSource([] { return DeviceNames{QStringLiteral("Debian GNU/Linux 12"), QStringLiteral("laptop-a")}; });
        ASSERT_NE(secondDevice, nullptr);
        // Both devices write to the same server vault, so they must have different indexes there.
        EXPECT_NE(secondDevice->rawContent->metadata.currentDeviceIndex,
                  engine->rawContent->metadata.currentDeviceIndex);
        // Device B takes part from here on; the later steps synchronise it by explicit calls, when
        // the first device has nothing left to send.
        testsupport::runTask(secondDevice->launchDeviceSynchro());
    }

    // Opens the add menu's entry of that label.
    void addMenuEntry(const QString& label) {
        CredentialsView* view = credentialsView();
        ASSERT_NE(view, nullptr) << screens();
        click(view->footer()->addMenu()->button());
        for (TessarynSpeedDialChild* entry : view->footer()->addMenu()->entries()) {
            if (entry->label() == label) {
                // The entry can be found before the menu has finished opening, and click() refuses
                // a widget that is not visible.
                ASSERT_TRUE(reach([entry] { return entry->button()->isVisible(); }, "the add menu open"));
                click(entry->button());
                return;
            }
        }
        FAIL() << "no add entry " << label.toStdString();
    }

    // Step 3a: an account whose password is the generator's strong row.
    void addTheAccountWithAGeneratedPassword() {
        addMenuEntry(QStringLiteral("Add a password"));
        auto* creation = waitForTop<InternetAccountCreationScreen>("the new account screen");
        ASSERT_NE(creation, nullptr);
        type(creation->form()->titleField(), kMailTitle);
        type(creation->form()->loginField(), kMailLogin);
        click(creation->form()->generatorButton());
        auto* sheet = waitForTop<PasswordGenerator>("the generator sheet");
        ASSERT_NE(sheet, nullptr);
        // Read before the row is clicked, while the sheet is sure to exist. Steps 5 and 6 compare
        // the copied and the stored password with this value.
        generatedPassword = sheet->text(PasswordGenerator::withSpecialCharacters);
        ASSERT_EQ(generatedPassword.size(), PasswordGenerator::initialLength);
        click(sheet->row(PasswordGenerator::withSpecialCharacters));
        ASSERT_TRUE(reach([&] { return creation->form()->passwordField()->text() == generatedPassword; },
                          "the generated password in the form"));
        // The sheet's copy is marked as a secret for the clipboard managers.
        ASSERT_TRUE(waitForToast(QStringLiteral("Password copied to clipboard")));
        expectSecretOnClipboard(generatedPassword);
        click(creation->form()->saveButton());
        ASSERT_TRUE(waitForToast(QStringLiteral("Account created")));
        ASSERT_NE(waitForTop<VaultScreen>("the vault screen after the first account"), nullptr);
    }

    // Step 3b: an account with a one-time-password key typed in the key screen.
    void addTheAccountWithAKey() {
        // The previous step already recorded "Account created"; left in place, it would satisfy
        // the wait below before this account is saved.
        toasts.texts.clear();
        addMenuEntry(QStringLiteral("Add a password"));
        auto* creation = waitForTop<InternetAccountCreationScreen>("the new account screen");
        ASSERT_NE(creation, nullptr);
        type(creation->form()->titleField(), kBankTitle);
        type(creation->form()->loginField(), kBankLogin);
        click(creation->form()->addFieldButton());
        chooseInMenu(creation->form()->addFieldButton()->menu(), QStringLiteral("TOTP"));
        auto* keyScreen = waitForTop<NewTotpScanScreen>("the key screen");
        ASSERT_NE(keyScreen, nullptr);
        type(keyScreen->keyField(), kTotpKeyTyped);
        click(keyScreen->validateButton());
        // The comparison with creation makes sure that the key screen returned to the same form,
        // which still holds the title and login typed above, and did not open a new one.
        ASSERT_TRUE(reach([&] { return topAs<InternetAccountCreationScreen>() == creation && creation->form()->totp(); },
                          "the key in the form"));
        EXPECT_EQ(creation->form()->totp()->secret, kTotpSecret);
        click(creation->form()->saveButton());
        ASSERT_TRUE(waitForToast(QStringLiteral("Account created")));
        ASSERT_NE(waitForTop<VaultScreen>("the vault screen after the second account"), nullptr);
    }

    // Step 3c: both rows, the first one's green shield, the second one's code.
    void checkTheListAndTheOneTimeCode() {
        // Awaited because the list may take in the new account after the vault screen is back on
        // top.
        ASSERT_TRUE(reach([this] { return credentialTitles().size() == 2; }, "two credential rows"));
        EXPECT_TRUE(credentialTitles().contains(kMailTitle));
        EXPECT_TRUE(credentialTitles().contains(kBankTitle));
        // The shield of a row is the rating of the account the list shows.
        const auto mail = std::dynamic_pointer_cast<const InternetAccountState>(rowElement(kMailTitle));
        ASSERT_NE(mail, nullptr);
        ASSERT_TRUE(mail->strength().has_value()) << "the first account is not rated";
        EXPECT_EQ(mail->strength()->aggStrength, AggStrength::green);

        CredentialTile* tile = expand(kBankTitle);
        ASSERT_NE(tile, nullptr);
        auto* card = tile->findChild<TotpCard*>();
        ASSERT_NE(card, nullptr) << "no one-time-password card";
        // The button is found by what it tells the user, its accessible name or its tooltip, among
        // all the buttons of the card.
        QPushButton* generate = nullptr;
        for (QPushButton* button : card->findChildren<QPushButton*>())
            if (button->accessibleName() == QStringLiteral("Generate a TOTP code") ||
                button->toolTip() == QStringLiteral("Generate a TOTP code"))
                generate = button;
        ASSERT_NE(generate, nullptr) << "no generate button";
        click(generate);
        const TotpUrlDescriptor key{kTotpSecret, std::nullopt, std::nullopt, std::nullopt};
        // Computed with the program's own generator from the same key and time. The check
        // therefore shows that the card used the typed key and the injected clock; it does not
        // prove the algorithm.
        const QString expected = TotpStories::generateTotp(key, DateTimeValue::fromMilliseconds(kTotpNowMs, true));
        ASSERT_TRUE(reach([&] { return !card->code().isEmpty(); }, "the one-time code"));
        EXPECT_EQ(card->code(), expected);
        EXPECT_EQ(card->codeLabel()->text(), TotpCard::groupedCode(expected));
    }

    // Step 4: locked with the button, unlocked through the row and the dialog.
    void lockThenUnlock() {
        // Nothing may be under way when the vault is locked, so that the lock meets a settled
        // state and both accounts have reached the server.
        ASSERT_TRUE(waitForSynchronisation("the synchronisation of the two accounts"));
        VaultScreen* screen = vaultScreen();
        ASSERT_NE(screen, nullptr) << screens();
        click(screen->lockButton());
        // A depth of 1 shows that the vault screen was removed, not merely covered by the list.
        ASSERT_TRUE(reach([this] { return navigator().depth() == 1 && topAs<VaultListScreen>(); }, "the vault list"));
        // Locking must drop the decrypted state, not only leave the screen; the unlock at the end
        // of this step has to bring it back.
        EXPECT_EQ(firstDevice()->unlockedState(), nullptr);

        auto* listScreen = topAs<VaultListScreen>();
        // One tile only: the second device's engine, made outside the screens, does not show up in
        // the list.
        ASSERT_EQ(listScreen->listView()->tiles().size(), 1u);
        click(listScreen->listView()->tiles()[0]);
        ASSERT_TRUE(reach([] { return PasswordDialog::shown() != nullptr; }, "the password dialog"));
        PasswordDialog* dialog = PasswordDialog::shown();
        // Differs from the real password in the last digit alone: 43 instead of 42.
        type(dialog->passwordField(), QStringLiteral("Quiet-Harbour-Lantern-43!"));
        click(dialog->continueButton());
        // The refusal arrives some time after the click, and the dialog stays open with it, so the
        // same dialog takes the right password next.
        ASSERT_TRUE(reach([&] { return dialog->passwordField()->errorText().has_value(); }, "the refusal"));
        EXPECT_EQ(dialog->passwordField()->errorText(), std::optional<QString>(QStringLiteral("Wrong password")));
        retype(dialog->passwordField(), kMasterPassword);
        click(dialog->continueButton());
        ASSERT_NE(waitForTop<VaultScreen>("the vault screen after the unlock"), nullptr);
        EXPECT_NE(firstDevice()->unlockedState(), nullptr);
    }

    // Step 5: a search narrows the list; the password card's copy is a secret.
    void searchThenCopyThePassword() {
        CredentialsView* view = credentialsView();
        ASSERT_NE(view, nullptr) << screens();
        ASSERT_TRUE(reach([this] { return credentialTitles().size() == 2; }, "both rows after the unlock"));
        view->footer()->field()->setFocus();
        // Matches inside "Mailbox Provider", from the middle of one word to the middle of the next
        // and with a small p, while "Bank" has nothing like it. One search thus covers the space,
        // the letter case and a match that starts within a word.
        QTest::keyClicks(view->footer()->field(), QStringLiteral("box pro"));
        ASSERT_TRUE(reach([this] { return credentialTitles() == QStringList{kMailTitle}; }, "the narrowed list"));

        CredentialTile* tile = expand(kMailTitle);
        ASSERT_NE(tile, nullptr);
        auto* passwordCard = tile->findChild<PasswordCard*>();
        ASSERT_NE(passwordCard, nullptr);
        // The clipboard may still hold this same password from the generator sheet. Without the
        // clearing, the wait below could end before the card has copied anything.
        QGuiApplication::clipboard()->clear();
        toasts.texts.clear();
        click(passwordCard->card()->area());
        ASSERT_TRUE(reach([] { return QGuiApplication::clipboard()->text() != QString(); }, "the copy"));
        expectSecretOnClipboard(generatedPassword);
    }

    // Checks the text together with the hint beside it. A copy without the hint would paste the
    // same but would not ask clipboard managers to treat it as a secret.
    static void expectSecretOnClipboard(const QString& text) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), text);
        EXPECT_EQ(data->data(QString::fromLatin1(SystemClipboard::kPasswordManagerHintMimeType)),
                  QByteArray(SystemClipboard::kPasswordManagerHintSecret));
    }

    // Opens the ⋮ menu of the credential row of that title and clicks its entry.
    void chooseInRowMenu(const QString& title, CredentialAction action) {
        CredentialsView* view = credentialsView();
        const int row = rowOf(title);
        ASSERT_TRUE(view && row >= 0) << "no row " << title.toStdString() << "; " << screens();
        CredentialListView* rows = view->list();
        // A row outside the visible part has no usable rectangle on screen, so it is scrolled into
        // view before its position is asked.
        rows->scrollTo(rows->listModel()->index(row));
        const QRect rect = rows->visualRect(rows->listModel()->index(row));
        // The row's menu button is drawn by the delegate and is no widget, so the delegate tells
        // where it lies and the click goes to the viewport.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->delegate()->controlRect(rect, row).center());
        ASSERT_TRUE(reach([view] { return view->rowMenu() && view->rowMenu()->isVisible(); }, "the row's menu"));
        auto* entry = qobject_cast<QWidgetAction*>(view->rowMenu()->actionOf(int(action)));
        ASSERT_NE(entry, nullptr) << "the menu has no such entry";
        ASSERT_TRUE(entry->isEnabled());
        // The entry shows a widget of its own inside the menu, so the click is sent to that widget
        // and not to a place in the menu.
        QTest::mouseClick(entry->defaultWidget(), Qt::LeftButton);
    }

    // Step 5 leaves its search in the field and step 6 works on the narrowed list, so the other
    // account's row is missing until this runs.
    void clearTheSearch() {
        CredentialsView* view = credentialsView();
        ASSERT_NE(view, nullptr) << screens();
        QLineEdit* field = view->footer()->field();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        ASSERT_TRUE(reach([this] { return credentialTitles().size() == 2; }, "both rows without the search"));
    }

    // Step 6: the login edited through the row's menu and the edition screen;
    // device B, synchronised, reads the edited login.
    void editTheLoginThroughTheMenu() {
        toasts.texts.clear();
        chooseInRowMenu(kMailTitle, CredentialAction::edit);
        auto* edition = waitForTop<InternetAccountEditionScreen>("the account's edition screen");
        ASSERT_NE(edition, nullptr);
        // The form must open with the stored login; retype() then replaces it.
        EXPECT_EQ(edition->form()->loginField()->text(), kMailLogin);
        retype(edition->form()->loginField(), kEditedLogin);
        click(edition->form()->saveButton());
        ASSERT_NE(waitForTop<VaultScreen>("the vault screen after the edition"), nullptr);
        ASSERT_TRUE(waitForToast(QStringLiteral("Account edited")));
        const InternetAccountStatePtr mail = accountNamed(kMailTitle);
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->login(), kEditedLogin);
        // Editing one field must leave the others as they were, the generated password above all.
        EXPECT_EQ(mail->password(), generatedPassword);

        // The edit has to be on the server before device B asks for it, or B would synchronise
        // without finding it.
        ASSERT_TRUE(waitForSynchronisation("the edition's synchronisation"));
        // The variant that also refreshes the state is needed here, because the check reads B's
        // unlocked accounts and not just its events.
        testsupport::runTask(secondDevice->launchDeviceSynchroThenRefreshState());
        ASSERT_NE(secondDevice->unlockedState(), nullptr);
        bool found = false;
        for (const InternetAccountStatePtr& account : secondDevice->unlockedState()->internetAccounts) {
            // The account is matched by its id, which both devices share, so the check does not
            // depend on the fields under test.
            if (account->id() != mail->id()) continue;
            found = true;
            EXPECT_EQ(account->login(), kEditedLogin);
        }
        EXPECT_TRUE(found) << "device B lacks the edited account";
    }

    // Step 7: the account with the key is refused, the other deleted after the question.
    void deleteThroughTheMenu() {
        // The bank account's row has to be back before its menu can be opened. It also makes the
        // later check meaningful: a row missing from an unfiltered list is a deleted one, not a
        // hidden one.
        clearTheSearch();
        toasts.texts.clear();
        chooseInRowMenu(kBankTitle, CredentialAction::delete_);
        auto* refusal = waitForTop<InformationDialog>("the refusal");
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->titleLabel()->text(), QStringLiteral("Deletion forbidden"));
        ASSERT_FALSE(refusal->actions().empty());
        click(refusal->actions().back());
        ASSERT_NE(waitForTop<VaultScreen>("the vault screen after the refusal"), nullptr);
        // The refusal must leave the account in the engine's state, not only in the list.
        EXPECT_NE(accountNamed(kBankTitle), nullptr);

        // Kept now because the account can't be found by its title once it is deleted; step 8
        // looks for this id on device B.
        deletedId = accountNamed(kMailTitle)->id();
        chooseInRowMenu(kMailTitle, CredentialAction::delete_);
        auto* question = waitForTop<ConfirmationDialog>("the deletion question");
        ASSERT_NE(question, nullptr);
        bool asked = false;
        for (const QLabel* label : question->findChildren<QLabel*>())
            asked = asked || label->text() == QStringLiteral("Delete this item?");
        EXPECT_TRUE(asked) << "the question is not \"Delete this item?\"";
        click(question->confirmButton());
        ASSERT_TRUE(waitForToast(QStringLiteral("Credential deleted")));
        ASSERT_TRUE(reach([this] { return credentialTitles() == QStringList{kBankTitle}; }, "the list without the deleted account"));
        EXPECT_EQ(accountNamed(kMailTitle), nullptr);
        // The recorded toasts are searched for the failure message as well, so a deletion that
        // succeeds and still complains does not pass.
        EXPECT_FALSE(toasts.texts.contains(QStringLiteral("Cannot delete this credential")));
    }

    // Step 8: device B synchronises and holds what device A holds.
    void secondDeviceCatchesUp() {
        // The deletion must have left the first device's queue before device B fetches, or the two
        // would rightly differ.
        ASSERT_TRUE(waitForSynchronisation("the first device's last synchronisation"));
        ASSERT_NE(secondDevice, nullptr);
        testsupport::runTask(secondDevice->launchDeviceSynchroThenRefreshState());
        const auto a = firstDevice()->unlockedState();
        const auto b = secondDevice->unlockedState();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Asserted before the loop, which uses one index for both lists; the order of the accounts
        // is thereby compared too.
        ASSERT_EQ(a->internetAccounts.size(), b->internetAccounts.size());
        for (std::size_t i = 0; i < a->internetAccounts.size(); ++i) {
            const InternetAccountState& left = *a->internetAccounts[i];
            const InternetAccountState& right = *b->internetAccounts[i];
            SCOPED_TRACE(left.name().toStdString());
            EXPECT_EQ(left.id(), right.id());
            EXPECT_EQ(left.name(), right.name());
            EXPECT_EQ(left.login(), right.login());
            EXPECT_EQ(left.password(), right.password());
            EXPECT_EQ(left.urls(), right.urls());
            EXPECT_EQ(left.totp(), right.totp());
        }
        // The key with the same secret, the deleted account absent.
        ASSERT_EQ(b->internetAccounts.size(), 1u);
        EXPECT_EQ(b->internetAccounts[0]->name(), kBankTitle);
        ASSERT_TRUE(b->internetAccounts[0]->totp().has_value());
        EXPECT_EQ(b->internetAccounts[0]->totp()->secret, kTotpSecret);
        for (const InternetAccountStatePtr& account : b->internetAccounts) EXPECT_NE(account->id(), deletedId);
        // The accounts could agree by chance of how they are built; equal event lists show that
        // both devices hold the same history under the same indexes.
        EXPECT_EQ(firstDevice()->rawContent->eventList, secondDevice->rawContent->eventList);
        EXPECT_TRUE(secondDevice->rawContent->eventQueue.empty());

        // The server's log: each event once, at the index both devices hold it under.
        const QByteArray key = QByteArray::fromBase64(firstDevice()->rawContent->metadata.syncKey.toLatin1());
        const testsupport::FakePersoVault& server = fake.state().onlyVault();
        // Equal sizes, no event stored twice and each server index found on the device together
        // give a one-to-one match between the log and the event list. Any one of these checks
        // alone would let a gap or a repeat through.
        ASSERT_EQ(server.log.size(), firstDevice()->rawContent->eventList.size());
        std::set<std::string> seen;
        for (const auto& [index, stored] : server.log) {
            const DecryptionResult opened = TessarynCryptographyV2::decryptWithSecretKey(stored.encryptedData, key);
            ASSERT_TRUE(opened.isSuccess) << "event " << index;
            const Json json = Json::parse(opened.decryptedText->toStdString());
            // The whole decrypted event serves as the key of the set, so an event sent again under
            // a new index is noticed although its index is unique.
            EXPECT_TRUE(seen.insert(json.dump()).second) << "event " << index << " is stored twice";
            const auto held = firstDevice()->rawContent->eventList.find(index);
            ASSERT_NE(held, firstDevice()->rawContent->eventList.end()) << "event " << index;
            EXPECT_EQ(TessarynEvent::fromJson(json), held->second) << "event " << index;
        }
    }

    // Declared before transfers, which is built on it, so it is constructed earlier and destroyed
    // later. As a member it also exists before SetUp, which asks for its origin.
    FakePersonalServer fake;
    FakePersoTransfers transfers{fake};
    testsupport::ScopedEmergencyMessageFetcher emergencyMessages;
    // Collects the errors the program reports while the steps run; the test turns each of them
    // into a failure at its end, even if every step passed.
    ScopedRecordingReporter reporter;
    ToastRecorder toasts;
    // Made in step 2, and from then on synchronised by steps 6 and 8; null until then.
    std::shared_ptr<PersoVaultEngine> secondDevice;
    QString generatedPassword;
    QString deletedId;

private:
    std::unique_ptr<MainWindow> m_window;
    TotpCard::Timing m_savedTotpTiming;
};

// One long test and not eight, because each step starts from the vault, accounts and screen the
// previous one left.
TEST_F(NewUserFirstHourTest, FromAnEmptyVaultListToASecondDeviceThatHoldsTheSame) {
    startTheProgram();
    ASSERT_NE(app(), nullptr) << "the program did not start";
    ASSERT_EQ(navigator().routeNames(), QStringList{QStringLiteral("VaultListScreen")});

    // The steps are kept as callables, so each runs under its own trace: a failure deep in a
    // helper then names the step it belongs to.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"1. a new personal vault and its master password", [this] { createTheVaultAndDefineItsPassword(); }},
        {"2. a second device paired through the server", [this] { pairTheSecondDevice(); }},
        {"3. an account with a generated password", [this] { addTheAccountWithAGeneratedPassword(); }},
        {"3. an account with a one-time-password key", [this] { addTheAccountWithAKey(); }},
        {"3. the list and the one-time code", [this] { checkTheListAndTheOneTimeCode(); }},
        {"4. lock, then unlock", [this] { lockThenUnlock(); }},
        {"5. search and copy the password", [this] { searchThenCopyThePassword(); }},
        {"6. the login edited through the row's menu", [this] { editTheLoginThroughTheMenu(); }},
        {"7. deletions through the row's menu", [this] { deleteThroughTheMenu(); }},
        {"8. the second device catches up", [this] { secondDeviceCatchesUp(); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // A step that could not end leaves nothing for the next ones to stand on.
        if (HasFatalFailure()) return;
    }
    // Nothing went wrong on the way.
    for (const auto& report : reporter->reports)
        ADD_FAILURE() << "reported under " << report.context.toStdString() << ": " << report.message.toStdString();
}

}  // namespace new_user_first_hour_test
