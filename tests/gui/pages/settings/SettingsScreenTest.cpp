// The global settings screen, the support form and the manual proxy dialog,
// driven through the recording stories and the fake vault orchestrators.

#include "gui/pages/settings/ContactSupportPage.h"
#include "gui/pages/settings/ProxyManualConfig.h"
#include "gui/pages/settings/SettingsScreen.h"

#include "business_logic/business_state/vault_values/VaultValues.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/pages/settings/SettingsTestSupport.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/LegalLinks.h"
#include "gui/widgets/TextFields.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace settings_screen_test {
namespace {

using namespace settingstest;

// Shared by the vault descriptions and the expected e-mails, so a check cannot fail on a mere
// difference in spelling.
const QString kProEmail = QStringLiteral("pat@bank.example");

class ContactSupportTest : public SettingsScreensTest {
protected:
    // Vaults, the current vault and the default e-mail must be set before this call, as the form
    // takes its first values from them. Draining the events finishes what the push left for the
    // event loop before the test reads the page.
    ContactSupportPage* openPage() {
        auto* page = push(new ContactSupportPage);
        testsupport::drainEvents();
        return page;
    }
};

// The rule the table pins down: a current vault is taken as it is, and so is a single vault; the
// choice appears just when there are several and none is current, and it then starts on the
// personal one. The e-mail is filled in when the vault taken is a Pro one.
TEST_F(ContactSupportTest, TheVaultChoiceAndTheEmailFollowTheVaults) {
    struct Case {
        const char* name;
        std::vector<PersoVaultPublicDescription> personal;
        std::vector<ProVaultPublicDescription> pro;
        std::optional<CurrentVault> current;
        bool choiceShown;
        QString email;
        // The last part of the recorded call: the index of the vault sent with the request, as
        // text, or "none" without a vault.
        QString vaultIndex;
    };
    const Case cases[] = {
        {"no vault", {}, {}, std::nullopt, false, "", "none"},
        {"one Pro vault, none current", {}, {FakeProOrchestrator::describe(3, "Bank", kProEmail)}, std::nullopt, false,
         kProEmail, "3"},
        {"current personal vault",
         {{1, "Home"}},
         {FakeProOrchestrator::describe(3, "Bank", kProEmail)},
         CurrentVault{1, false},
         false,
         "",
         "1"},
        {"current Pro vault",
         {{1, "Home"}},
         {FakeProOrchestrator::describe(3, "Bank", kProEmail)},
         CurrentVault{3, true},
         false,
         kProEmail,
         "3"},
        {"two vaults, none current",
         {{1, "Home"}},
         {FakeProOrchestrator::describe(3, "Bank", kProEmail)},
         std::nullopt,
         true,
         "",
         "1"},
    };
    // The cases share one app and one set of global values, so each pass sets all its inputs and
    // removes its pages at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVaults(c.personal, c.pro);
        currentVault().setValue(c.current);
        // The e-mail the form starts with when the current vault is a Pro one.
        defaultEmailForSupportForm().setValue(c.current && c.current->isPro ? std::optional<QString>(kProEmail)
                                                                            : std::nullopt);
        stories->calls.clear();
        ContactSupportPage* page = openPage();
        ContactSupportForm* form = page->form();
        // isHidden tells whether the widget itself was hidden, whereas isVisible would also depend
        // on its parents being shown.
        EXPECT_EQ(!form->vaultChoice()->isHidden(), c.choiceShown);
        EXPECT_EQ(form->emailField()->text(), c.email);
        form->messageField()->setText(QStringLiteral("It fails"));
        // An empty e-mail would be refused and nothing recorded, so an address is typed where the
        // form did not fill one in.
        if (c.email.isEmpty()) form->emailField()->setText(QStringLiteral("me@home.example"));
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        testsupport::drainEvents();
        // An ASSERT, since it leaves the test on failure and the next line would otherwise read
        // the first item of an empty list.
        ASSERT_EQ(stories->calls.size(), 1);
        // The subject was not touched, so the call carries the first one. For "current Pro vault"
        // it ends with "|technical_issue|3".
        EXPECT_TRUE(stories->calls.first().endsWith(QStringLiteral("|technical_issue|") + c.vaultIndex))
            << stories->calls.first().toStdString();
        // The pages are popped, the events drained and the leftover routes deleted, so the next
        // case cannot find a form built for this one.
        app.navigator().popToFirst();
        testsupport::drainEvents();
        deleteLeftRoutes();
        defaultEmailForSupportForm().setValue(std::nullopt);
    }
}

