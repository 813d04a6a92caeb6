// The secure-code screens and tile body: the required fields, the values
// handed to the stories, Save while a story runs, Enter, the edition of a
// stored or missing code, the folder field, and the code card's copies by
// access level.

#include "gui/pages/credential_tiles/SecureCodeScreens.h"
#include "gui/pages/credential_tiles/SecureCodeTileContent.h"

#include "CredentialTilesFixture.h"
#include "gui/pages/credential_tiles/ContentCards.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/ValueButtons.h"
#include "gui/widgets/credential/FolderPicker.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

using namespace credentialtilestest;

namespace {

// The tests drive the secure-code form through its creation and edition screens, and the code's
// tile body on the host page. A submit goes from the form's checks to a fake story, which records
// the call and the form and can fail or be held until released; the outcome is then read from the
// toasts, the Save button and the navigator's top route. Stored codes must be published before an
// edition screen opens, because the form is filled from them. Events are drained before such
// outcomes are read.
SecureCodeStatePtr storedCode(const QString& id, std::optional<QString> note, const QString& parentID = "1_1") {
    return std::make_shared<const SecureCodeState>(SecureCodeState::Fields{
        .id = id, .name = QStringLiteral("Bike"), .parentID = parentID, .code = QStringLiteral("0451"), .note = std::move(note)});
}

class SecureCodeScreensTest : public CredentialTilesTest {
protected:
    // The navigator owns the screen, and the form belongs to the screen, so the returned pointer
    // is good only until the screen is popped.
    template <class Screen, class... Args>
    SecureCodeFormWidget* open(Args&&... args) {
        auto* screen = new Screen(std::forward<Args>(args)...);
        navigator->push(screen);
        testsupport::drainEvents();
        return screen->form();
    }
    // Real key events on the focused field, so the text takes the same path as a user's typing.
    // Tests that only need a value use setText.
    static void type(FreezeSafeTextFormField* field, const QString& text) {
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // The note is compared as an optional, so a missing note and an empty one are different
    // results.
    static bool sameForm(const SecureCodeForm& form, const QString& code, const QString& name,
                         std::optional<QString> note) {
        return form.code == code && form.name == name && form.note == note;
    }
};

TEST_F(SecureCodeScreensTest, RequiredFieldsThenANewCodeWithoutNoteIsSentWithAnEmptyNote) {
    for (AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        const QString required = language == AppLanguage::english ? "This field is required" : "Ce champ est requis";
        SecureCodeFormWidget* form = open<SecureCodeCreationScreen>();
        // All fields are checked in one go, so both errors show together and not just the first.
        form->submit();
        EXPECT_EQ(form->titleField()->errorText(), required);
        EXPECT_EQ(form->codeField()->errorText(), required);
        type(form->titleField(), "Bike padlock");
        // The title's error goes once it has a value, while the code's stays; one missing field is
        // enough to keep the story from starting.
        form->submit();
        EXPECT_EQ(form->titleField()->errorText(), std::nullopt);
        EXPECT_EQ(form->codeField()->errorText(), required);
        EXPECT_TRUE(tiles.stories->calls.isEmpty());
        // Back to the host page, so the next language builds a new screen with its own texts.
        navigator->popToFirst();
    }

    SecureCodeFormWidget* form = open<SecureCodeCreationScreen>();
    EXPECT_EQ(form->codeField()->lineEdit()->echoMode(), QLineEdit::Normal);
    // The spaces around the title and inside the code are there on purpose: the form must hand
    // both on untrimmed.
    type(form->titleField(), " Bike padlock ");
    type(form->codeField(), "04 51");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    testsupport::drainEvents();
    // With no folder published the parent given to the story is 0_0.
    EXPECT_EQ(tiles.stories->calls, QStringList{"storyAddSecureCode:0_0"});
    ASSERT_EQ(tiles.stories->forms.size(), 1u);
    EXPECT_TRUE(sameForm(tiles.stories->forms[0], "04 51", " Bike padlock ", QString("")));
    EXPECT_EQ(fakes.toasts->shown, QStringList{"success: Code created"});
    EXPECT_EQ(navigator->top(), host);
}

TEST_F(SecureCodeScreensTest, SaveIsOffWhileTheStoryRunsAndOnAgainAfterAnErrorAndASuccess) {
    // A held story stays unfinished until release, which leaves time to look at the form while it
    // runs.
    tiles.stories->hold = true;
    tiles.stories->fails = true;
    SecureCodeFormWidget* form = open<SecureCodeCreationScreen>();
    type(form->titleField(), "Door");
    type(form->codeField(), "1234");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(form->isSaveEnabled());
    // The button must refuse presses as well, not only look disabled.
    EXPECT_FALSE(form->saveButton()->hasPressCallback());
    form->submit();  // nothing while Save is off
    // Still one call: the submit above was ignored, so a second press cannot create the code
    // twice.
    EXPECT_EQ(tiles.stories->calls.size(), 1);
    tiles.stories->release();
    testsupport::drainEvents();
    EXPECT_TRUE(form->isSaveEnabled());
    EXPECT_EQ(fakes.toasts->shown, QStringList{"error: An error occurred."});
    EXPECT_EQ(form->titleField()->text(), "Door");
    // After a failed creation the screen stays on top with its text, so the user can try again.
    EXPECT_EQ(navigator->top(), form->parentWidget());

    // A screen that is not on the navigator stays after its success: Save is on again.
    tiles.stories->fails = false;
    fakes.toasts->shown.clear();
    // Built on the stack and never pushed, so success has no route to close and the form's state
    // can still be read. The hold set above still applies.
    SecureCodeCreationScreen alone;
    alone.form()->titleField()->setText("Door");
    alone.form()->codeField()->setText("1234");
    alone.form()->submit();
    EXPECT_FALSE(alone.form()->isSaveEnabled());
    tiles.stories->release();
    testsupport::drainEvents();
    EXPECT_TRUE(alone.form()->isSaveEnabled());
    EXPECT_EQ(fakes.toasts->shown, QStringList{"success: Code created"});

    // A screen gone before its story ends: the toast still shows.
    fakes.toasts->shown.clear();
    // The first form still has its text and its Save is on again, so it can start another story.
    form->submit();
    navigator->popToFirst();
    // The drain lets the popped screen be deleted before the story is released. The story's end
    // must therefore not touch the form.
    testsupport::drainEvents();
    tiles.stories->release();
    testsupport::drainEvents();
    EXPECT_EQ(fakes.toasts->shown, QStringList{"success: Code created"});
}

TEST_F(SecureCodeScreensTest, EditionFillsOnceSendsTheNoteAndToastsOnlyAChange) {
    // One code without a note and one with a note of two lines; both sit in a folder, so a folder
    // field could have been offered.
    publish({.folders = {searchtest::folder("1_1", "Home")},
             .codes = {storedCode("3_1", std::nullopt), storedCode("3_2", QStringLiteral("left door\nsecond"))}});
    struct Case {
        QString id;
        bool hasChange;
        std::optional<QString> sentNote;
        QStringList toasts;
    };
    // The second case saves without a change: the story succeeds, no toast is shown, and the
    // screen still closes.
    const Case cases[] = {
        {"3_1", true, QString(""), {"success: Code edited"}},
        {"3_1", false, QString(""), {}},
        {"3_2", true, QString("left door\nsecond"), {"success: Code edited"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        tiles.stories->hasChange = c.hasChange;
        tiles.stories->forms.clear();
        fakes.toasts->shown.clear();
        SecureCodeFormWidget* form = open<SecureCodeEditionScreen>(c.id);
        // Folders exist here, yet an edition has no folder field; it belongs to the creation.
        EXPECT_EQ(form->folderField(), nullptr);
        EXPECT_EQ(form->titleField()->text(), "Bike");
        EXPECT_EQ(form->codeField()->text(), "0451");
        // The note field and the add-field button exclude each other: a stored note shows the
        // field at once, and without one the button offers it.
        EXPECT_EQ(form->noteField() != nullptr, c.id == "3_2");
        EXPECT_EQ(form->addFieldButton() != nullptr, c.id == "3_1");
        form->submit();
        testsupport::drainEvents();
        EXPECT_EQ(tiles.stories->calls.last(), "storyEditSecureCode:" + c.id);
        ASSERT_EQ(tiles.stories->forms.size(), 1u);
        // A code stored with no note is sent with an empty one, so 3_1 goes from nullopt to an
        // empty string.
        EXPECT_TRUE(sameForm(tiles.stories->forms[0], "0451", "Bike", c.sentNote));
        EXPECT_EQ(fakes.toasts->shown, c.toasts);
        EXPECT_EQ(navigator->top(), host);
    }
}

TEST_F(SecureCodeScreensTest, EnterMovesOnInACreationAndSavesInAnEdition) {
    SecureCodeFormWidget* creation = open<SecureCodeCreationScreen>();
    // A new creation opens with the title focused, so typing can start at once.
    EXPECT_TRUE(creation->titleField()->lineEdit()->hasFocus());
    type(creation->titleField(), "Door");
    QTest::keyClick(creation->titleField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(creation->codeField()->lineEdit()->hasFocus());
    type(creation->codeField(), "1234");
    QTest::keyClick(creation->codeField()->lineEdit(), Qt::Key_Return);
    // Enter on the last field only takes the focus away. A creation is saved by its button, so no
    // story has been called.
    EXPECT_FALSE(creation->codeField()->lineEdit()->hasFocus());
    EXPECT_TRUE(tiles.stories->calls.isEmpty());
    navigator->popToFirst();

    publish({.codes = {storedCode("3_1", std::nullopt)}});
    SecureCodeFormWidget* edition = open<SecureCodeEditionScreen>(QStringLiteral("3_1"));
    // The same key on the same field saves in an edition, where the form is already filled.
    QTest::keyClick(edition->codeField()->lineEdit(), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(tiles.stories->calls, QStringList{"storyEditSecureCode:3_1"});
}

TEST_F(SecureCodeScreensTest, AMissingCodeGivesAnEmptyFormWhoseSaveShowsTheError) {
    tiles.stories->fails = true;
    // No vault content is published, so 3_9 cannot be found. The form opens empty and the error
    // comes only when it is saved.
    SecureCodeFormWidget* form = open<SecureCodeEditionScreen>(QStringLiteral("3_9"));
    EXPECT_TRUE(form->titleField()->text().isEmpty());
    EXPECT_TRUE(form->codeField()->text().isEmpty());
    type(form->titleField(), "Door");
    type(form->codeField(), "1234");
    form->submit();
    testsupport::drainEvents();
    EXPECT_EQ(tiles.stories->calls, QStringList{"storyEditSecureCode:3_9"});
    EXPECT_EQ(fakes.toasts->shown, QStringList{"error: An error occurred."});
    EXPECT_TRUE(form->isSaveEnabled());
    // The screen stays open here, unlike a failed edit of a code that exists, which goes back to
    // the host page.
    EXPECT_EQ(navigator->top(), form->parentWidget());
}

// A stored code whose edit fails (a change that could not be saved is taken
// back) is shown as stored, as an account's: the error, then the vault screen.
TEST_F(SecureCodeScreensTest, AFailedEditOfAStoredCodeGoesBackToTheVaultScreen) {
    publish({.codes = {storedCode("3_1", std::nullopt)}});
    tiles.stories->fails = true;
    SecureCodeFormWidget* form = open<SecureCodeEditionScreen>(QStringLiteral("3_1"));
    // The changed value shows that the screen closes on failure even when the user's edit is lost
    // with it.
    form->codeField()->setText(QStringLiteral("9999"));
    form->submit();
    testsupport::drainEvents();
    EXPECT_EQ(tiles.stories->calls, QStringList{"storyEditSecureCode:3_1"});
    EXPECT_EQ(fakes.toasts->shown, QStringList{"error: An error occurred."});
    EXPECT_EQ(navigator->top(), host);
}

TEST_F(SecureCodeScreensTest, FolderFieldOnlyWithFoldersAndTheNoteFromAddAField) {
    // The vault is empty at this point, so there is no folder to choose from.
    EXPECT_EQ(open<SecureCodeCreationScreen>()->folderField(), nullptr);
    navigator->popToFirst();

    publish({.folders = {searchtest::folder("1_1", "Home")}});
    SecureCodeFormWidget* form = open<SecureCodeCreationScreen>();
    ASSERT_NE(form->folderField(), nullptr);
    ASSERT_NE(form->addFieldButton(), nullptr);
    // The entries are taken from the menu and triggered directly, so the menu need not be opened
    // on screen.
    const QList<QAction*> entries = form->addFieldButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), "Note");
    entries[0]->trigger();
    testsupport::drainEvents();
    ASSERT_NE(form->noteField(), nullptr);
    // The note was the only entry, so the button goes once the field is there.
    EXPECT_EQ(form->addFieldButton(), nullptr);
    form->titleField()->setText("Door");
    form->codeField()->setText("1234");
    // Leading and trailing spaces and the line break must all reach the story as typed.
    form->noteField()->setText("  line one\nline two ");
    form->submit();
    testsupport::drainEvents();
    ASSERT_EQ(tiles.stories->forms.size(), 1u);
    EXPECT_EQ(tiles.stories->forms[0].note, QString("  line one\nline two "));
}

class SecureCodeTileContentTest : public CredentialTilesTest {
protected:
    // The host page owns the content; the tests delete it themselves when they build another.
    SecureCodeTileContent* show(SecureCodeStatePtr code) {
        auto* content = new SecureCodeTileContent(std::move(code));
        hostLayout->addWidget(content);
        testsupport::drainEvents();
        return content;
    }
};

TEST_F(SecureCodeTileContentTest, TheCodeInClearCopiedAsSensitiveInBothLanguages) {
    struct Case {
        AppLanguage language;
        bool fails;
        QString toast;
        QString tooltip;
    };
    const Case cases[] = {
        {AppLanguage::english, false, "success: Code copied to clipboard", "Copy Code"},
        {AppLanguage::french, false, "success: Code copié dans le presse-papier", "Copier le Code"},
        {AppLanguage::english, true, "error: Could not copy content to clipboard.", "Copy Code"},
        {AppLanguage::french, true, "error: La copie dans le presse-papier a échoué.", "Copier le Code"},
    };
    for (const Case& c : cases) {
        guitest::ScopedLanguage language(c.language);
        fakes.clipboard->copies.clear();
        fakes.clipboard->fails = c.fails;
        fakes.toasts->shown.clear();
        SecureCodeTileContent* content = show(storedCode("3_1", QStringLiteral("the note")));
        ASSERT_NE(content->codeCard(), nullptr);
        // Only the labels are read: the code is shown in clear, while the note's text stays out of
        // them although its card is present.
        const QStringList texts = [&] {
            QStringList all;
            for (const QLabel* label : content->findChildren<QLabel*>()) all << label->text();
            return all;
        }();
        EXPECT_TRUE(texts.contains("0451"));
        EXPECT_FALSE(texts.contains("the note"));
        auto* copy = content->codeCard()->findChild<ClipboardButton*>();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->toolTip(), c.tooltip);
        // The code can be copied by its button or by a click on the card. Each way gives its own
        // copy and its own toast, hence two of both.
        copy->click();
        QTest::mouseClick(content->codeCard()->card()->area(), Qt::LeftButton);
        testsupport::drainEvents();
        ASSERT_EQ(fakes.clipboard->copies.size(), 2u);
        for (const auto& copied : fakes.clipboard->copies) {
            EXPECT_EQ(copied.value, "0451");
            EXPECT_TRUE(copied.isSensitive);
        }
        EXPECT_EQ(fakes.toasts->shown, QStringList(2, c.toast));
        EXPECT_NE(content->findChild<NoteCard*>(), nullptr);
        delete content;
    }
}

TEST_F(SecureCodeTileContentTest, BlindCodeShowsForbiddenAccessForTheCodeAndTheNote) {
    tiles.stories->level->setValue(BlindAccess);
    SecureCodeTileContent* content = show(storedCode("3_1", QStringLiteral("the note")));
    EXPECT_EQ(content->codeCard(), nullptr);
    QStringList texts;
    for (const QWidget* widget : content->findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->accessibleName();
        if (auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
    }
    texts.removeAll(QString());
    // The whole list is compared, so any extra text, such as the code in a tooltip, would fail the
    // test.
    EXPECT_EQ(texts, (QStringList{"Code", "Forbidden access.", "Note", "Forbidden access."}));
    // The copy by shortcut does not pass through the card, so it has to respect the missing right
    // by itself.
    SecureCodeTileContent::copyCode(*storedCode("3_1", std::nullopt), false);
    testsupport::drainEvents();
    EXPECT_TRUE(fakes.clipboard->copies.empty());

    // Without a note: the code card alone.
    delete content;
    tiles.stories->level->setValue(ReaderAccess);
    // An empty note is treated like none, although the optional holds a value.
    content = show(storedCode("3_2", QString("")));
    EXPECT_EQ(content->findChild<NoteCard*>(), nullptr);
}

}  // namespace
