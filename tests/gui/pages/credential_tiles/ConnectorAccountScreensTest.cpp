// The connector account screens: the title dialog's answers, the creation
// form built from a partner's declarations (labels, required entries, values
// in order, the consent, Enter, the Pro e-mail, a change of vault, the button
// while the story runs), the edition of the e-mail entries and the note with
// each answer of the story, and the screens reached by name.

#include "gui/pages/credential_tiles/ConnectorAccountScreens.h"

#include "CredentialTilesFixture.h"
#include "business_logic/business_state/exceptions/ConnectorExceptions.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "gui/l10n/ExternalText.h"
#include "gui/pages/internet_account/InternetAccountSuggestions.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/Buttons.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace connector_account_screens_test {
namespace {

using namespace credentialtilestest;

// Drives the real screens with keys and clicks on the fixture's navigator, and reads the result
// from three places: the calls noted by the recording stories, the toasts shown and the routes
// left. The recorder also decides how a story ends, through hold, fails, editOutcome and
// updateError, which have to be set before the press that starts the story. Events are drained
// after an action so that deferred work is done before the checks. The current vault and its name
// are global state, and some tests change them while a form is open to see it follow.
ButtonFieldDeclaration declared(RequestableField type, const QString& key, std::optional<bool> mandatory = std::nullopt) {
    return ButtonFieldDeclaration{type, key, mandatory};
}

// Builds an e-mail entry the way an account stores it, with the address nested in an object under
// "value". A "value" of another shape is tested separately.
OpaqueJson emailData(const std::string& key, const std::string& address) {
    return OpaqueJson(Json{{"type", "email"}, {"key", key}, {"value", Json{{"address", address}}}});
}

// The id, name and note come back in the recorded call, for example "c_1|Partner|Old note", so
// changing them here changes what the edition tests expect. A note of nullopt stands for an
// account without one.
ConnectorAccountStatePtr connectorAccount(std::vector<OpaqueJson> data, std::optional<QString> note = QStringLiteral("Old note")) {
    ConnectorAccountState::Fields fields;
    fields.id = QStringLiteral("c_1");
    fields.name = QStringLiteral("Partner");
    fields.url = QStringLiteral("https://partner.example");
    fields.userId = QStringLiteral("user-42");
    fields.password = QStringLiteral("pw");
    fields.note = std::move(note);
    fields.accountData = std::move(data);
    return std::make_shared<const ConnectorAccountState>(std::move(fields));
}

// Keeps "not answered yet" apart from "answered none". With T itself an optional, the outer one is
// filled when the dialog closes, and an inner nullopt means it was cancelled.
template <class T>
struct Answer {
    bool done = false;
    std::optional<T> value;
};

// Takes the task by value so that it lives in the coroutine while the dialog is open. The callers
// drop the returned task, and the coroutine goes on by itself; the answer it points to must
// therefore outlive the dialog.
QCoro::Task<> keepTitle(QCoro::Task<std::optional<QString>> task, Answer<std::optional<QString>>* answer) {
    answer->value = co_await std::move(task);
    answer->done = true;
}

class ConnectorAccountScreensTest : public CredentialTilesTest {
public:
    // Returns the pointer it was given, with its own type, so a test can build, push and keep a
    // screen in one line.
    template <class Screen>
    Screen* open(Screen* screen) {
        navigator->push(screen);
        testsupport::drainEvents();
        return screen;
    }
    // Types at the cursor without clearing, so text is added to what the field holds: " shop"
    // typed after a proposed title extends it. The field also keeps the focus, and a following
    // key() goes to it.
    static void type(FreezeSafeTextField* field, const QString& text) {
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), text);
    }
    // Sends the key where a user's keyboard would, to the focused widget, and falls back on the
    // top route when nothing has the focus.
    void key(Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : navigator->top(), key);
        testsupport::drainEvents();
    }
    // Goes through a real mouse press, which a disabled button ignores. The test of the waiting
    // create button counts on that.
    void click(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        testsupport::drainEvents();
    }
    // A Pro vault (3) beside the personal one (2).
    void addProVault() {
        vaultListOrchestrator().proVaultOrchestrators[3] =
            vaultlisttest::FakeProOrchestrator::make(3, QStringLiteral("Bank"), QStringLiteral("pat@bank.example"));
    }
    // Gives a reference to the fixture's own handle, so settings made through it reach the
    // recorder the fixture holds.
    std::shared_ptr<RecordingCredentialTileStories>& stories() { return tiles.stories; }
    Route* topRoute() const { return navigator->top(); }
};