// Shows that the choice of a vault overrides what the user typed: a Pro vault brings its own
// address, a personal one has none and leaves the field empty.
TEST_F(ContactSupportTest, ChoosingAVaultClearsOrReplacesTheEmail) {
    setVaults({{1, "Home"}}, {FakeProOrchestrator::describe(3, "Bank", kProEmail)});
    ContactSupportForm* form = openPage()->form();
    ASSERT_FALSE(form->vaultChoice()->isHidden());
    QComboBox* combo = form->vaultCombo();
    // The personal vault comes first: row 0 is "Home", row 1 the Pro vault, shown as its name, " -
    // " and its e-mail.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Bank - ") + kProEmail);
    QTest::keyClicks(form->emailField()->lineEdit(), QStringLiteral("typed@example.com"));
    // The Pro vault: its e-mail replaces the typed one.
    combo->setCurrentIndex(1);
    // Qt sends activated for a user's choice but not for setCurrentIndex, so the test sends it
    // itself; the same goes for each choice below.
    emit combo->activated(1);
    EXPECT_EQ(form->emailField()->text(), kProEmail);
    // The vault's own index, 3, and not its row in the list, 1.
    EXPECT_EQ(form->chosenVaultIndex(), std::optional<int64_t>(3));
    // The personal vault: the field is cleared.
    QTest::keyClicks(form->emailField()->lineEdit(), QStringLiteral("x"));
    // The "x" typed before this makes the text differ from the vault's address, so clearing is
    // checked on an edited address too.
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(form->emailField()->text(), QString());
    EXPECT_EQ(form->chosenVaultIndex(), std::optional<int64_t>(1));
}

// One submit checks both fields: the bad address does not keep the empty message from showing its
// own error.
TEST_F(ContactSupportTest, InvalidFieldsShowTheirTextsAndSendNothing) {
    ContactSupportForm* form = openPage()->form();
    form->emailField()->setText(QStringLiteral("a@b"));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_TRUE(stories->calls.isEmpty());
    EXPECT_EQ(form->emailField()->errorText(), std::optional<QString>(QStringLiteral("Invalid email")));
    EXPECT_EQ(form->messageField()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));
}

// With a current vault the screens are the list, VaultScreen, VaultSettingsScreen and the support
// page, and a success goes back two of them to VaultScreen. Without one it goes back to the first
// screen, the vault list.
TEST_F(ContactSupportTest, ASentRequestPopsToTheFirstScreenOrToTheVaultScreen) {
    for (const bool withCurrentVault : {false, true}) {
        SCOPED_TRACE(withCurrentVault);
        setVaults({{1, "Home"}});
        if (withCurrentVault) {
            currentVault().setValue(CurrentVault{1, false});
            // A bare route with the right name is enough, because the return to the vault screen
            // goes by route name.
            push(new Route(QStringLiteral("VaultScreen")));
            push(new Route(QStringLiteral("VaultSettingsScreen")));
        } else {
            push(new Route(QStringLiteral("SettingsScreen")));
        }
        stories->calls.clear();
        ContactSupportForm* form = openPage()->form();
        form->subjectCombo()->setCurrentIndex(2);
        // Sent by hand, as setCurrentIndex does not send it. Row 2 is the subject recorded as
        // "other".
        emit form->subjectCombo()->activated(2);
        form->emailField()->setText(QStringLiteral("me@home.example"));
        form->messageField()->setText(QStringLiteral("Hello"));
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        testsupport::drainEvents();
        // The recorded parts are the e-mail, the message, the subject and the vault. The vault is
        // 1 in both passes: the current one, or the single one there is.
        ASSERT_EQ(stories->calls, QStringList{QStringLiteral("storySendContactSupport:me@home.example|Hello|other|1")});
        // A failure keeps the page and its fields.
        stories->sendError();
        testsupport::drainEvents();
        EXPECT_EQ(toasts(), QStringList{QStringLiteral("Error sending support email.")});
        // The form pointer can still be used after a failure because the page stays; after the
        // success below the test no longer touches it.
        EXPECT_EQ(app.navigator().top()->routeName(), QStringLiteral("ContactSupportPage"));
        EXPECT_EQ(form->messageField()->text(), QStringLiteral("Hello"));
        stories->sendSuccess();
        testsupport::drainEvents();
        // Just the new toast is expected: the error shown before it is no longer in the list.
        EXPECT_EQ(toasts(), QStringList{QStringLiteral("Email sent.")});
        EXPECT_EQ(app.navigator().top()->routeName(),
                  withCurrentVault ? QStringLiteral("VaultScreen") : QStringLiteral("VaultListScreen"));
        app.navigator().popToFirst();
        testsupport::drainEvents();
        deleteLeftRoutes();
        // The current vault is global and would otherwise remain for whatever runs next.
        currentVault().setValue(std::nullopt);
    }
}

