// The application runner as the program runs it, offscreen, in a fresh
// application directory: the themed window with the vault list, or, when a
// step fails, one report under "bootstrap" and the start-error page in the
// language of the rule; the account screens and the generator sheet the
// program registers. And the desktop session lock, which brings the screens
// back to the vault list.

#include "app/AppInitializer.h"
#include "app/MainWindow.h"
#include "app/StartSteps.h"
#include "ProgramStartSupport.h"

#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/vault_values/LoginSuggestions.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/stories/browser_extension/BrowserExtensionBridge.h"
#include "business_logic/stories/initialize/SessionLockScenario.h"
#include "business_logic/stories/initialize/TessarynPlatformChannel.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/security_features/autolock/UseAutolockWithTimer.h"
#include "gui/app/App.h"
#include "gui/app/AppStartError.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/pages/internet_account/InternetAccountForm.h"
#include "gui/pages/internet_account/InternetAccountScreens.h"
#include "gui/pages/internet_account/InternetAccountSuggestions.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/credential/PasswordGenerator.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "support/AsyncTestSupport.h"
#include "support/FailingWrites.h"
#include "support/FakeEmergencyMessageFetcher.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"
#include "tessaryn_core_linux/LinuxPlatformTestDirectory.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace {

// What the process writes on its standard error while the object lives.
class CapturedStandardError {
public:
    // Flushes first, so text buffered before the capture goes to the old target and not into the
    // file. The old descriptor is kept in m_saved for restore(); if the temporary file cannot be
    // opened, m_saved stays -1 and standard error is left as it was.
    CapturedStandardError() {
        std::fflush(stderr);
        if (m_file.open()) {
            m_saved = ::dup(STDERR_FILENO);
            ::dup2(m_file.handle(), STDERR_FILENO);
        }
    }
    ~CapturedStandardError() { restore(); }

    // The lines written, but the offscreen platform's own note on showing a
    // window (a real display prints none).
    QByteArrayList lines() {
        // Ends the capture at the first call. The flush inside restore() has to come before the
        // read, or lines still in the C buffer would be missing from the file.
        restore();
        // The duplicated descriptor shares its file position with m_file, so after the writes it
        // stands at the end and must go back to the start.
        m_file.seek(0);
        QByteArrayList found = m_file.readAll().split('\n');
        // A text ending in a newline splits into one empty last piece ("a\n" gives "a" and ""), so
        // empty pieces are dropped and a silent start gives an empty list.
        found.removeAll(QByteArray());
        found.removeAll(QByteArrayLiteral("This plugin does not support propagateSizeHints()"));
        return found;
    }

private:
    // Runs from both lines() and the destructor. Setting m_saved back to -1 makes the second call
    // do nothing, rather than use a descriptor that is already closed.
    void restore() {
        if (m_saved < 0) return;
        // Must come before the descriptor is switched back, so that the remaining buffered text
        // still goes into the file.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    // Members are destroyed after the destructor's body has run, so standard error points to its
    // old target again before this file is closed and removed.
    QTemporaryFile m_file;
    int m_saved = -1;
};

// In a fresh application directory, with the Linux platform as the program registers it.
class StartSequenceTest : public linuxplatformtest::LinuxPlatformTestDirectory {
protected:
    void SetUp() override {
        LinuxPlatformTestDirectory::SetUp();
        vaultlisttest::resetVaultListValues();
    }

    // The window goes first and the queued events run while the application directory still
    // exists. Then the state that outlives a test is put back: the language a start installed, the
    // Pro hooks, the bridge and the vault list values. The base class comes last, in the reverse
    // order of SetUp.
    void TearDown() override {
        m_window.reset();
        testsupport::drainEvents();
        AppLocalizations::install(AppLanguage::english);
        ProSynchroHooks::reset();
        unregisterBrowserExtensionBridge();
        vaultlisttest::resetVaultListValues();
        LinuxPlatformTestDirectory::TearDown();
    }