// ---------------------------------------------------------------------------

TEST_F(ConnectorAccountScreensTest, TheTitleDialogAnswersTheTitleAsTypedOnlyWhenValid) {
    struct Case {
        const char* name;
        std::function<void(ConnectorAccountScreensTest&, ConnectorAccountAccountTitleDialog&)> act;
        bool done;
        // Read when done is true; nullopt then means the dialog was left without a title.
        std::optional<QString> answer;
        // Read when done is false, while the dialog is still open and its field can be asked.
        std::optional<QString> error;
    };
    const std::vector<Case> cases = {
        {"emptied: the required error at once, then Save and Enter do nothing",
         [](ConnectorAccountScreensTest& t, ConnectorAccountAccountTitleDialog& d) {
             d.field()->lineEdit()->setFocus();
             d.field()->lineEdit()->end(false);
             // The proposed title " partner" has eight characters, so the ninth Backspace falls on
             // an empty field.
             for (int i = 0; i < 9; ++i) QTest::keyClick(d.field()->lineEdit(), Qt::Key_Backspace);
             testsupport::drainEvents();
             EXPECT_EQ(d.field()->errorText(), QStringLiteral("This field is required"));
             // Both ways of submitting are tried on the empty field, and done has to stay false
             // after the two of them.
             t.click(d.saveButton());
             t.key(Qt::Key_Return);
         },
         false, std::nullopt, QStringLiteral("This field is required")},
        {"Enter answers the text untrimmed",
         [](ConnectorAccountScreensTest& t, ConnectorAccountAccountTitleDialog& d) {
             // Typed at the end of " partner", these two spaces give " partner  ", and the answer
             // must keep the spaces on both sides.
             type(d.field(), QStringLiteral("  "));
             t.key(Qt::Key_Return);
         },
         true, QStringLiteral(" partner  "), std::nullopt},
        {"Save answers the proposed title",
         [](ConnectorAccountScreensTest& t, ConnectorAccountAccountTitleDialog& d) { t.click(d.saveButton()); }, true,
         QStringLiteral(" partner"), std::nullopt},
        {"Cancel answers none",
         [](ConnectorAccountScreensTest& t, ConnectorAccountAccountTitleDialog& d) { t.click(d.cancelButton()); },
         true, std::nullopt, std::nullopt},
        {"Escape answers none",
         [](ConnectorAccountScreensTest& t, ConnectorAccountAccountTitleDialog&) { t.key(Qt::Key_Escape); }, true,
         std::nullopt, std::nullopt},
        {"a click outside does nothing",
         [](ConnectorAccountScreensTest& t, ConnectorAccountAccountTitleDialog&) {
             // Sent to the route itself near its corner, away from the dialog's own widgets, where
             // a dismissible dialog would close.
             QTest::mouseClick(t.topRoute(), Qt::LeftButton, {}, QPoint(3, 3));
             testsupport::drainEvents();
         },
         false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared afresh for each case, since the coroutine started on the next line writes into
        // it through a pointer.
        Answer<std::optional<QString>> answer;
        keepTitle(showRequestConnectorAccountTitlePage(*navigator, QStringLiteral(" partner")), &answer);
        auto* dialog = top<ConnectorAccountAccountTitleDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->routeName(), QStringLiteral("ConnectorAccountAccountTitleDialog"));
        EXPECT_EQ(dialog->field()->text(), QStringLiteral(" partner"));
        c.act(*this, *dialog);
        EXPECT_EQ(answer.done, c.done);
        if (c.done) {
            // The star opens the outer optional, which is filled once done is true. What is
            // compared is the inner one, so nullopt matches a cancelled dialog.
            EXPECT_EQ(*answer.value, c.answer);
        } else {
            EXPECT_EQ(dialog->field()->errorText(), c.error);
            // Two cases leave the dialog open with the coroutine still waiting. Popping down to
            // the host ends the wait while answer still exists; otherwise the coroutine could
            // write later into a variable that is gone.
            navigator->popUntil([this](const Route& route) { return &route == host; });
            testsupport::drainEvents();
            EXPECT_TRUE(answer.done);
        }
    }
}