TEST_F(ContactSupportTest, TheColumnsFollowTheWidth) {
    ContactSupportPage* page = openPage();
    // 900 is the first width with two columns and 899 the last with one. The widths run in this
    // order so that the page crosses the limit in both directions.
    for (const auto& [width, twoColumns] : {std::pair{900, true}, std::pair{899, false}, std::pair{1200, true}}) {
        app.resize(width, 640);
        testsupport::drainEvents();
        // Makes sure the page fills the window, so the width asked for is the one the columns are
        // chosen by.
        EXPECT_EQ(page->width(), width);
        EXPECT_EQ(page->isTwoColumns(), twoColumns) << width;
        const QRect help = page->helpSection()->geometry();
        // The form's parent is the column that holds it. geometry() is relative to a widget's own
        // parent, so this rectangle and the help section's compare only while both sit in the same
        // one.
        const QRect form = page->form()->parentWidget()->geometry();
        if (twoColumns) {
            EXPECT_EQ(help.width(), ContactSupportPage::kHelpWidth);
            // QRect::right() is the last pixel inside the rectangle, so this asks for at least 23
            // free pixels between the columns.
            EXPECT_GE(help.left(), form.right() + 24);
        } else {
            EXPECT_GT(help.top(), form.bottom());
        }
    }
}

TEST_F(ContactSupportTest, TheTitleColoursOnlyTheBrandAndTheHelpButtonOpensTheHelpCentre) {
    // The text is escaped before the colour is added: "<b>" comes out as "&lt;b&gt;" and shows as
    // written, and the span around the brand is the one piece of markup left.
    EXPECT_EQ(ContactSupportTitle::colorCompanyName(QStringLiteral("Write to <b> Tessaryn by Ostrel team")),
              QStringLiteral("Write to &lt;b&gt; <span style=\"color:#8DABFF\">Tessaryn by Ostrel</span> team"));
    QStringList opened;
    // The opener is global and this one writes into a local list, so the former one must be put
    // back before the test ends, or a later click would write to a list that is gone.
    const UrlOpener previous = setUrlOpener([&](const QUrl& url) {
        opened.append(url.toString());
        return true;
    });
    ContactSupportPage* page = openPage();
    QTest::mouseClick(page->helpSection()->helpCenterButton(), Qt::LeftButton);
    setUrlOpener(previous);
    // Built from the deployment settings, so the check holds whichever website the build points
    // to.
    EXPECT_EQ(opened, QStringList{DeploymentSettings::fromBuild().publicWebsiteOrigin + QStringLiteral("/help-center")});
}

class ProxyDialogTest : public SettingsScreensTest {
protected:
    // Each test that opens the dialog makes its ScopedProxy first, so the dialog finds the
    // resolver's value when it is built.
    ProxyManualConfig* openDialog() { return push(new ProxyManualConfig); }
};