    // The program's steps (no host messenger), the platform flags once per process.
    static ApplicationRunnerSteps programSteps(std::function<void(BusinessLogicSteps&)> change = {}) {
        // The change is applied to the business steps before they are moved into the runner's
        // steps, so a test can replace a single step and keep the program's others. An empty
        // change is skipped because calling an empty std::function throws.
        BusinessLogicSteps logic = programtest::programBusinessLogic();
        if (change) change(logic);
        return ApplicationRunnerSteps::production(nullptr, std::move(logic));
    }

    // Runs the start to its end, then lets queued events through, so a test can look at the window
    // at once. A failing step does not throw here: the runner turns it into the error page, which
    // the tests find as the central widget.
    void run(ApplicationRunnerSteps steps) {
        m_window = std::make_unique<MainWindow>();
        testsupport::runTask(AppInitializer::runApplication(*m_window, std::move(steps)));
        testsupport::drainEvents();
    }

    // Null until run() is called. It is kept by the fixture because the pointers the tests take
    // from centralWidget() are good only as long as this window lives.
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(StartSequenceTest, TheProgramsStepsShowTheThemedWindowWithTheVaultList) {
    ScopedRecordingReporter reporter;
    testsupport::ScopedEmergencyMessageFetcher emergencyMessages;
    CapturedStandardError standardError;
    ApplicationRunnerSteps steps = programSteps();
    // The locale is fixed so that the English texts expected below do not depend on the settings
    // of the machine running the test.
    steps.locale = QLocale(QStringLiteral("en_GB"));
    run(std::move(steps));
    // Read right after the start, so only what the start itself wrote is judged; standard error is
    // back to normal for the rest of the test.
    const QByteArrayList written = standardError.lines();

    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(reporter->reports.empty()) << reporter->reports.front().message.toStdString();
    EXPECT_TRUE(written.isEmpty()) << written.join('\n').toStdString();
    ASSERT_TRUE(m_window->isVisible());
    // The central widget is an App after a good start and an AppStartError after a failed one; the
    // cast gives null for the wrong one, which stops the test here.
    App* app = qobject_cast<App*>(m_window->centralWidget());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(Navigator::current(), &app->navigator());
    EXPECT_EQ(app->navigator().routeNames(), QStringList{QStringLiteral("VaultListScreen")});
    // The shown window started the emergency-message fetch.
    EXPECT_EQ(emergencyMessages->calls, 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(0x4D, 0x54, 0xD1));
    // QFontInfo describes the font really matched, not the one asked for, so a font that failed to
    // load would show up here under another family name.
    EXPECT_EQ(QFontInfo(OstrelFont::bodyNormal().font).family(), QStringLiteral("Inter"));
    EXPECT_TRUE(QFontMetrics(Icons::font(24)).inFontUcs4(0xE88E));
    // The business logic ran: the vault list was read (a first start writes it).
    EXPECT_TRUE(QFile::exists(TessarynFiles::getFile(QString::fromLatin1(RawVaultListPersistor::kFileName))));
    // These two checks show that the start installed the hooks, which are empty functions
    // otherwise; the revocation hook is also called further down.
    EXPECT_TRUE(static_cast<bool>(ProSynchroHooks::onProVaultRevokedUIEffect));
    EXPECT_TRUE(static_cast<bool>(ProSynchroHooks::getProVaultBrowserSetupPreferences));
    EXPECT_NE(ServiceRegistry::instance().get<SocketServer>(), nullptr);
    // The window shown, the story of the desktop's links started.
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("storyReadInitialAppLinkAndListen")));

    // A revoked Pro vault brings the screens back to the first route.
    app->navigator().push(new Route(QStringLiteral("VaultScreen")));
    // The hook returns a task, so it is run to its end before the routes are compared. The stack
    // goes from two routes, VaultListScreen and VaultScreen, to the first one alone.
    testsupport::runTask(ProSynchroHooks::onProVaultRevokedUIEffect());
    EXPECT_EQ(app->navigator().routeNames(), QStringList{QStringLiteral("VaultListScreen")});

