// The Pro set-up address screen over the real configuration story against a
// fake Pro server on 127.0.0.1: the loader names the bank, the next screen
// shows the server's bank name, and a "not found" answer is the red text.

#include "gui/pages/vault_creation/ProVaultCreationScreens.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/Buttons.h"
#include "support/FakeProConfigRoutes.h"
#include "support/FakeProServer.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pro_vault_address_end_to_end_test {

using testsupport::FakeProAccount;
using testsupport::FakeProConfigRoutes;
using testsupport::FakeProServer;
using testsupport::FakeReply;

// Types a local fake server's address into the address screen, lets the HTTP layer fetch the
// configuration, and checks the loader texts and the screen or error that follows. SetUp prepares
// the layer, the server's answer, the registered screens and the window; continueWithServer then
// drives the screen and returns once another route is on top or the error is shown. A test that
// wants a different answer has to script it on the server before that call.
class ProVaultAddressEndToEndTest : public httplayertest::HttpLayerTest {
public:
    void SetUp() override {
        HttpLayerTest::SetUp();
        setUpLayer(QStringLiteral("http://127.0.0.1:9"));
        // The tags in the name reveal a label that interprets markup: the name has to come out
        // again with them intact.
        server.state().bankConfig = Json{{"bankName", "Banque du Nord <i>SA</i>"}};
        registerProVaultCreationScreens();
        // Done before the subscription below, so this change cannot add to the recorded messages.
        hideLoader();
        m_loader = loadingStateNotifier().subscribe([this](const LoadingState& state) {
            if (state.message) loaderMessages.append(*state.message);
        });
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        guitest::showActive(*window);
    }
    void TearDown() override {
        // Dropped first, because its callback writes to this fixture and the loader is changed
        // once more further down.
        m_loader = {};
        window.reset();
        testsupport::drainEvents();
        for (const char* name :
             {"CreateProVaultScreen", "ProVaultSsoOrMailConfigScreen", "ProVaultEmailSetupScreen", "EmailConfirmationScreen"})
            ScreenFactory::unregisterScreen(QString::fromLatin1(name));
        hideLoader();
        HttpLayerTest::TearDown();
    }

    // Types the server's address and presses "Continue"; waits until the story has answered.
    CreateProVaultScreen* continueWithServer() {
        navigator->push(ScreenFactory::create(ScreenNames::CreateProVaultScreen));
        testsupport::drainEvents();
        auto* screen = qobject_cast<CreateProVaultScreen*>(navigator->top());
        // Null when the top route is not the address screen; the tests assert on it before reading
        // anything.
        if (!screen) return nullptr;
        screen->addressField()->lineEdit()->setFocus();
        QTest::keyClicks(screen->addressField()->lineEdit(), server.serverUrl());
        QTest::mouseClick(screen->scaffold()->continueButton(), Qt::LeftButton);
        // The answer comes over a network connection, so draining the queue once would not be
        // enough. Success changes the top route and failure shows the label, so either one ends
        // the wait.
        testsupport::spinUntil([&] {
            return navigator->top() != screen || !screen->errorLabel()->isHidden();
        });
        return screen;
    }

    // Has to stay above config, which is built from it: members are constructed in declaration
    // order.
    FakeProServer server{FakeProAccount{}};
    FakeProConfigRoutes config{server};
    ScopedControlFakes controls;
    QStringList loaderMessages;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;

private:
    Subscription m_loader;
};

TEST_F(ProVaultAddressEndToEndTest, TheServersConfigurationLeadsToTheEmailScreenWithItsBankName) {
    ASSERT_NE(continueWithServer(), nullptr);
    EXPECT_EQ(loaderMessages, QStringList{QStringLiteral("Verifying Banque du Nord <i>SA</i>...")});
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    EXPECT_EQ(navigator->top()->routeName(), QStringLiteral("ProVaultEmailSetupScreen"));
    QStringList texts;
    for (const QLabel* label : navigator->top()->findChildren<QLabel*>()) {
        // Rich-text labels are left out, since one could hold the same string and still draw the
        // tags as italics.
        if (label->textFormat() == Qt::PlainText) texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Banque du Nord <i>SA</i>")));
}

TEST_F(ProVaultAddressEndToEndTest, ANotFoundAnswerIsTheTranslatedRedText) {
    server.reply(QStringLiteral("bank-config"), FakeReply::status(404));
    CreateProVaultScreen* screen = continueWithServer();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(navigator->top(), screen);
    EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("Tessaryn PRO route not found."));
    // The loader's text contains the bank's name, which a 404 never delivers, so no message may
    // have appeared.
    EXPECT_TRUE(loaderMessages.isEmpty());
}

}  // namespace pro_vault_address_end_to_end_test