TEST_F(ConnectorAccountScreensTest, TheTitleDialogSpeaksBothLanguages) {
    for (const auto& [language, texts] :
         std::vector<std::pair<AppLanguage, QStringList>>{
             {AppLanguage::english, {"Import a connected account", "Account title", "CANCEL", "SAVE", "This field is required"}},
             {AppLanguage::french,
              {QString::fromUtf8("Importer un compte connecté"), "Titre du compte", "ANNULER", "ENREGISTRER",
               "Ce champ est requis"}}}) {
        // Set before the dialog is built, so that its texts are made in this language.
        guitest::ScopedLanguage scoped(language);
        auto* dialog = open(new ConnectorAccountAccountTitleDialog(QString()));
        // The dialog opens with an empty title, and pressing Save brings up the error that is the
        // fifth text compared below.
        dialog->saveButton()->click();
        EXPECT_EQ((QStringList{dialog->titleLabel()->text(), dialog->field()->labelWidget()->text(),
                               dialog->cancelButton()->text(), dialog->saveButton()->text(),
                               dialog->field()->errorText().value_or(QString())}),
                  texts);
        // The dialog refused the empty title and is still open, so it is removed before the next
        // language opens its own.
        navigator->popUntil([this](const Route& route) { return &route == host; });
    }
}

// ---------------------------------------------------------------------------

TEST_F(ConnectorAccountScreensTest, TheCreationFormSendsTheEntriesInTheOrderOfTheDeclarations) {
    // Mixes the three ways of declaring an entry: mandatory, optional, and not said. The labels
    // carry "&" and tags to catch a label read as markup or as a shortcut.
    const std::vector<ButtonFieldDeclaration> fields = {
        declared(RequestableField::firstname, QStringLiteral("First name"), true),
        declared(RequestableField::newsletterConsent, QStringLiteral("Newsletter & offers")),
        declared(RequestableField::dateOfBirth, QStringLiteral("<b>Birth</b>"), false),
        declared(RequestableField::email, QStringLiteral("Mail & contact"), true),
        declared(RequestableField::iban, QStringLiteral("IBAN")),
    };
    auto* screen = open(new CreateConnectorAccountScreen(QStringLiteral("https://shop.partner.example/join?a=1"),
                                                         QStringLiteral("btn-7"), fields));
    // The heading keeps the path and the query of the address, unlike the title checked below,
    // which is the host alone.
    EXPECT_EQ(screen->heading()->text(), QStringLiteral("Create new account for\nhttps://shop.partner.example/join?a=1"));
    EXPECT_EQ(screen->heading()->textFormat(), Qt::PlainText);
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("shop.partner.example"));
    ASSERT_EQ(screen->entries().size(), fields.size());

    // Labels are the keys, as written; the consent is the one check box.
    QStringList labels;
    for (const auto& entry : screen->entries()) {
        // An entry holds either a check box or a text field, so the box is looked for first and
        // the field is read for the others.
        if (entry.consent) {
            labels.append(QStringLiteral("[x] ") + entry.consent->text());
            continue;
        }
        EXPECT_EQ(entry.field->labelWidget()->textFormat(), Qt::PlainText);
        // Screen readers get the key as it is, while the visible label doubles an ampersand: "Mail
        // & contact" is expected as "Mail && contact", because Qt can take a single "&" as a
        // shortcut mark.
        EXPECT_EQ(entry.field->editor()->accessibleName(), entry.declaration.key);
        labels.append(entry.field->labelWidget()->text());
    }
    EXPECT_EQ(labels, (QStringList{"First name", "[x] Receive the newsletter", "<b>Birth</b>", "Mail && contact", "IBAN"}));
    // The e-mail entry comes with suggestions, and a first name does not.
    EXPECT_NE(screen->entries()[3].suggestions, nullptr);
    EXPECT_EQ(screen->entries()[0].suggestions, nullptr);

    // Empty mandatory entries are refused; the optional ones are not. (The
    // story fails: the screen stays for the second press.)
    stories()->fails = true;
    click(screen->createButton());
    // Two entries are refused, and the story must not have been started at all.
    EXPECT_TRUE(stories()->calls.isEmpty());
    EXPECT_EQ(screen->entries()[0].field->errorText(), QStringLiteral("This field is required"));
    EXPECT_EQ(screen->entries()[2].field->errorText(), std::nullopt);
    EXPECT_EQ(screen->entries()[3].field->errorText(), QStringLiteral("This field is required"));

    type(screen->entries()[0].field, QStringLiteral(" Ada "));
    type(screen->entries()[3].field, QStringLiteral("ada@example.org"));
    click(screen->createButton());
    // The box is ticked between the two presses, so the two submissions differ by the consent
    // alone.
    screen->entries()[1].consent->setChecked(true);
    click(screen->createButton());
    EXPECT_EQ(stories()->calls, (QStringList{"onCreateConnectorAccount:shop.partner.example|btn-7|"
                                             "https://shop.partner.example/join?a=1",
                                             "onCreateConnectorAccount:shop.partner.example|btn-7|"
                                             "https://shop.partner.example/join?a=1"}));
    ASSERT_EQ(stories()->createdValues.size(), 2u);
    // One value per declaration, in the same order, with empty text for what was left blank. An
    // unticked consent also gives empty text, and a ticked one gives "true". The first name keeps
    // the spaces typed around it.
    EXPECT_EQ(stories()->createdValues[0], (QStringList{" Ada ", "", "", "ada@example.org", ""}));
    EXPECT_EQ(stories()->createdValues[1], (QStringList{" Ada ", "true", "", "ada@example.org", ""}));
    EXPECT_EQ(stories()->createdFields[0], fields);
}