    // Edits of a shared vault refused by the server show as one toast naming them.
    ASSERT_TRUE(static_cast<bool>(ProSynchroHooks::onSharedVaultEditsRefused));
    ASSERT_NE(shellToasts(), nullptr);
    // The count is taken before the hook is called, so toasts already on screen do not disturb the
    // check: exactly one more is expected, and it is the last.
    const std::size_t toastsBefore = shellToasts()->visibleToasts().size();
    ProSynchroHooks::onSharedVaultEditsRefused(
        std::make_exception_ptr(ProSharedVaultEditsRefusedException(QStringList{QStringLiteral("Bank (Team)")})));
    const std::vector<TessarynToastWidget*> toasts = shellToasts()->visibleToasts();
    ASSERT_EQ(toasts.size(), toastsBefore + 1);
    EXPECT_EQ(toasts.back()->text(),
              QStringLiteral("These changes were refused because you can no longer edit their shared vault: Bank (Team)"));

    // The master password changed on another device, and unsent edits kept
    // aside: a warning toast each, in the user's words.
    const struct {
        // A reference to the hook itself, so the loop calls what the start installed and not a
        // copy.
        const std::function<void(std::exception_ptr)>& hook;
        std::exception_ptr told;
        QString text;
    } notices[] = {
        {ProSynchroHooks::onMasterPasswordChangedElsewhere,
         std::make_exception_ptr(ProMasterPasswordChangedElsewhereException()),
         QStringLiteral("The master password was changed on another device. Lock this vault and unlock it with the new "
                        "master password: your changes on this device are kept.")},
        {ProSynchroHooks::onUnsentEditsKeptAside, std::make_exception_ptr(ProUnsentEditsKeptAsideException()),
         QStringLiteral("Changes made on this device could not be restored: they were kept aside on this computer and "
                        "not sent.")},
    };
    // The newest toast is the last in the list. The two notices have different texts, so a toast
    // left from the earlier pass cannot satisfy the check for the later one.
    for (const auto& notice : notices) {
        ASSERT_TRUE(static_cast<bool>(notice.hook));
        notice.hook(notice.told);
        const std::vector<TessarynToastWidget*> shown = shellToasts()->visibleToasts();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back()->text(), notice.text);
        EXPECT_EQ(shown.back()->type(), NotificationType::warning);
    }
}

