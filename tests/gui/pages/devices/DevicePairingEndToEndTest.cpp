// Pairing end to end through the screens: the code screen of a device that
// holds a personal vault and the pairing screen of the new device, over the
// real pairing stories against the fake personal server. The code shown on
// one is typed on the other, which then opens the paired vault; leaving the
// code screen while its transfer is pending, and confirming, cancels it.

#include "business_logic/stories/perso_vault_creation/PersoStoriesTestFixture.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "gui/app/Navigator.h"
#include "gui/pages/devices/ConnectNewDeviceScreen.h"
#include "gui/pages/devices/DeviceScreens.h"
#include "gui/pages/devices/VaultPairingScreen.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"
#include "gui/widgets/TextFields.h"
#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"
#include "support/gui/GuiTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace device_pairing_end_to_end_test {

using namespace persostorytest;

// Adds a window and a navigator to the story fixture. Both devices live in this one process and
// share the navigator and the vault list, so device B's vault is added beside device A's.
class DevicePairingEndToEndTest : public PersoStoriesTest {
protected:
    void SetUp() override {
        PersoStoriesTest::SetUp();
        registerDeviceScreens();
        // This replaces the vault screen with a bare route and notes the two flags it was opened
        // with. The test can then read how pairing ended, for example VaultScreen(false, true),
        // without building the real screen.
        ScreenFactory::registerScreen(QStringLiteral("VaultScreen"), [this](const ScreenArguments& args) -> Route* {
            const auto text = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
            vaultScreens.append(QStringLiteral("VaultScreen(%1, %2)")
                                    .arg(text(*args.get<bool>(QStringLiteral("shouldPromptPasswordSetup"))),
                                         text(*args.get<bool>(QStringLiteral("shouldSuggestBiometry")))));
            return new Route(QStringLiteral("VaultScreen"));
        });
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        // The bottom route stays for the whole test, so a depth of 1 means that each screen pushed
        // since has gone.
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        guitest::showActive(*window);
    }
    void TearDown() override {
        // The window takes the navigator and its screens with it, and it goes first, while the
        // stories and the fake server they use are still up.
        window.reset();
        testsupport::drainEvents();
        // The factory's registrations are static and outlive the test. The VaultScreen one
        // captures this fixture, so leaving it would let a later test call into a destroyed
        // object.
        for (const char* name : {"PersoDeviceListView", "ProDeviceListView", "ConnectNewDeviceScreen",
                                 "VaultPairingScreen", "VaultScreen"})
            ScreenFactory::unregisterScreen(QString::fromLatin1(name));
        // The accessor returns a reference to a static hook, which is emptied so that it doesn't
        // carry over to the next test.
        PersoPairingStories::goToPairing() = nullptr;
        PersoStoriesTest::TearDown();
    }

    // Device A's code screen, its code generated: the code as the screen shows it.
    QString generateOnCodeScreen(ConnectNewDeviceScreen*& screen) {
        navigator->push(ScreenFactory::create(ScreenNames::ConnectNewDeviceScreen));
        testsupport::drainEvents();
        // The cast gives null when another screen is on top. The function then returns an empty
        // string and leaves the caller's pointer null, which is why callers assert on the pointer
        // before they use it.
        screen = qobject_cast<ConnectNewDeviceScreen*>(navigator->top());
        if (!screen) return {};
        QTest::mouseClick(screen->generateButton(), Qt::LeftButton);
        // The code comes from the real story, which answers asynchronously, so the loop runs until
        // the view appears. If it doesn't, the empty string returned below makes the caller's
        // checks fail instead of crashing here.
        testsupport::spinUntil([&] { return screen->codeView() != nullptr; });
        return screen->codeView() ? screen->codeView()->codeLabel()->text() : QString();
    }

    // Keeps the order in which the toasts were shown. The tests look at the last of a kind, so
    // earlier toasts of the same kind do no harm.
    std::vector<std::pair<TessarynNotifications::Kind, QString>> toastsOf(TessarynNotifications::Kind kind) const {
        std::vector<std::pair<TessarynNotifications::Kind, QString>> found;
        for (const auto& toast : toasts->shown)
            if (toast.first == kind) found.push_back(toast);
        return found;
    }

    // Owns the navigator, whose raw pointer below is valid only until this is reset.
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    // One entry for each vault screen created; the pairing test waits for the first.
    QStringList vaultScreens;
};