TEST_F(ConnectorAccountScreensTest, TheTitleStartsWithTheHostOfAStrictlyReadAddress) {
    // The host is kept without its port, so 8443 disappears. Text without a scheme, a mailto
    // address and a host with a space in it have no usable host, and give an empty title rather
    // than a guess.
    const std::vector<std::pair<QString, QString>> cases = {
        {"https://www.partner.example/signup", "www.partner.example"},
        {"https://partner.example:8443", "partner.example"},
        {"partner.example/signup", ""},
        {"mailto:someone@partner.example", ""},
        {"https://partner example.org", ""},
        {"", ""},
    };
    for (const auto& [url, title] : cases) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(CreateConnectorAccountScreen::proposedTitleOf(url), title);
    }
    auto* screen = open(new CreateConnectorAccountScreen(QStringLiteral("not an address"), QStringLiteral("b"), {}));
    EXPECT_EQ(screen->titleField()->text(), QString());
    // The form has no partner entries, so the title is what stops it: it is mandatory even when
    // none could be proposed.
    screen->create();
    EXPECT_EQ(screen->titleField()->errorText(), QStringLiteral("This field is required"));
    EXPECT_TRUE(stories()->calls.isEmpty());
}

TEST_F(ConnectorAccountScreensTest, EnterMovesOnUntilTheLastTextEntryWhichCreates) {
    // The consent last: Enter in the entry before it moves to the box.
    auto* consentLast = open(new CreateConnectorAccountScreen(
        QStringLiteral("https://partner.example"), QStringLiteral("b"),
        {declared(RequestableField::lastname, QStringLiteral("Name")),
         declared(RequestableField::newsletterConsent, QStringLiteral("News"))}));
    // Starts in the title, the first field of the form, and follows the focus from there with two
    // presses of Enter.
    consentLast->titleField()->editor()->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), consentLast->entries()[0].field->editor());
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), consentLast->entries()[1].consent);
    // The last text entry is not the last entry here, so Enter in it must not create the account.
    EXPECT_TRUE(stories()->calls.isEmpty());

    // A text entry last: Enter on it creates.
    auto* textLast = open(new CreateConnectorAccountScreen(
        QStringLiteral("https://partner.example"), QStringLiteral("b"),
        {declared(RequestableField::newsletterConsent, QStringLiteral("News")),
         declared(RequestableField::phoneNumber, QStringLiteral("Phone"))}));
    textLast->titleField()->editor()->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), textLast->entries()[0].consent);
    // The focus is moved by hand from the box to the phone entry, so leaving a check box with the
    // keyboard is not covered here.
    textLast->entries()[1].field->editor()->setFocus();
    key(Qt::Key_Return);
    // Counts the calls of both forms: the first made none, so this one comes from Enter in the
    // last text entry.
    EXPECT_EQ(stories()->calls.size(), 1);
}