// The four cases break the start at different points and vary the locale. fr_CA gets the same
// French text as fr_FR, so the language decides and not the country; de_DE and C both get the
// English text.
TEST_F(StartSequenceTest, AFailedStartIsReportedOnceAndShowsTheStartErrorPageInTheLanguageOfTheRule) {
    // The first value breaks the start through a file on disk, the other two by replacing a step
    // of the business logic with one that throws.
    enum class Failure { vaultListOfTheWrongShape, cryptographyStart, laterStep };
    const struct {
        Failure failure;
        const char* locale;
        const char* firstParagraph;
        const char* errorText;
    } cases[] = {
        {Failure::vaultListOfTheWrongShape, "fr_FR", "L'application n'a pas pu s'initialiser.", "\"nextVaultIndex\""},
        {Failure::cryptographyStart, "fr_CA", "L'application n'a pas pu s'initialiser.", "sodium_init failed"},
        {Failure::laterStep, "de_DE", "The app could not initialize.", "periodic tasks failed"},
        {Failure::cryptographyStart, "C", "The app could not initialize.", "sodium_init failed"},
    };
    const QString support = DeploymentSettings::fromBuild().supportEmail;
    // Checked first, because with an empty address the test on the end of the text would look for
    // no more than a space and a full stop.
    ASSERT_FALSE(support.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        vaultlisttest::resetVaultListValues();
        const QString vaultListPath = TessarynFiles::getFile(QString::fromLatin1(RawVaultListPersistor::kFileName));
        // Each case begins without a vault list file. If the malformed one from the first case
        // stayed, the laterStep case would already stop at reading the vault list and never reach
        // the periodic tasks.
        QFile::remove(vaultListPath);
        if (c.failure == Failure::vaultListOfTheWrongShape) {
            QFile file(vaultListPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Well-formed JSON with one wrong type: nextVaultIndex holds the text "one" in place
            // of a number. The expected error text names that key.
            file.write(R"({"nextVaultIndex":"one","persoVaultList":[],"proVaultList":[]})");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        ScopedRecordingReporter reporter;
        // The lambda may capture the case by reference because programSteps() calls it before
        // returning.
        ApplicationRunnerSteps steps = programSteps([&c](BusinessLogicSteps& logic) {
            if (c.failure == Failure::cryptographyStart) {
                logic.cryptography = []() -> QCoro::Task<> {
                    // The co_return after the throw is never reached, but it makes the lambda a
                    // coroutine. The exception is therefore stored in the task and comes out where
                    // the start awaits it, not at the call.
                    throw std::runtime_error("sodium_init failed");
                    co_return;
                };
            }
            if (c.failure == Failure::laterStep) {
                // This step is a plain function, so its exception leaves the call directly; with
                // the case above, both ways of failing are covered.
                logic.periodicTasks = [] { throw std::runtime_error("periodic tasks failed"); };
            }
        });
        steps.locale = QLocale(QString::fromLatin1(c.locale));
        run(std::move(steps));

        // An assertion rather than an expectation, since the next line reads the first element. It
        // also catches a failure reported twice on its way up.
        ASSERT_EQ(reporter->reports.size(), 1U);
        EXPECT_EQ(reporter->reports[0].context, QStringLiteral("bootstrap"));
        ASSERT_TRUE(m_window->isVisible());
        auto* page = qobject_cast<AppStartError*>(m_window->centralWidget());
        ASSERT_NE(page, nullptr);
        const AppStartErrorTranslatedMessage* message = page->message();
        const QString text = message->messageText()->text();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.firstParagraph))) << text.toStdString();
        // Only the beginning and the end of the text are compared: the first paragraph for the
        // language, and the support address of this build followed by a full stop.
        EXPECT_TRUE(text.endsWith(u' ' + support + u'.')) << text.toStdString();
        EXPECT_TRUE(message->errorText()->text().contains(QString::fromLatin1(c.errorText)))
            << message->errorText()->text().toStdString();
        EXPECT_FALSE(message->stackText()->text().isEmpty());
        for (const SelectableText* shown : {message->errorText(), message->stackText()}) {
            EXPECT_EQ(shown->palette().color(QPalette::Text), QColor(0xE5, 0x3E, 0x3E));
        }
        // No App was built: no navigator is left behind.
        EXPECT_EQ(Navigator::current(), nullptr);
        // The window is dropped and the language put back to English after each case, so the next
        // one must install its own language. Without this, a French text could be left over from
        // the case before.
        m_window.reset();
        testsupport::drainEvents();
        AppLocalizations::install(AppLanguage::english);
    }
}

// A first start on a full disk, where the application directory cannot be
// made: the page says so with the system's reason, and shows no stack.
TEST_F(StartSequenceTest, AFirstStartWhoseDirectoryCannotBeMadeGivesTheSystemsReasonWithoutAStack) {
    // The folder name is also the text given to the failing disk below, so the failure is aimed at
    // this path and not at the fixture's own directory above it.
    const QString home = m_home.path() + QStringLiteral("/full-disk");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    // The application directory is remembered once it has been found, so it has to be forgotten
    // after each change of XDG_DATA_HOME for the new value to be read.
    TessarynFiles::forgetApplicationDirectory();
    {
        // Lives only in this inner block, so writes work again before the fixture's directory is
        // put back.
        testsupport::FailingWrites disk;
        disk.fail(QStringLiteral("full-disk"), ENOSPC);
        ScopedRecordingReporter reporter;
        ApplicationRunnerSteps steps = programSteps();
        steps.locale = QLocale(QStringLiteral("en_GB"));
        run(std::move(steps));

        ASSERT_EQ(reporter->reports.size(), 1U);
        EXPECT_EQ(reporter->reports[0].context, QStringLiteral("bootstrap"));
        auto* page = qobject_cast<AppStartError*>(m_window->centralWidget());
        ASSERT_NE(page, nullptr);
        const AppStartErrorTranslatedMessage* message = page->message();
        // Takes the first line only; the error text may go on after it.
        EXPECT_EQ(message->errorText()->text().section(u'\n', 0, 0),
                  QStringLiteral("Could not save on this device: no space left on device."));
        // The user is told the reason but not the path of the folder.
        EXPECT_FALSE(message->errorText()->text().contains(home));
        EXPECT_TRUE(message->stackText()->text().isEmpty());
        EXPECT_FALSE(message->stackText()->isVisible());
        EXPECT_FALSE(QFile::exists(home));
    }
    // The window is destroyed while the environment still points to the directory it was started
    // with. TearDown resets it again, which does nothing on a null pointer.
    m_window.reset();
    testsupport::drainEvents();
    // Back to the fixture's directory, so that TearDown and later tests do not work on the folder
    // that could not be made.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    TessarynFiles::forgetApplicationDirectory();
}