TEST_F(DevicePairingEndToEndTest, TheCodeShownOnOneDeviceTypedOnTheOtherOpensThePairedVault) {
    const auto deviceA = createDeviceA();
    ConnectNewDeviceScreen* codeScreen = nullptr;
    const QString code = generateOnCodeScreen(codeScreen);
    ASSERT_NE(codeScreen, nullptr);
    // The generated code must pass the validator of the input it will be typed into; nullopt means
    // that it found no error.
    ASSERT_EQ(PhysicalDataTransferCodeInput::codeValidator(code), std::nullopt) << code.toStdString();
    EXPECT_EQ(codeScreen->codeView()->qrCode()->text(), PersoPairingStories::buildPairingLink(code));

    // Device B: the pairing screen, the code typed as shown.
    nameThisDevice(QStringLiteral("laptop-b"));
    // The code screen of device A stays open underneath, as it would on a real second machine, and
    // its transfer is still waiting to be fetched.
    navigator->push(ScreenFactory::create(ScreenNames::VaultPairingScreen));
    testsupport::drainEvents();
    auto* pairing = qobject_cast<VaultPairingScreen*>(navigator->top());
    ASSERT_NE(pairing, nullptr);
    QTest::keyClicks(pairing->nameField()->lineEdit(), QStringLiteral("Perso B"));
    pairing->codeInput()->field()->lineEdit()->setFocus();
    // The code goes in key by key, exactly as displayed, so whatever the field does while the user
    // types has to give back the same text.
    QTest::keyClicks(pairing->codeInput()->field()->lineEdit(), code);
    EXPECT_EQ(pairing->codeInput()->code(), code);
    QTest::mouseClick(pairing->scaffold()->continueButton(), Qt::LeftButton);
    // The vault screen is created at the end of the pairing, so its appearance marks the whole
    // exchange as done.
    testsupport::spinUntil([&] { return !vaultScreens.isEmpty(); });

    EXPECT_EQ(vaultScreens, QStringList{QStringLiteral("VaultScreen(false, true)")});
    // Neither the pairing screen nor device A's code screen is left under the vault, so going back
    // leads to the vault list.
    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}));
    const auto successes = toastsOf(TessarynNotifications::Kind::success);
    ASSERT_FALSE(successes.empty());
    EXPECT_EQ(successes.back().second, QStringLiteral("Vault Perso B created"));
    EXPECT_EQ(currentVault().value(), (CurrentVault{2, false}));
    // Device A's vault is the first entry and the paired one is added after it with id 2, the id
    // that is current above.
    ASSERT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList.size(), 2u);
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList[1],
              (PersoVaultPublicDescription{2, QStringLiteral("Perso B")}));
    // The transfer is read from the server once; a second fetch would mean that the new device had
    // asked again for something it already had.
    EXPECT_EQ(transferFetches(), 1u);
}

TEST_F(DevicePairingEndToEndTest, LeavingWhileTheTransferIsPendingAsksThenCancelsItOnTheServer) {
    const auto deviceA = createDeviceA();
    ConnectNewDeviceScreen* codeScreen = nullptr;
    const QString code = generateOnCodeScreen(codeScreen);
    ASSERT_NE(codeScreen, nullptr);
    // The baseline for what follows: one transfer on the server, which staying must keep and
    // cancelling must remove.
    ASSERT_EQ(transfers.transfers().size(), 1u);

    // Stay: the screen and its transfer remain.
    QTest::keyClick(codeScreen->codeView()->copyButton(), Qt::Key_Escape);
    // The real story does its work asynchronously before it asks, so the dialog isn't there right
    // after the key press.
    testsupport::spinUntil([&] { return qobject_cast<ConfirmationDialog*>(navigator->top()) != nullptr; });
    auto* question = qobject_cast<ConfirmationDialog*>(navigator->top());
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    testsupport::drainEvents();
    // The pointer is compared, so it must be the same screen and not a new one showing the same
    // code.
    EXPECT_EQ(navigator->top(), codeScreen);
    EXPECT_EQ(transfers.transfers().size(), 1u);
    EXPECT_EQ(codeScreen->codeView()->codeLabel()->text(), code);

    // Cancel and quit, by the back arrow this time.
    QTest::mouseClick(codeScreen->backButton(), Qt::LeftButton);
    testsupport::spinUntil([&] { return qobject_cast<ConfirmationDialog*>(navigator->top()) != nullptr; });
    question = qobject_cast<ConfirmationDialog*>(navigator->top());
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
    // The dialog and the code screen both have to go, which leaves only the vault list.
    testsupport::spinUntil([&] { return navigator->depth() == 1; });
    EXPECT_EQ(navigator->routeNames(), QStringList{QStringLiteral("VaultListScreen")});
    // One call over both attempts to leave, so answering with stay sent no cancellation.
    EXPECT_EQ(fake.countOf(QStringLiteral("cancelOneTimeSync")), 1u);
    EXPECT_TRUE(transfers.transfers().empty());
    const auto infos = toastsOf(TessarynNotifications::Kind::info);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back().second, QStringLiteral("Pairing procedure cancelled"));
}

}  // namespace device_pairing_end_to_end_test