TEST_F(ConnectorAccountScreensTest, EmailEntriesStartWithTheProUsersEmailAndStartAgainWhenTheVaultChanges) {
    // Registered while the personal vault is still current, so the first form opens with empty
    // e-mail entries.
    addProVault();
    const std::vector<ButtonFieldDeclaration> fields = {
        declared(RequestableField::email, QStringLiteral("Mail")),
        declared(RequestableField::firstname, QStringLiteral("First name")),
        declared(RequestableField::email, QStringLiteral("Other mail")),
        declared(RequestableField::newsletterConsent, QStringLiteral("News")),
    };
    // Turns a form into one text per entry, in order, so that a whole form can be compared at once
    // before and after a change of vault.
    const auto texts = [](CreateConnectorAccountScreen* screen) {
        QStringList values;
        for (const auto& entry : screen->entries())
            values.append(entry.field ? entry.field->text() : entry.consent->isChecked() ? "ticked" : "unticked");
        return values;
    };

    auto* screen = open(new CreateConnectorAccountScreen(QStringLiteral("https://partner.example"), "b", fields));
    EXPECT_EQ(texts(screen), (QStringList{"", "", "", "unticked"}));

    // Something is changed in the title, in a text entry and in the box, to see which of the three
    // survive the change of vault.
    type(screen->titleField(), QStringLiteral(" shop"));
    type(screen->entries()[1].field, QStringLiteral("Ada"));
    screen->entries()[3].consent->setChecked(true);
    setCurrentVault(3, true);
    // Both e-mail entries take the Pro user's address and the typed first name is lost, while the
    // tick stays. The title checked next also keeps what was typed.
    EXPECT_EQ(texts(screen), (QStringList{"pat@bank.example", "", "pat@bank.example", "ticked"}));
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("partner.example shop"));

    // Opened over the first form, which stays on the navigator, with the Pro vault already
    // current. This one has its e-mails from the start.
    auto* proScreen = open(new CreateConnectorAccountScreen(QStringLiteral("https://partner.example"), "b", fields));
    EXPECT_EQ(texts(proScreen), (QStringList{"pat@bank.example", "", "pat@bank.example", "unticked"}));

    // Back to the personal vault, and the check is made on the first form, which follows the
    // change although another screen covers it.
    setCurrentVault(2, false);
    EXPECT_EQ(texts(screen), (QStringList{"", "", "", "ticked"}));
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("partner.example shop"));
}

TEST_F(ConnectorAccountScreensTest, TheCreateButtonWaitsForTheStoryAndAnErrorEnablesItAgain) {
    for (AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        const bool english = language == AppLanguage::english;
        // The fixture serves both languages in turn, so the calls and toasts of the previous turn
        // are cleared before anything is counted.
        stories()->calls.clear();
        fakes.toasts->shown.clear();
        // Keeps the story pending until release(), which gives the test time to look at the button
        // while it runs.
        stories()->hold = true;
        stories()->fails = true;
        // An extra route between the host and the form, so the end of the test can tell a return
        // to the vault screen from a simple pop.
        navigator->push(new Route(QStringLiteral("FolderScreen")));
        auto* screen = open(new CreateConnectorAccountScreen(QStringLiteral("https://partner.example"), "b", {}));
        EXPECT_EQ(screen->createButton()->text(),
                  english ? QStringLiteral("Send data and create account")
                          : QString::fromUtf8("Envoyer les données et créer un compte"));
        click(screen->createButton());
        EXPECT_FALSE(screen->createButton()->isEnabled());
        click(screen->createButton());
        // A disabled button would stop the click above but not a direct call. Both are tried, and
        // the count of one shows that create() itself refuses to start a second time.
        screen->create();
        EXPECT_EQ(stories()->calls.size(), 1);

        stories()->release();
        testsupport::drainEvents();
        // Nothing follows the prefix, so the cause of this failure is not shown to the user.
        EXPECT_EQ(fakes.toasts->shown, QStringList{english ? QStringLiteral("error: Account creation error: ")
                                                           : QString::fromUtf8("error: Erreur de création du compte\u00a0: ")});
        EXPECT_TRUE(screen->createButton()->isEnabled());
        EXPECT_EQ(navigator->top(), screen);

        // Hold is still on from above, so the second press also waits for its own release().
        stories()->fails = false;
        click(screen->createButton());
        stories()->release();
        testsupport::drainEvents();
        EXPECT_EQ(stories()->calls.size(), 2);
        EXPECT_EQ(fakes.toasts->shown.last(),
                  english ? QStringLiteral("success: Account created") : QString::fromUtf8("success: Compte créé"));
        // Both the form and the FolderScreen under it are gone, back to the vault screen's route.
        EXPECT_EQ(navigator->top(), host);
    }
}

TEST_F(ConnectorAccountScreensTest, ASuccessWithoutVaultScreenStopsAtTheFirstRoute) {
    // With the host gone, no vault screen is left to return to, and the route pushed next becomes
    // the first one.
    navigator->removeRoute(host);
    testsupport::drainEvents();
    auto* first = new Route(QStringLiteral("VaultListScreen"));
    navigator->push(first);
    auto* screen = open(new CreateConnectorAccountScreen(QStringLiteral("https://partner.example"), "b", {}));
    screen->create();
    testsupport::drainEvents();
    // The form has left, and the unwinding stopped at the first route instead of emptying the
    // navigator.
    EXPECT_EQ(navigator->routeNames(), QStringList{"VaultListScreen"});
    // The fixture's pointer would otherwise still refer to the route removed at the start.
    host = nullptr;
}