// Lets the test see when the start has ended: done becomes true only after the awaited start has
// finished, and stays false if it throws. Both parameters are references used after a suspension,
// so the caller's variables must outlive the coroutine.
QCoro::Task<> startAndMark(const BusinessLogicSteps& logic, bool& done) {
    co_await AppInitializer::startBusinessLogic(logic);
    done = true;
}

// The bridge starts after the vault list and the browser set-up preferences,
// and the start does not wait for it.
TEST_F(StartSequenceTest, TheBridgeStartsAfterTheVaultListAndTheBrowserSetUpPreferences) {
    QStringList order;
    BusinessLogicSteps logic = BusinessLogicSteps::production(nullptr);
    const auto record = [&order](const char* name) { order.append(QString::fromLatin1(name)); };
    logic.connectivityHooks = [&] { record("connectivityHooks"); };
    // The co_return makes this a coroutine that ends without suspending, so the start goes
    // straight on to the next step in the same call. The asynchronous recorders below work the
    // same way, except the one that waits at the gate.
    logic.deviceUuid = [&]() -> QCoro::Task<> { record("deviceUuid"); co_return; };
    logic.platformChecks = [&]() -> QCoro::Task<> { record("platformChecks"); co_return; };
    logic.appVersionCache = [&] { record("appVersionCache"); };
    logic.biometryAvailability = [&]() -> QCoro::Task<> { record("biometryAvailability"); co_return; };
    logic.cryptography = [&]() -> QCoro::Task<> { record("cryptography"); co_return; };
    logic.engineHooks = [&] { record("engineHooks"); };
    logic.registerServices = [&] { record("registerServices"); };
    logic.vaultList = [&]() -> QCoro::Task<> { record("vaultList"); co_return; };
    logic.autolockWatcher = [&] { record("autolockWatcher"); };
    // Holds the preferences step open, to show what has and has not run while it waits.
    testsupport::Gate preferences;
    logic.browserSetupPreferences = [&]() -> QCoro::Task<> {
        record("browserSetupPreferences");
        co_await preferences;
        record("browserSetupPreferences done");
    };
    logic.startServerSocket = [&] { record("startServerSocket"); };
    logic.sessionLockListener = [&] { record("sessionLockListener"); };
    logic.periodicTasks = [&] { record("periodicTasks"); };
    bool done = false;
    // A QCoro task starts running when it is called, so by the time this line returns the start
    // has gone through the steps up to the closed gate.
    auto starting = startAndMark(logic, done);
    // The last name recorded is the waiting step, so neither the server socket nor anything after
    // it has started yet.
    EXPECT_EQ(order.last(), QStringLiteral("browserSetupPreferences"));
    preferences.open();
    // The gate may resume the waiting coroutine through the event loop, so events are processed
    // until the start reports its end.
    testsupport::spinUntil([&] { return done; });
    // Comparing the whole list checks more than the order: a step left out, run twice or run
    // before the gate opened would fail as well.
    EXPECT_EQ(order, (QStringList{QStringLiteral("connectivityHooks"), QStringLiteral("deviceUuid"),
                                  QStringLiteral("platformChecks"), QStringLiteral("appVersionCache"),
                                  QStringLiteral("biometryAvailability"), QStringLiteral("cryptography"),
                                  QStringLiteral("engineHooks"), QStringLiteral("registerServices"),
                                  QStringLiteral("vaultList"), QStringLiteral("autolockWatcher"),
                                  QStringLiteral("browserSetupPreferences"),
                                  QStringLiteral("browserSetupPreferences done"), QStringLiteral("startServerSocket"),
                                  QStringLiteral("sessionLockListener"), QStringLiteral("periodicTasks")}));
}

