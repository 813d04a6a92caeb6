// An invitation end to end through the screens: the invitation screens of
// one personal vault and the code entry and naming screens of another, over
// the real trusted-contact stories against the fake personal server. The code
// shown on one side is typed on the other, as its user would.

#include "business_logic/stories/perso_vault/TrustedContactTestFixture.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/stories/trusted_contacts/ContactProtocolStories.h"
#include "gui/app/Navigator.h"
#include "gui/pages/trusted_contacts/NewContactScreens.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"
#include "gui/widgets/QrCodeView.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/TransferCodeView.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace contact_invitation_end_to_end_test {

using namespace contactstest;

// One window and one navigator serve both people in turn: the test switches the current vault from
// 1 to 2 and pushes the other person's screens over the same two base routes.
class ContactInvitationEndToEndTest : public TrustedContactTest {
protected:
    void SetUp() override {
        TrustedContactTest::SetUp();
        controls = std::make_unique<ScopedControlFakes>();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        // These two routes stay at the bottom of the stack, so a depth of 2 means that the screens
        // pushed by the test are gone.
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        navigator->push(new Route(QStringLiteral("VaultScreen")));
        guitest::showActive(*window);
    }
    void TearDown() override {
        // The window goes first and takes the navigator, its child, with it. Deletions still
        // queued then run while the control fakes and the base fixture's objects exist, so a
        // screen being destroyed can still reach them.
        window.reset();
        testsupport::drainEvents();
        controls.reset();
        TrustedContactTest::TearDown();
    }

    template <class T>
    T* topAs() const {
        // Null when the top route is of another type, which lets the same call serve as the
        // waiting condition and as the check after it.
        return qobject_cast<T*>(navigator->top());
    }
    // Replaces what the field holds by key events, as a user would. The old text is deleted first,
    // so a prefilled name does not end up joined to the typed one.
    static void retype(FreezeSafeTextFormField* field, const QString& text) {
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(field->lineEdit(), text);
    }

    std::unique_ptr<ScopedControlFakes> controls;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

TEST_F(ContactInvitationEndToEndTest, TheCodeShownToTheInviterTypedByTheInvitedMakesThemContacts) {
    // Alice invites Bob.
    setCurrentVault(1, false);
    // Pushed after the switch to vault 1, so the screen opens with Alice's vault as the current
    // one.
    navigator->push(new NewContactScreen);
    testsupport::drainEvents();
    auto* invitation = topAs<NewContactScreen>();
    ASSERT_NE(invitation, nullptr);
    QTest::keyClicks(invitation->contactNameField()->lineEdit(), QStringLiteral("Bob"));
    retype(invitation->myNameField(), QStringLiteral("Alice"));
    QTest::mouseClick(invitation->nextButton(), Qt::LeftButton);
    // The next screen may come some event loop turns after the click, so the test waits for it;
    // the null check below then stops the test before a missing screen is used.
    testsupport::spinUntil([&] { return topAs<NewContactQRScreen>() != nullptr; });
    auto* shown = topAs<NewContactQRScreen>();
    ASSERT_NE(shown, nullptr);
    // A copy of the text: Alice's screen is closed before Bob types the code.
    const QString code = shown->codeView()->codeLabel()->text();
    // The validator answers with no value when the code is well formed, so the inviter's code is
    // checked against the rule of the field it will be typed in.
    ASSERT_EQ(PhysicalDataTransferCodeInput::codeValidator(code), std::nullopt) << code.toStdString();
    EXPECT_EQ(shown->codeView()->qrCode()->text(),
              ContactProtocolStories::storyBuildContactProtocolUrlForQRDisplay(code, QStringLiteral("Alice")));
    EXPECT_TRUE(shown->messageLabel()->text().contains(QStringLiteral("/contact-protocol?name=Alice&code=") + code));
    ASSERT_EQ(alice->trustedContacts().size(), 1u);
    QTest::mouseClick(shown->finishButton(), Qt::LeftButton);
    testsupport::drainEvents();
    // Finish removes both invitation screens, the form as well as the code.
    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}));

    // Bob types the code Alice showed him.
    setCurrentVault(2, false);
    navigator->push(new NewContactScanScreen);
    testsupport::drainEvents();
    auto* scan = topAs<NewContactScanScreen>();
    ASSERT_NE(scan, nullptr);
    QTest::keyClicks(scan->codeInput()->field()->lineEdit(), code);
    // The field must give back the code exactly as shown, after whatever it does to the keys while
    // they are typed.
    EXPECT_EQ(scan->codeInput()->code(), code);
    QTest::mouseClick(scan->validateButton(), Qt::LeftButton);
    testsupport::spinUntil([&] { return topAs<NewContactSetNameScreen>() != nullptr; });
    auto* naming = topAs<NewContactSetNameScreen>();
    ASSERT_NE(naming, nullptr) << controls->toasts->shown.join(u'\n').toStdString();
    // The field starts with the name Alice typed for herself on her side, which shows that it
    // travelled with the invitation.
    EXPECT_EQ(naming->nameField()->text(), QStringLiteral("Alice"));
    retype(naming->nameField(), QStringLiteral("Alice & co"));
    // Return in the field submits the name; no button is clicked here.
    QTest::keyClick(naming->nameField()->lineEdit(), Qt::Key_Return);
    testsupport::spinUntil([&] { return navigator->depth() == 2; });

    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}));
    // A fatal check, because last() must not be called on an empty list.
    ASSERT_FALSE(controls->toasts->shown.isEmpty());
    EXPECT_EQ(controls->toasts->shown.last(), QStringLiteral("success: Trusted contact Alice & co added"));
    ASSERT_EQ(bob->trustedContacts().size(), 1u);
    // Bob's own wording is stored, not the name that came with the invitation.
    EXPECT_EQ(bob->trustedContacts().front().name, QStringLiteral("Alice & co"));
    EXPECT_TRUE(m_reporter->reports.empty());
}

}  // namespace contact_invitation_end_to_end_test