TEST_F(ConnectorAccountScreensTest, TheCreationScreenShowsTheCurrentVaultsNameInFrench) {
    guitest::ScopedLanguage french(AppLanguage::french);
    // Set before the form opens, then changed while it is open, to check that the label follows
    // the state and is not just read once.
    currentVaultNameState().setValue(QStringLiteral("Perso"));
    auto* screen = open(new CreateConnectorAccountScreen(
        QStringLiteral("https://partner.example"), "b",
        {declared(RequestableField::newsletterConsent, "News"), declared(RequestableField::title, "Civ", true)}));
    EXPECT_EQ(screen->vaultNameLabel()->text(), QStringLiteral("Perso"));
    currentVaultNameState().setValue(QStringLiteral("Famille"));
    EXPECT_EQ(screen->vaultNameLabel()->text(), QStringLiteral("Famille"));
    EXPECT_EQ(screen->heading()->text(), QString::fromUtf8("Créer un nouveau compte pour\nhttps://partner.example"));
    EXPECT_EQ(screen->titleField()->labelWidget()->text(), QStringLiteral("Titre du compte"));
    EXPECT_EQ(screen->entries()[0].consent->text(), QStringLiteral("Recevoir la newsletter"));
    // The title is filled from the address, so the mandatory civility is the entry that stops the
    // form, and its message has to be in French.
    screen->create();
    EXPECT_EQ(screen->entries()[1].field->errorText(), QStringLiteral("Ce champ est requis"));
}

// ---------------------------------------------------------------------------

TEST_F(ConnectorAccountScreensTest, TheEditionShowsOnlyTheEmailEntriesAndChecksThem) {
    // A different type of entry, which has to stay out of the form. The next one is an e-mail
    // whose value is plain text, so no address can be read from it.
    const OpaqueJson phone(Json{{"type", "phoneNumber"}, {"key", "Phone"}, {"value", "0600000000"}});
    const OpaqueJson noAddress(Json{{"type", "email"}, {"key", "Backup"}, {"value", "not an object"}});
    auto* screen = open(new EditConnectorAccountScreen(
        connectorAccount({emailData("Mail & co", "ada@example.org"), phone, noAddress, OpaqueJson(Json(3))})));
    // Four entries go in and two fields come out: the phone number and the bare number 3 are
    // passed over, while the e-mail without a readable address still gets an empty field.
    ASSERT_EQ(screen->emailFields().size(), 2u);
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("Partner"));
    EXPECT_EQ(screen->noteField()->text(), QStringLiteral("Old note"));
    EXPECT_NE(screen->noteField()->plainTextEdit(), nullptr);
    EXPECT_EQ(screen->emailFields()[0]->labelWidget()->text(), QStringLiteral("Mail && co"));
    EXPECT_EQ(screen->emailFields()[0]->text(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(screen->emailFields()[1]->labelWidget()->text(), QStringLiteral("Backup"));
    EXPECT_EQ(screen->emailFields()[1]->text(), QString());

    // The valid address has to come last, because the call count after the loop expects one save
    // to get through. Spaces are not trimmed, so a leading one makes the format invalid.
    const std::vector<std::pair<QString, std::optional<QString>>> checks = {
        {"", "This field is required"}, {"x@", "Invalid format"}, {"ada@example.org trailing", "Invalid format"},
        {" ada@example.org", "Invalid format"}, {"bob@example.org", std::nullopt}};
    for (const auto& [text, error] : checks) {
        SCOPED_TRACE(text.toStdString());
        screen->emailFields()[1]->setText(text);
        screen->save();
        EXPECT_EQ(screen->emailFields()[1]->errorText(), error);
    }
    // Four refused saves left no call, and the fifth made this one.
    ASSERT_EQ(stories()->calls.size(), 1);
    EXPECT_EQ(stories()->calls[0], QStringLiteral("onEditConnectorAccount:c_1|Partner|Old note"));
    // The addresses as they stand in the fields, in the order of the e-mail entries.
    EXPECT_EQ(stories()->editedValues[0], (QStringList{"ada@example.org", "bob@example.org"}));
    ASSERT_EQ(stories()->editedData[0].size(), 2u);
    // The structures passed along are built from the stored entries, and the phone number is not
    // among them.
    EXPECT_EQ(stories()->editedData[0][0], SharedFieldStructure::fromMap(emailData("Mail & co", "ada@example.org").json()));
    EXPECT_EQ(stories()->editedData[0][1].key, QStringLiteral("Backup"));
    // The stored value is handed over unchanged, even when it is not an object; the new address
    // travels apart, in the edited values checked above.
    EXPECT_EQ(stories()->editedData[0][1].value, OpaqueJson(Json("not an object")));
}

TEST_F(ConnectorAccountScreensTest, EachAnswerOfTheEditionLeavesOrKeepsTheScreen) {
    using Outcome = RecordingCredentialTileStories::EditOutcome;
    struct Case {
        const char* name;
        Outcome outcome;
        // Whether the screen is still on top after the story has answered.
        bool stays;
        QStringList toasts;
    };
    // The tags check that a partner's message goes through the conversion for outside text before
    // it reaches the toast.
    const QString partnerText = QStringLiteral("Address refused <b>by partner</b>");
    const std::vector<Case> cases = {
        {"no change: the screen leaves silently", Outcome::noChange, false, {}},
        {"success: the toast, then the screen leaves", Outcome::success, false, {"success: Account edited"}},
        {"the partner's refusal: its message, and the screen stays", Outcome::updateError, true,
         {"error: Data update error: " + externalDisplayText(partnerText)}},
        {"another failure: the prefix alone, and the screen stays", Outcome::error, true, {"error: Data update error: "}},
    };
    // Set once for all the cases. Its message is expected in the partner's refusal, and must not
    // appear in the toast of the other failure.
    stories()->updateError = std::make_shared<ConnectorForbiddenException>(ExceptionCause(partnerText));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.toasts->shown.clear();
        stories()->editOutcome = c.outcome;
        auto* screen = open(new EditConnectorAccountScreen(connectorAccount({emailData("Mail", "ada@example.org")})));
        // The note is changed in all four cases, including "no change": the screen calls the story
        // each time and goes by its answer.
        screen->noteField()->setText(QStringLiteral("New note"));
        click(screen->saveButton());
        EXPECT_EQ(fakes.toasts->shown, c.toasts);
        // The pointer is compared and not followed, since the screen may already be gone when it
        // has left.
        EXPECT_EQ(navigator->top() == screen, c.stays);
        EXPECT_EQ(stories()->calls.last(), QStringLiteral("onEditConnectorAccount:c_1|Partner|New note"));
        // Two of the outcomes keep the screen open, so it is popped here before the next case
        // opens another.
        navigator->popUntil([this](const Route& route) { return &route == host; });
        testsupport::drainEvents();
    }
}