TEST_F(ProxyDialogTest, TheFieldStartsWithTheManualElseTheDetectedConfiguration) {
    // "field" is the configuration in clear, as the dialog keeps it; "entry" is the settings row's
    // text, with the password masked.
    struct Case {
        ProxyConfigValue value;
        QString field;
        QString entry;
    };
    const Case cases[] = {
        {{"PROXY detected.example:3128", std::nullopt, std::nullopt}, "PROXY detected.example:3128",
         "PROXY detected.example:3128"},
        {{"DIRECT", QStringLiteral("PROXY bob:s3cret@proxy.example:1234"), std::nullopt},
         "PROXY bob:s3cret@proxy.example:1234", "PROXY bob:\u2022\u2022\u2022@proxy.example:1234"},
    };
    for (const Case& c : cases) {
        // Lives for one pass. The routes are deleted at the end of the pass, before it goes, so no
        // screen outlives the resolver it shows.
        ScopedProxy proxy(c.value);
        SettingsScreen* screen = push(new SettingsScreen);
        EXPECT_EQ(screen->globalSettings()->proxyTile()->trailingLabel()->text(), c.entry);
        ProxyManualConfig* dialog = openDialog();
        // The dialog keeps the real configuration apart from the text shown: configText gives it
        // in clear while the field holds dots.
        EXPECT_EQ(dialog->configText(), c.field);
        // The field masks the password too, a dot for each of its characters.
        EXPECT_EQ(dialog->field()->text(), maskedProxyField(c.field));
        EXPECT_FALSE(dialog->field()->text().contains(QStringLiteral("s3cret")));
        // The detected configuration here is "DIRECT", so the manual one's password has no place
        // in this label either.
        EXPECT_FALSE(dialog->detectedLabel()->text().contains(QStringLiteral("s3cret")));
        app.navigator().popToFirst();
        testsupport::drainEvents();
        deleteLeftRoutes();
    }
}