// Every name the screens open (the whole list of ScreenNames.h, which is the
// only way to open one) has its builder once the program's own start has run.
TEST_F(StartSequenceTest, EveryScreenNameTheProgramOpensIsRegisteredByItsStart) {
    testsupport::ScopedEmergencyMessageFetcher emergencyMessages;
    // Registrations outlast a single test, so they are all removed first. Otherwise a name
    // registered by an earlier test would hide one that this start leaves out.
    for (const ScreenName name : ScreenNames::all) ScreenFactory::unregisterScreen(name.text());
    run(programSteps());
    ASSERT_NE(qobject_cast<App*>(m_window->centralWidget()), nullptr);
    // The missing names are collected rather than checked one by one, so a failure prints all of
    // them together.
    QStringList unregistered;
    for (const ScreenName name : ScreenNames::all) {
        if (!ScreenFactory::isRegistered(name.text())) unregistered.append(name.text());
    }
    EXPECT_EQ(unregistered, QStringList());
}

TEST_F(StartSequenceTest, TheAccountScreensTheLoginRowAndTheGeneratorAreTheProgramsOwn) {
    run(programSteps());
    App* app = qobject_cast<App*>(m_window->centralWidget());
    ASSERT_NE(app, nullptr);
    Navigator& navigator = app->navigator();
    for (const char* name : {"InternetAccountCreationScreen", "InternetAccountEditionScreen", "NewTotpScanScreen",
                             "LoginSuggestions", "showPasswordGeneratorBottomSheet"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ScreenFactory::isRegistered(QString::fromLatin1(name)));
    }

    // The creation screen, empty and from a one-time-password link.
    navigator.push(ScreenFactory::create(ScreenNames::InternetAccountCreationScreen));
    testsupport::drainEvents();
    auto* creation = qobject_cast<InternetAccountCreationScreen*>(navigator.top());
    ASSERT_NE(creation, nullptr);
    // Even an empty form offers one address field to type in.
    EXPECT_EQ(creation->form()->urlFields().size(), 1u);
    EXPECT_TRUE(creation->form()->saveButton()->isEnabled());
    navigator.pop();
    // The link's issuer is expected back as the title of the form, and its descriptor as the
    // form's one-time password.
    const TotpInitialData link{QStringLiteral("Issuer"), QStringLiteral("alice"), TotpUrlDescriptor::fromSecret(QStringLiteral("ABCDEFGH"))};
    navigator.push(ScreenFactory::create(ScreenNames::InternetAccountCreationScreen,
                                         ScreenArguments().set(QStringLiteral("totpInitialData"), link)));
    testsupport::drainEvents();
    creation = qobject_cast<InternetAccountCreationScreen*>(navigator.top());
    ASSERT_NE(creation, nullptr);
    EXPECT_EQ(creation->form()->titleField()->text(), QStringLiteral("Issuer"));
    EXPECT_EQ(creation->form()->totp(), std::optional<TotpUrlDescriptor>(link.totp));
    navigator.pop();

    // The sheet with the program's generators: 16 characters, a six-digit PIN.
    navigator.push(ScreenFactory::builderOf(QStringLiteral("showPasswordGeneratorBottomSheet"))({}));
    testsupport::drainEvents();
    auto* sheet = qobject_cast<PasswordGenerator*>(navigator.top());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text(PasswordGenerator::withSpecialCharacters).size(), 16);
    EXPECT_EQ(sheet->text(PasswordGenerator::withoutSpecialCharacters).size(), 16);
    // The anchors demand exactly six digits. The PIN is compared as text, so one that begins with
    // zeros, such as 004217, is accepted at its full length.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(sheet->text(PasswordGenerator::pin)).hasMatch());
    EXPECT_FALSE(sheet->text(PasswordGenerator::passphrase).isEmpty());
    // Escape closes the sheet. As both creation screens were popped before, only the vault list
    // may then remain.
    QTest::keyClick(sheet, Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_EQ(navigator.routeNames(), QStringList{QStringLiteral("VaultListScreen")});

    // The login row for another screen's form follows the texts typed there.
    loginSuggestionsState().setValue(std::make_shared<const QStringList>(QStringList{QStringLiteral("alice@mail.fr")}));
    // Declared before the row, whose callback holds a reference to it, so it is still there for as
    // long as the row can call back.
    QString chosen;
    const std::function<void(QString)> onSelected = [&chosen](QString login) { chosen = std::move(login); };
    // This row is never pushed on the navigator, so the test owns it and destroys it.
    std::unique_ptr<Route> row(ScreenFactory::builderOf(QStringLiteral("LoginSuggestions"))(
        ScreenArguments().set(QStringLiteral("typed"), QStringLiteral("bob")).set(QStringLiteral("onSelected"), onSelected)));
    auto* suggestions = row->findChild<LoginSuggestions*>();
    ASSERT_NE(suggestions, nullptr);
    EXPECT_TRUE(suggestions->pills()->pillModel()->texts().isEmpty());
    row->setProperty("typed", QStringLiteral("ALI"));
    EXPECT_EQ(suggestions->pills()->pillModel()->texts(), QStringList{QStringLiteral("alice@mail.fr")});
    EXPECT_EQ(row->sizeHint().height(), SuggestionPills::rowHeight);
    // Emits the signal for the pill at index 0 in place of a click; the row has to turn that index
    // back into the login it hands to onSelected.
    emit suggestions->pills()->chosen(0);
    EXPECT_EQ(chosen, QStringLiteral("alice@mail.fr"));
    row.reset();
    // The suggestions are shared state that outlives the test, so they are emptied again once the
    // row that shows them is gone.
    loginSuggestionsState().setValue(std::make_shared<const QStringList>());
}