TEST_F(ConnectorAccountScreensTest, AnAccountWithoutEmailEntriesShowsTheTitleAndNoteAndSpeaksFrench) {
    guitest::ScopedLanguage french(AppLanguage::french);
    stories()->updateError = std::make_shared<ConnectorForbiddenException>(ExceptionCause(QStringLiteral("non")));
    // A refusal keeps the screen open after the save, and its message lets the French prefix be
    // checked.
    stories()->editOutcome = RecordingCredentialTileStories::EditOutcome::updateError;
    auto* screen = open(new EditConnectorAccountScreen(connectorAccount({}, std::nullopt)));
    EXPECT_TRUE(screen->emailFields().empty());
    EXPECT_EQ(screen->noteField()->text(), QString());
    EXPECT_EQ(screen->saveButton()->text(), QStringLiteral("Enregistrer"));
    EXPECT_EQ(screen->noteField()->labelWidget()->text(), QStringLiteral("Note"));
    // The title is mandatory in the edition too. The save that follows is refused, which is why
    // one call is expected later and not two.
    screen->titleField()->setText(QString());
    screen->save();
    EXPECT_EQ(screen->titleField()->errorText(), QStringLiteral("Ce champ est requis"));
    screen->titleField()->setText(QStringLiteral("Partenaire"));
    screen->titleField()->editor()->setFocus();
    // There is no e-mail entry after the title, and Enter in it saves.
    key(Qt::Key_Return);
    // Nothing follows the last bar: an account without a note is saved with an empty one.
    EXPECT_EQ(stories()->calls, QStringList{"onEditConnectorAccount:c_1|Partenaire|"});
    EXPECT_EQ(stories()->editedValues[0], QStringList{});
    EXPECT_EQ(fakes.toasts->shown,
              QStringList{QString::fromUtf8("error: Erreur de mise à jour des données\u00a0: non")});

    auto* emailScreen = open(new EditConnectorAccountScreen(connectorAccount({emailData("Mail", "x@")})));
    // Refused on the format before the story is reached, so the outcome still set from above plays
    // no part.
    emailScreen->save();
    EXPECT_EQ(emailScreen->emailFields()[0]->errorText(), QStringLiteral("Format incorrect"));
    // Changed before the second save, which is the first one on this screen to reach the story.
    stories()->editOutcome = RecordingCredentialTileStories::EditOutcome::success;
    emailScreen->emailFields()[0]->setText(QStringLiteral("ada@example.org"));
    emailScreen->save();
    testsupport::drainEvents();
    EXPECT_EQ(fakes.toasts->shown.last(), QString::fromUtf8("success: Compte modifié"));
}