// The field's password shows only on demand (its eye); Test and Save take the
// configuration itself, never the dots.
TEST_F(ProxyDialogTest, TheFieldShowsItsPasswordOnlyOnDemand) {
    ScopedProxy proxy(ProxyConfigValue{QStringLiteral("DIRECT"), QStringLiteral("PROXY bob:s3cret@proxy.example:1234"),
                                       std::nullopt});
    ProxyManualConfig* dialog = openDialog();
    QLineEdit* line = dialog->field()->lineEdit();
    // One dot for each character of "s3cret". The masked text is thus as long as the real one, and
    // cursor positions mean the same in both.
    const QString sixDots(6, QChar(0x2022));
    EXPECT_EQ(line->text(), QStringLiteral("PROXY bob:") + sixDots + QStringLiteral("@proxy.example:1234"));
    // Masking does not lock the field; it can be edited while the dots show.
    EXPECT_FALSE(line->isReadOnly());
    QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyTestManualProxyConfig:PROXY bob:s3cret@proxy.example:1234")});

    // The eye is the field's trailing widget. The cast gives null if that is not a button, and the
    // ASSERT then stops the test before the click.
    auto* eye = qobject_cast<QAbstractButton*>(dialog->field()->trailingWidget());
    ASSERT_NE(eye, nullptr);
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(line->text(), QStringLiteral("PROXY bob:s3cret@proxy.example:1234"));
    line->setFocus();
    // Moves the cursor to the end without selecting, so the keys add to the text instead of
    // replacing it.
    line->end(false);
    QTest::keyClicks(line, QStringLiteral("; DIRECT"));
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(line->text(), QStringLiteral("PROXY bob:") + sixDots + QStringLiteral("@proxy.example:1234; DIRECT"));
    // What was typed in clear has joined the configuration, and masking it again changes the shown
    // text alone.
    EXPECT_EQ(dialog->configText(), QStringLiteral("PROXY bob:s3cret@proxy.example:1234; DIRECT"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    testsupport::drainEvents();
    // The last call, because the Test click earlier was recorded as well.
    EXPECT_EQ(stories->calls.last(), QStringLiteral("storySaveManualProxyConfig:PROXY bob:s3cret@proxy.example:1234; DIRECT"));
}

// A password typed while the field is masked never shows: each character
// turns into a dot as it is typed, before its "@" comes and after; edits
// among the dots change the characters under them; a word after "host:"
// that got no "@" shows once the field is left (a port).
TEST_F(ProxyDialogTest, APasswordTypedWhileMaskedShowsAsDotsAsItIsTyped) {
    ScopedProxy proxy;
    ProxyManualConfig* dialog = openDialog();
    QLineEdit* line = dialog->field()->lineEdit();
    line->setFocus();
    testsupport::drainEvents();
    // The detected configuration goes first, as a user removes it.
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    // Removing the shown text must empty the configuration behind it too, or the old one would be
    // tested or saved.
    EXPECT_EQ(dialog->configText(), QString());
    const QString typed = QStringLiteral("PROXY bob:s3cret@proxy.example:1234");
    for (const QChar c : typed) {
        // Typed key by key, unlike setText, so the field is checked at each step, above all
        // between "s3" and the "@", when nothing yet proves that the word is a password.
        QTest::keyClick(line, c.toLatin1());
        // Pieces of the password are looked for, not the whole, so that a part left in clear
        // halfway through is noticed.
        EXPECT_FALSE(line->text().contains(QStringLiteral("s3")))  << qPrintable(line->text());
        EXPECT_FALSE(line->text().contains(QStringLiteral("cr"))) << qPrintable(line->text());
    }
    EXPECT_EQ(dialog->configText().toStdString(), QString(typed).toStdString());
    EXPECT_EQ(line->text().toStdString(), QString(QStringLiteral("PROXY bob:") + QString(6, QChar(0x2022)) + QStringLiteral("@proxy.example:1234")).toStdString());
    // The cursor after the third dot: Backspace takes the "c", then "X" goes in its place.
    line->setCursorPosition(QStringLiteral("PROXY bob:s3c").size());
    // The cursor is at 13: ten characters for "PROXY bob:" and three for "s3c". Backspace gives
    // "s3ret", and the "X" typed in its place gives "s3Xret".
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, 'X');
    EXPECT_EQ(dialog->configText().toStdString(), QString(QStringLiteral("PROXY bob:s3Xret@proxy.example:1234")).toStdString());
    // Writing the dots again after each edit must not send the cursor to the end, or the next key
    // would land in the wrong place.
    EXPECT_EQ(line->cursorPosition(), QStringLiteral("PROXY bob:s3X").size());
    // Delete takes the character after the cursor.
    QTest::keyClick(line, Qt::Key_Delete);
    // The cursor stands after the "X", so Delete takes the "r": "s3Xret" becomes "s3Xet".
    EXPECT_EQ(dialog->configText().toStdString(), QString(QStringLiteral("PROXY bob:s3Xet@proxy.example:1234")).toStdString());
    EXPECT_FALSE(line->text().contains(QStringLiteral("s3")));

    // A port typed at the end shows as dots while typed, in clear once the field is left.
    line->end(false);
    QTest::keyClicks(line, QStringLiteral("; PROXY other.example:8080"));
    // Until an "@" comes or the field is left, "8080" could be the start of a password, so its
    // four characters show as dots.
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("other.example:") + QString(4, QChar(0x2022))));
    // Giving the focus to another widget is how the field is left; with no "@" after it, the word
    // is then taken for a port.
    dialog->saveButton()->setFocus();
    testsupport::drainEvents();
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("other.example:8080")));
    EXPECT_EQ(dialog->configText().toStdString(), "PROXY bob:s3Xet@proxy.example:1234; PROXY other.example:8080");
}

// In these texts a password becomes three dots whatever its length, so its length does not show
// either, unlike in the field, where each character has its dot.
TEST_F(ProxyDialogTest, ProxyTextsShowTheirPasswordsMasked) {
    EXPECT_EQ(maskedProxyText(QStringLiteral("PROXY bob:s3cret@proxy.example:1234; DIRECT")),
              QStringLiteral("PROXY bob:\u2022\u2022\u2022@proxy.example:1234; DIRECT"));
    // Without an "@" the part after the colon is a port and stays in clear.
    EXPECT_EQ(maskedProxyText(QStringLiteral("PROXY proxy.example:1234")), QStringLiteral("PROXY proxy.example:1234"));
    // Each entry of the list is masked on its own. The password runs from the first colon after
    // the login to the "@", so in "c:d:e@h:2" it is "d:e" and the port 2 stays.
    EXPECT_EQ(maskedProxyText(QStringLiteral("PROXY a:b@h:1; PROXY c:d:e@h:2")),
              QStringLiteral("PROXY a:\u2022\u2022\u2022@h:1; PROXY c:\u2022\u2022\u2022@h:2"));
}

