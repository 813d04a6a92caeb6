// The new-contact screens over the recording contact stories: the name rule
// on both name screens, the invitation and its message, the code entry's
// outcomes, a pasted invitation link, and the naming of the new contact.

#include "gui/pages/trusted_contacts/NewContactScreens.h"

#include "business_logic/services/DateFormatter.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/FitTitleLabel.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"
#include "gui/widgets/QrCodeView.h"
#include "gui/widgets/TransferCodeView.h"
#include "gui/widgets/ValueButtons.h"
#include "gui/pages/trusted_contacts/ContactTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

namespace new_contact_screens_test {

using namespace contacttest;

// Adds real key typing to the shared contact fixture; the tests below use its contact state,
// recording stories, navigator and fakes.
class NewContactScreensTest : public ContactScreenTest {
public:
    // Goes through key events, not setText(), so the field reacts as it does to a user. Selecting
    // all and pressing Delete first removes a prefilled name; with an empty text no further key is
    // sent, so the field is simply left empty.
    static void typeInto(FreezeSafeTextFormField* field, const QString& text) {
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(field->lineEdit(), text);
    }
};

TEST_F(NewContactScreensTest, BothNameScreensRefuseAnEmptyNameAndAnExactDuplicate) {
    // Bob is the name the cases collide with; Carol shows that a list of several contacts is
    // searched.
    state.set({contact(QStringLiteral("r1"), QStringLiteral("Bob")), contact(QStringLiteral("r2"), QStringLiteral("Carol"))});
    // The initial name goes both to the validator and to the invitation screen. An error of
    // nullopt means that the name is accepted and exactly one story must run.
    struct Case {
        const char* name;
        QString typed;
        std::optional<QString> initialName;
        std::optional<QString> error;
    };
    // The comparison is exact: "Bob" is taken by r1, while "bob" passes. "Bob" also passes when it
    // is the initial name, although r1 bears it, because a name that was already there is no new
    // duplicate.
    const std::vector<Case> cases = {
        {"empty", QString(), std::nullopt, QStringLiteral("This field is required")},
        {"exact duplicate", QStringLiteral("Bob"), std::nullopt, QStringLiteral("Name already taken")},
        {"differs in case", QStringLiteral("bob"), std::nullopt, std::nullopt},
        {"the initial name", QStringLiteral("Bob"), QStringLiteral("Bob"), std::nullopt},
        {"another name", QStringLiteral("Dave"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule is asked directly first, then through each screen, so a failure shows whether
        // the rule or a screen's use of it is broken.
        EXPECT_EQ(contactNameValidator(c.typed, c.initialName, trustedContactListState().value()), c.error);

        // The invitation screen: no story when refused.
        stories->calls.clear();
        // A new screen for each case, so no error text or typed name carries over from the one
        // before.
        auto* invitation = pushed(new NewContactScreen(c.initialName));
        typeInto(invitation->contactNameField(), c.typed);
        QTest::mouseClick(invitation->nextButton(), Qt::LeftButton);
        testsupport::drainEvents();
        EXPECT_EQ(invitation->contactNameField()->errorText(), c.error);
        // A refused name must stop before the story, an accepted one must call it once; the calls
        // were cleared above, so the count belongs to this press alone.
        EXPECT_EQ(stories->calls.size(), c.error ? 0u : 1u);
        navigator->popRoute(invitation);

        // The naming screen has no initial name: only its own rule.
        if (c.initialName) continue;
        stories->calls.clear();
        // The relationship r9 is not in the contact list, so the prefilled Alice collides with
        // nobody and only the typed name decides.
        auto* naming = pushed(new NewContactSetNameScreen(TrustedContactData{QStringLiteral("k"), QStringLiteral("Alice"),
                                                                            QStringLiteral("r9"), std::nullopt}));
        EXPECT_EQ(naming->nameField()->text(), QStringLiteral("Alice"));
        typeInto(naming->nameField(), c.typed);
        // Submitted with Return here and with the button on the invitation screen, so the rule is
        // checked behind both ways of submitting.
        QTest::keyClick(naming->nameField()->lineEdit(), Qt::Key_Return);
        testsupport::drainEvents();
        EXPECT_EQ(naming->nameField()->errorText(), c.error);
        EXPECT_EQ(stories->calls.size(), c.error ? 0u : 1u);
        navigator->popRoute(naming);
    }
}

TEST_F(NewContactScreensTest, AnInvitationOpensItsCodeScreenAndAFailureKeepsWhatWasTyped) {
    // Set before the screen is made, since the field for one's own name is expected to be
    // prefilled from it on opening.
    state.setVaultName(QStringLiteral("Perso #1"));
    auto* screen = pushed(new NewContactScreen);
    EXPECT_EQ(screen->myNameField()->text(), QStringLiteral("Perso #1"));
    EXPECT_EQ(screen->contactNameField()->lineEdit()->placeholderText(), QStringLiteral("Ex: Alice"));
    // The focus in the first empty field.
    EXPECT_TRUE(screen->contactNameField()->lineEdit()->hasFocus());
    // Captured by reference below, so that one scripted outcome serves both attempts: the first
    // fails, then the flag is turned and the same screen is submitted again.
    bool fails = true;
    stories->outcomes[QStringLiteral("storyInviteNewTrustedContact")] =
        [&fails](RecordingContactScreenStories::Call& call) -> QCoro::Task<> {
        if (fails) call.onError();
        else call.onCode(codeTransfer());
        // Without a co_await in the body, this co_return is what makes the lambda a coroutine and
        // lets it return a task.
        co_return;
    };
    // Typed without a click or a clearing first: the field is empty and already has the focus, as
    // checked above.
    QTest::keyClicks(screen->contactNameField()->lineEdit(), QStringLiteral("Tom & Jerry"));
    QTest::keyClick(screen->contactNameField()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    // Stops the test before calls[0] is read if no story was recorded.
    ASSERT_EQ(stories->calls.size(), 1u);
    EXPECT_EQ(stories->calls[0].text, QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(stories->calls[0].initialName, std::nullopt);
    EXPECT_EQ(stories->calls[0].myName, QStringLiteral("Perso #1"));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("error: An error occurred.")});
    // After a failure the user can try again at once: the screen stays on top and the typed name
    // is not lost.
    EXPECT_EQ(navigator->top(), screen);
    EXPECT_EQ(screen->contactNameField()->text(), QStringLiteral("Tom & Jerry"));

    // An empty name of one's own does not block the invitation.
    fails = false;
    typeInto(screen->myNameField(), QString());
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    testsupport::drainEvents();
    // The calls were not cleared after the failure, so the second attempt is the entry at index 1.
    ASSERT_EQ(stories->calls.size(), 2u);
    EXPECT_EQ(stories->calls[1].myName, QString());
    // The cast gives null when another screen is on top, and the assertion then ends the test
    // before the pointer is used.
    auto* code = qobject_cast<NewContactQRScreen*>(navigator->top());
    ASSERT_NE(code, nullptr);
    // The name in the link is one's own, not the contact's. It was emptied before this attempt, so
    // the link carries "name=" with nothing after it, yet keeps its code.
    EXPECT_EQ(code->codeView()->qrCode()->text(), QStringLiteral("tessaryn://contact-protocol?name=&code=") + kCode);
    // The mouse cannot select the message, so the copy button is the way to the clipboard, and it
    // marks the text as sensitive.
    EXPECT_FALSE(code->messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::mouseClick(code->copyMessageButton(), Qt::LeftButton);
    ASSERT_EQ(controls.clipboard->copies.size(), 1u);
    EXPECT_EQ(controls.clipboard->copies[0].value, code->messageLabel()->text());
    EXPECT_TRUE(controls.clipboard->copies[0].isSensitive);
    QTest::mouseClick(code->finishButton(), Qt::LeftButton);
    testsupport::drainEvents();
    // Finishing leaves the code screen and the invitation screen under it, not just the top one.
    EXPECT_EQ(navigator->top()->routeName(), QStringLiteral("VaultScreen"));
}

TEST(ContactInvitationMessageTest, TheMessageInEachLanguageWithItsLinkEncoded) {
    // The qualified name is needed: the new variable already hides the function of the same name
    // within its own initializer.
    const DateTimeValue expiry = contacttest::expiry();
    const QString link =
        buildContactInvitationLink(QStringLiteral("Tom & Jerry"), kCode, QStringLiteral("https://app.example.com"));
    // The name must be percent-encoded: a bare "&" would end the name parameter after "Tom ", so
    // it becomes %26 and the spaces become %20.
    EXPECT_EQ(link, QStringLiteral("https://app.example.com/contact-protocol?name=Tom%20%26%20Jerry&code=") + kCode);
    // A bare "#" would start the fragment and cut the code off the query, so it becomes %23.
    EXPECT_EQ(buildContactInvitationLink(QStringLiteral("Perso #1"), kCode, QStringLiteral("https://app.example.com")),
              QStringLiteral("https://app.example.com/contact-protocol?name=Perso%20%231&code=") + kCode);
    EXPECT_EQ(buildContactInvitationLink(QStringLiteral("Alice"), kCode, QStringLiteral("https://app.example.com")),
              QStringLiteral("https://app.example.com/contact-protocol?name=Alice&code=") + kCode);
    {
        // Only the two formatting helpers take this locale; the message itself uses the current
        // language, which this block expects to be English.
        const QLocale locale(QStringLiteral("en"));
        EXPECT_EQ(getLocalizedYMDSlashDateString(expiry, locale), QStringLiteral("3/14/2026"));
        // The date is written out, but the time comes from the helper that formats it for the
        // locale. The space before the full stop after the link keeps that stop from being read as
        // part of the code.
        EXPECT_EQ(buildContactInvitationMessage(AppLocalizations::current(), link, expiry),
                  QStringLiteral("Hello,\nI would like to be able to share passwords with you via Tessaryn. It is a free "
                                 "and secure password manager app.\n\nSimply click on this link to accept this "
                                 "invitation: ") +
                      link +
                      QStringLiteral(" .\n\nNotice this link is private and can only be used once. It cannot be shared. "
                                     "It will expire on 3/14/2026 at ") +
                      getLocalizedHmTimeString(expiry, locale) + u'.');
    }
    {
        // Holds for this block only. The same link and expiry must now give day before month with
        // a leading zero, a 24-hour time, and a no-break space before the colon.
        guitest::ScopedLanguage french(AppLanguage::french);
        EXPECT_EQ(buildContactInvitationMessage(AppLocalizations::current(), link, expiry),
                  QStringLiteral("Bonjour,\nJ'aimerais pouvoir partager des mots de passe avec vous via Tessaryn. C'est "
                                 "une application gratuite et sécurisée de gestion de mots de passe.\n\nCliquez "
                                 "simplement sur ce lien pour accepter cette invitation\u00A0: ") +
                      link +
                      QStringLiteral(" .\n\nNotez que ce lien est privé et ne peut être utilisé qu'une seule fois. Il ne "
                                     "peut pas être partagé. Il expirera le 14/03/2026 à 15:07."));
    }
}

TEST_F(NewContactScreensTest, TheCodeEntryToastsEachFailureAndOpensTheNamingOnSuccess) {
    // The success case holds a reference to this, so it must be declared before the cases and
    // outlive them.
    const TrustedContactData data{QStringLiteral("k"), QStringLiteral("Alice"), QStringLiteral("r9"), std::nullopt};
    // The outcome picks the callback that the fake story answers with. An empty toast list marks
    // the success case and selects the branch that expects the naming screen.
    struct Case {
        const char* name;
        std::function<void(RecordingContactScreenStories::Call&)> outcome;
        QStringList toasts;
    };
    const std::vector<Case> cases = {
        {"revoked", [](auto& call) { call.onRevoked(); }, {"error: This invitation has been cancelled."}},
        {"self", [](auto& call) { call.onSelfInvitation(); }, {"error: You cannot be a trusted contact for yourself."}},
        {"other", [](auto& call) { call.onError(); }, {"error: Invalid code"}},
        {"success", [&data](auto& call) { call.onContactData(data); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below compare the whole toast list and expect a single call, so both records
        // must start empty in every round.
        controls.toasts->shown.clear();
        stories->calls.clear();
        auto* screen = pushed(new NewContactScanScreen);
        EXPECT_TRUE(screen->codeInput()->field()->lineEdit()->hasFocus());
        // Set again under the same key in each round, which replaces the outcome of the round
        // before. The callback is copied into the lambda, so it does not depend on the loop's
        // reference.
        stories->outcomes[QStringLiteral("storyRetrieveContactName")] =
            [outcome = c.outcome](RecordingContactScreenStories::Call& call) -> QCoro::Task<> {
            outcome(call);
            co_return;
        };
        QTest::keyClicks(screen->codeInput()->field()->lineEdit(), kCode);
        QTest::mouseClick(screen->validateButton(), Qt::LeftButton);
        testsupport::drainEvents();
        ASSERT_EQ(stories->calls.size(), 1u);
        // The story gets the code just as it was typed: the field's formatting neither adds nor
        // drops a character.
        EXPECT_EQ(stories->calls[0].text, kCode);
        EXPECT_EQ(toasts(), c.toasts);
        if (c.toasts.isEmpty()) {
            auto* naming = qobject_cast<NewContactSetNameScreen*>(navigator->top());
            ASSERT_NE(naming, nullptr);
            EXPECT_EQ(naming->nameField()->text(), QStringLiteral("Alice"));
            // The naming screen lies above the code screen, so it is popped first; the code screen
            // is popped below for both outcomes.
            navigator->popRoute(naming);
        } else {
            // A refused code keeps its screen and its text, so it can be corrected without being
            // typed again.
            EXPECT_EQ(navigator->top(), screen);
            EXPECT_EQ(screen->codeInput()->code(), kCode);
        }
        navigator->popRoute(screen);
        testsupport::drainEvents();
    }
}

TEST_F(NewContactScreensTest, AWrongCodeCallsNoStoryAndAPastedLinkPutsItsCodeIn) {
    auto* screen = pushed(new NewContactScanScreen);
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Type or scan an invitation code (1/2)"));
    // Refused for its format on the screen itself, so the code never reaches the story and the
    // message appears at the field, not as a toast.
    QTest::keyClicks(screen->codeInput()->field()->lineEdit(), QStringLiteral("ABCDEFGH-12345678"));
    QTest::keyClick(screen->codeInput()->field()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_TRUE(stories->calls.empty());
    EXPECT_EQ(screen->codeInput()->field()->errorText(), QStringLiteral("Wrong format"));

    struct Case {
        const char* name;
        QString pasted;
        QString code;
    };
    // The cases run in order on one field. The first replaces the wrong code typed above. The
    // second must then empty the field, so a link without a code value does not leave the former
    // kCode standing.
    const std::vector<Case> cases = {
        {"a contact link", QStringLiteral("tessaryn://contact-protocol?name=Alice%20%26%20Co&code=") + kCode, kCode},
        {"a contact link without a code value", QStringLiteral("tessaryn://contact-protocol?name=Alice&code="),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This is the application's real clipboard, not the fake that records copies, because the
        // paste shortcut reads from it. It is emptied at the end so that no later test finds the
        // link there.
        QApplication::clipboard()->setText(c.pasted);
        screen->codeInput()->field()->lineEdit()->setFocus();
        screen->codeInput()->field()->lineEdit()->selectAll();
        QTest::keyClick(screen->codeInput()->field()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        // The encoded %26 in the name must not split the query, or the code would not be found.
        EXPECT_EQ(screen->codeInput()->code(), c.code);
        // Everything was selected before the paste, so a selection still there would mean that the
        // next key typed wipes the code.
        EXPECT_FALSE(screen->codeInput()->field()->lineEdit()->hasSelectedText());
    }
    // Another host is no invitation: pasted as typed text, through the field's mask.
    screen->codeInput()->setCode(QString());
    // Carries the same valid code and differs in its host, so the inequality below shows that the
    // host decides whether the code is taken out.
    QApplication::clipboard()->setText(QStringLiteral("tessaryn://device-protocol?code=") + kCode);
    QTest::keyClick(screen->codeInput()->field()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_NE(screen->codeInput()->code(), kCode);
    QApplication::clipboard()->clear();
}

TEST_F(NewContactScreensTest, NamingTheContactToastsAndGoesBackToTheVault) {
    // Lies under the naming screen so that a success has two screens to remove, as the route names
    // at the end check.
    auto* scan = pushed(new NewContactScanScreen);
    // The name holds a QString::arg() place marker on purpose: it must reach the story and the
    // toast unchanged, not be filled in as part of the message pattern.
    auto* naming = pushed(new NewContactSetNameScreen(
        TrustedContactData{QStringLiteral("k"), QStringLiteral("Alice %2"), QStringLiteral("r9"), std::nullopt}));
    EXPECT_EQ(naming->titleLabel()->text(), QStringLiteral("Choose the new contact name (2/2)"));
    bool fails = true;
    stories->outcomes[QStringLiteral("storyChooseNewContactName")] =
        [&fails](RecordingContactScreenStories::Call& call) -> QCoro::Task<> {
        if (fails) call.onError();
        else call.onSuccess();
        co_return;
    };
    QTest::mouseClick(naming->validateButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("error: An error occurred.")});
    // The screen stays after a failure, so the second click can submit the same name without any
    // typing.
    EXPECT_EQ(navigator->top(), naming);

    fails = false;
    QTest::mouseClick(naming->validateButton(), Qt::LeftButton);
    testsupport::drainEvents();
    ASSERT_EQ(stories->calls.size(), 2u);
    EXPECT_EQ(stories->calls[1].data.contactRelationshipID, QStringLiteral("r9"));
    EXPECT_EQ(stories->calls[1].text, QStringLiteral("Alice %2"));
    // Only the last toast is compared, as the error of the first attempt is still in the list.
    EXPECT_EQ(toasts().last(), QStringLiteral("success: Trusted contact Alice %2 added"));
    EXPECT_EQ(navigator->routeNames(), (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("VaultScreen")}));
    (void)scan;
}

TEST_F(NewContactScreensTest, TheScreenFactoryOpensTheNamingScreenOfAnInvitationLink) {
    // Registration is global to the process, which is why the test unregisters the screens at its
    // end.
    registerTrustedContactScreens();
    const TrustedContactData data{QStringLiteral("k"), QStringLiteral("Alice"), QStringLiteral("r9"), std::nullopt};
    // The factory gets the contact data as an argument under the key "data"; the prefilled name
    // below shows that it arrived.
    navigator->push(ScreenFactory::create(ScreenNames::NewContactSetNameScreen,
                                          ScreenArguments().set(QStringLiteral("data"), data)));
    testsupport::drainEvents();
    auto* naming = qobject_cast<NewContactSetNameScreen*>(navigator->top());
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->nameField()->text(), QStringLiteral("Alice"));
    // These names must match what registerTrustedContactScreens() registers: a screen added there
    // and not here would stay registered for the tests that follow.
    for (const char* name : {"ContactListView", "NewContactScreen", "NewContactScanScreen", "NewContactSetNameScreen",
                             "NewContactQRScreen", "ContactBackupToRestoreScreen", "ContactMasterPasswordToRestoreScreen"})
        ScreenFactory::unregisterScreen(QString::fromLatin1(name));
}

}  // namespace new_contact_screens_test