// ---------------------------------------------------------------------------

TEST_F(ConnectorAccountScreensTest, TheScreensAreReachedByTheirNamesWithTheirArguments) {
    // Registers the screens under their names, so it has to come before the first call to the
    // factory and stay in scope to the end of the test.
    ScopedCredentialTileScreens registered;

    // The credential menu's Edit of a connector account.
    const ConnectorAccountStatePtr account = connectorAccount({emailData("Mail", "ada@example.org")});
    navigator->push(ScreenFactory::create(ScreenNames::EditConnectorAccountScreen,
                                          ScreenArguments().set(QStringLiteral("account"), account)));
    auto* edition = top<EditConnectorAccountScreen>();
    ASSERT_NE(edition, nullptr);
    EXPECT_EQ(edition->titleField()->text(), QStringLiteral("Partner"));
    EXPECT_EQ(edition->emailFields().size(), 1u);

    // Without an account (gone meanwhile): back where it was opened, saying so.
    const QStringList before = navigator->routeNames();
    navigator->push(ScreenFactory::create(ScreenNames::EditConnectorAccountScreen,
                                          ScreenArguments().set(QStringLiteral("account"), ConnectorAccountStatePtr())));
    // Drained before the comparison, so that a removal left to the event loop has happened by
    // then.
    testsupport::drainEvents();
    EXPECT_EQ(navigator->routeNames(), before);
    EXPECT_EQ(fakes.toasts->shown.last(), QStringLiteral("error: This account no longer exists."));

    // A partner link's creation form.
    const std::vector<ButtonFieldDeclaration> fields{declared(RequestableField::email, QStringLiteral("Mail"), true)};
    // The arguments are looked up by name and keep their type, hence the list of declarations
    // passed as the same vector type the constructor takes.
    navigator->push(ScreenFactory::create(ScreenNames::CreateConnectorAccountScreen,
                                          ScreenArguments()
                                              .set(QStringLiteral("url"), QStringLiteral("https://partner.example"))
                                              .set(QStringLiteral("buttonId"), QStringLiteral("b1"))
                                              .set(QStringLiteral("fields"), fields)));
    auto* creation = top<CreateConnectorAccountScreen>();
    ASSERT_NE(creation, nullptr);
    EXPECT_EQ(creation->titleField()->text(), QStringLiteral("partner.example"));
    ASSERT_EQ(creation->entries().size(), 1u);
    // The declaration comes through the arguments whole, with its type, label and mandatory mark.
    EXPECT_EQ(creation->entries()[0].declaration, fields[0]);
    type(creation->entries()[0].field, QStringLiteral("ada@example.org"));
    creation->create();
    // The recorded call reads title, button id, then address, which shows that the named arguments
    // reached the right places.
    EXPECT_EQ(stories()->calls.last(), QStringLiteral("onCreateConnectorAccount:partner.example|b1|https://partner.example"));

    // A partner link's title question, answered through the navigator.
    Answer<std::optional<QString>> answer;
    // Pushes a route that answers with a text, and waits for it with the same helper as the direct
    // call, so both ways of asking give the same kind of answer.
    keepTitle(navigator->pushFor<QString>(ScreenFactory::create(
                  ScreenNames::showRequestConnectorAccountTitlePage,
                  ScreenArguments().set(QStringLiteral("proposedTitle"), QStringLiteral("partner.example")))),
              &answer);
    auto* dialog = top<ConnectorAccountAccountTitleDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("partner.example"));
    click(dialog->saveButton());
    // Stops the test here if the dialog did not answer, since the next line opens the outer
    // optional.
    ASSERT_TRUE(answer.done);
    EXPECT_EQ(*answer.value, std::optional<QString>(QStringLiteral("partner.example")));
}

}  // namespace
}  // namespace connector_account_screens_test