TEST_F(ProxyDialogTest, OneTestAtATimeAndItsAnswerShown) {
    ScopedProxy proxy;
    ProxyManualConfig* dialog = openDialog();
    dialog->field()->setText(QStringLiteral("PROXY p.example:8080"));
    dialog->field()->lineEdit()->setFocus();
    // Return in the field starts a test just as the button does.
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyTestManualProxyConfig:PROXY p.example:8080")});
    EXPECT_FALSE(dialog->testButton()->isEnabled());
    EXPECT_TRUE(dialog->testButton()->isSpinning());
    // A running test blocks neither saving nor closing.
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    // Neither Enter nor Test starts a second one.
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
    // Called directly, past the disabled button: the method itself must refuse a second test while
    // one runs.
    dialog->testConfig();
    EXPECT_EQ(stories->calls.size(), 1);

    stories->proxyTestAnswer = QStringLiteral("Exception: <b>refused</b>");
    stories->answerProxyTest();
    // The answer reaches the dialog through the event loop, and the button being enabled again is
    // the sign that it has been handled.
    testsupport::spinUntil([&] { return dialog->testButton()->isEnabled(); });
    EXPECT_FALSE(dialog->errorLabel()->isHidden());
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Exception: <b>refused</b>"));
    // The message comes from outside the dialog, so the label takes it as plain text and its tags
    // show as written.
    EXPECT_EQ(dialog->errorLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dialog->successLabel()->isHidden());
    EXPECT_FALSE(dialog->testButton()->isAnimating());

    // An answer without a text means that the configuration works.
    stories->proxyTestAnswer = std::nullopt;
    QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
    // The previous result stays until the new answer.
    EXPECT_FALSE(dialog->errorLabel()->isHidden());
    stories->answerProxyTest();
    testsupport::spinUntil([&] { return dialog->testButton()->isEnabled(); });
    EXPECT_TRUE(dialog->errorLabel()->isHidden());
    EXPECT_FALSE(dialog->successLabel()->isHidden());
    EXPECT_EQ(dialog->successLabel()->text(), QStringLiteral("This configuration works!"));
}

TEST_F(ProxyDialogTest, AnAnswerAfterClosingChangesNothing) {
    ScopedProxy proxy;
    // A QPointer turns null if the dialog is deleted, so the test holds whether closing deletes it
    // at once or later.
    QPointer<ProxyManualConfig> dialog = openDialog();
    QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_NE(app.navigator().top()->routeName(), QStringLiteral("_ProxyManualConfig"));
    stories->proxyTestAnswer = QStringLiteral("late");
    // The story answers a dialog that is already closed: this must neither crash nor show the
    // text.
    stories->answerProxyTest();
    testsupport::drainEvents();
    if (dialog) {
        EXPECT_TRUE(dialog->errorLabel()->isHidden());
    }
    // Cancel adds no call: nothing is saved. "DIRECT" is what the field held from the ScopedProxy
    // made without a value.
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyTestManualProxyConfig:DIRECT")});
}

TEST_F(ProxyDialogTest, TheInformationGlyphShowsOnlyWithADetectionError) {
    ScopedProxy proxy;
    ProxyManualConfig* dialog = openDialog();
    EXPECT_TRUE(dialog->detectionErrorIcon()->isHidden());
    // Set while the dialog is open: it follows the resolver, with no need to be opened again.
    proxy.proxy().setValue(ProxyConfigValue{QStringLiteral("DIRECT"), std::nullopt, QStringLiteral("<b>x</b>")});
    EXPECT_FALSE(dialog->detectionErrorIcon()->isHidden());
    // Shown as written: escaped into a paragraph of rich text.
    EXPECT_EQ(dialog->detectionErrorIcon()->toolTip(), QStringLiteral("<p>&lt;b&gt;x&lt;/b&gt;</p>"));
    // A value without an error hides the glyph again, so it does not stay on after a later
    // detection that worked.
    proxy.proxy().setValue(ProxyConfigValue{});
    EXPECT_TRUE(dialog->detectionErrorIcon()->isHidden());
}