// The session lock on a running App: with the current vault's preference
// true, the vaults are locked and the screens go back to the first route;
// with it false, the current vault and the screens stay.
class SessionLockOnTheAppTest : public sessionlocktest::SessionLockVaults {
protected:
    // The App goes before the vaults of the base class, and the queued events run in between, so
    // no screen is left when the vaults are taken down.
    void TearDown() override {
        m_app.reset();
        testsupport::drainEvents();
        SessionLockVaults::TearDown();
    }
    std::unique_ptr<App> m_app;
};

TEST_F(SessionLockOnTheAppTest, AfterLockingAllTheNavigatorShowsItsFirstRoute) {
    for (const auto preference : {sessionlocktest::AutolockPreference::True, sessionlocktest::AutolockPreference::False}) {
        SCOPED_TRACE(sessionlocktest::describePreference(preference));
        // Fresh vaults for each pass: the first pass locks them all, while the second expects a
        // lock count of 0 on the current one.
        restartVaults();
        setPreference(1, preference);
        setCurrentVault(1, false);
        BusinessLogicSteps logic = BusinessLogicSteps::production(nullptr);
        // Runs just this one step of the business logic, which is enough for the lock message sent
        // below to be heard.
        logic.sessionLockListener();
        m_app = std::make_unique<App>();
        // The vault screen's way back, as it registers it while it lives.
        const Subscription vaultScreenReturn = VaultScreenReturn::registerReturn([this] { m_app->navigator().popToFirst(); });
        // Two routes are pushed above the vault list, so the stack is three deep before the lock:
        // either it falls back to the first route or it stays at 3.
        m_app->navigator().push(new Route(QStringLiteral("VaultScreen")));
        m_app->navigator().push(new Route(QStringLiteral("SettingsScreen")));

        // Delivers the desktop's lock as the platform sends it, through the channel's method call,
        // and waits for its task to end. The App must still exist at this point, because the
        // registered way back uses its navigator.
        testsupport::runTask(TessarynPlatformChannel::onMethodCall(
            QString::fromLatin1(TessarynPlatformChannel::kPlatformSessionLock)));

        if (preference == sessionlocktest::AutolockPreference::True) {
            EXPECT_TRUE(everyVaultLockedOnce());
            EXPECT_EQ(m_app->navigator().routeNames(), QStringList{QStringLiteral("VaultListScreen")});
        } else {
            // The current vault stays unlocked (the others lock by their own default).
            EXPECT_EQ(persoA->lockCalls, 0);
            EXPECT_EQ(m_app->navigator().depth(), 3);
        }
        // Each pass builds its own App, so this one and its queued events are cleared before the
        // vaults are restarted.
        m_app.reset();
        testsupport::drainEvents();
    }
}

}  // namespace