TEST_F(ProxyDialogTest, SaveStoresTheFieldAndClosesAndTheEntryFollowsTheResolver) {
    // Detected and manual differ, so the copy button has something to change: the field starts
    // with "m.example:2" and then takes "d.example:1".
    ScopedProxy proxy(ProxyConfigValue{QStringLiteral("PROXY d.example:1"), QStringLiteral("PROXY m.example:2"),
                                       std::nullopt});
    SettingsScreen* screen = push(new SettingsScreen);
    ProxyManualConfig* dialog = openDialog();
    QTest::mouseClick(dialog->copyDetectedButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("PROXY d.example:1"));
    dialog->field()->setText(QString());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    testsupport::drainEvents();
    // An empty field is saved as it is, as an empty configuration; the dialog does not refuse it.
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storySaveManualProxyConfig:")});
    EXPECT_EQ(app.navigator().top(), screen);
    // The recording story just notes the save, so the test sets the resolver itself; the row
    // follows that value and not the dialog.
    proxy.proxy().setValue(ProxyConfigValue{QStringLiteral("PROXY d.example:1"), std::nullopt, std::nullopt});
    EXPECT_EQ(screen->globalSettings()->proxyTile()->trailingLabel()->text(), QStringLiteral("PROXY d.example:1"));
}

TEST_F(SettingsScreensTest, TheGlobalEntriesOpenTheirScreensAndStories) {
    ScopedProxy proxy;
    SettingsScreen* screen = push(new SettingsScreen);
    GlobalSettingsView* view = screen->globalSettings();
    EXPECT_EQ(view->contactSupport()->titleLabel()->text(), QStringLiteral("Need to be recontacted?"));
    // The entry needs the focus to get the key: Space must work on it like a click.
    view->releaseNotes()->setFocus();
    QTest::keyClick(view->releaseNotes(), Qt::Key_Space);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyOpenReleaseNotes")});
    QTest::mouseClick(view->contactSupport(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(app.navigator().top()->routeName(), QStringLiteral("ContactSupportPage"));
    // Back on the settings screen, which stayed beneath, so the same view can be used for the next
    // entry.
    app.navigator().pop();
    QTest::mouseClick(view->proxyTile(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(app.navigator().top()->routeName(), QStringLiteral("_ProxyManualConfig"));
}

TEST_F(SettingsScreensTest, TheLegalLinksOpenTheirPages) {
    QStringList opened;
    // Put back before the test ends, because it writes into the local list.
    const UrlOpener previous = setUrlOpener([&](const QUrl& url) {
        opened.append(url.toString());
        return true;
    });
    SettingsScreen* screen = push(new SettingsScreen);
    // findChild gives the first link of that type on the screen; the click goes to its area, the
    // part that reacts to it.
    QTest::mouseClick(screen->findChild<PrivacyPolicyLink*>()->area(), Qt::LeftButton);
    QTest::mouseClick(screen->findChild<TermsOfServiceLink*>()->area(), Qt::LeftButton);
    setUrlOpener(previous);
    // The extra parentheses keep the comma between the two addresses from splitting the macro's
    // arguments. The expected pages are the English ones, the language the tests run in.
    EXPECT_EQ(opened, (QStringList{getPrivacyPolicyUrl(QStringLiteral("en")), getTermsOfServiceUrl(QStringLiteral("en"))}));
}

}  // namespace
}  // namespace settings_screen_test

namespace settings_screen_test {
namespace {

// A long configuration is the case of interest: the row must give its text less room, not let it
// run over the edge.
TEST_F(SettingsScreensTest, TheProxyEntrysTextStaysWithinTheRow) {
    ScopedProxy proxy(ProxyConfigValue{"DIRECT", QStringLiteral("PROXY bob:s3cret@proxy.example:1234"), std::nullopt});
    SettingsScreen* screen = push(new SettingsScreen);
    ProxyListTile* tile = screen->globalSettings()->proxyTile();
    const QRect label = tile->trailingLabel()->geometry();
    // A label squeezed to nothing would pass the check on the right edge, so its width is checked
    // first.
    EXPECT_GT(label.width(), 0);
    // right() is the last pixel inside the label, so at least 15 pixels stay free at the row's
    // right edge.
    EXPECT_LE(label.right(), tile->width() - 16);
    EXPECT_GT(label.left(), tile->titleLabel()->geometry().left());
}

}  // namespace
}  // namespace settings_screen_test
