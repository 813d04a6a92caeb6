// The personal shared-folder form: required fields, Enter moving then
// finishing, texts returned as typed, Cancel and Escape answering none.

#include "gui/widgets/credential/PersoSharedVaultCreationForm.h"

#include "CredentialWidgetsFixture.h"
#include "gui/widgets/TextFields.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace credentialwidgetstest;

namespace {

using Answer = std::optional<SharedFolderStories::PersoSharedFolderForm>;

// Each test starts the form through open(), drives its fields and buttons directly, then reads the
// answer from started. An unfinished form shows as done being false.
class PersoSharedVaultCreationFormTest : public CredentialWidgetsTest {
protected:
    PersoSharedVaultCreationFormDialog* open(const QString& vaultName) {
        // The new form is started before the previous Started object is destroyed, since the
        // assignment happens last; the loop below calls open() twice in one test.
        started = std::make_unique<Started<Answer>>(showPersoSharedVaultCreationForm(*navigator, vaultName));
        return top<PersoSharedVaultCreationFormDialog>();
    }
    std::unique_ptr<Started<Answer>> started;
};

TEST_F(PersoSharedVaultCreationFormTest, AnEmptyNameKeepsItOpenThenEnterMovesAndFinishesWithTheTextsAsTyped) {
    auto* dialog = open("Perso");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->folderNameField()->labelWidget()->text(), "Shared folder name");
    EXPECT_EQ(dialog->displayNameField()->text(), "Perso");
    EXPECT_EQ(dialog->cancelButton()->text(), "CANCEL");
    EXPECT_EQ(dialog->finishButton()->text(), "FINISH");

    dialog->finishButton()->click();
    testsupport::drainEvents();
    // A refused finish must leave the coroutine pending; events are drained first so that a
    // wrongly given answer would show here.
    EXPECT_FALSE(started->done);
    EXPECT_EQ(dialog->folderNameField()->errorText(), std::optional<QString>("This field is required"));

    QLineEdit* name = dialog->folderNameField()->lineEdit();
    name->setFocus();
    // Two leading spaces and one trailing space are typed so that any trimming would make the
    // folderName comparison below fail.
    QTest::keyClicks(name, "  Family ");
    QTest::keyClick(name, Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_FALSE(started->done);
    QLineEdit* display = dialog->displayNameField()->lineEdit();
    EXPECT_TRUE(display->hasFocus());
    // The focus selected the vault's name: typing replaces it.
    QTest::keyClicks(display, "Anne ");
    QTest::keyClick(display, Qt::Key_Return);
    testsupport::drainEvents();
    ASSERT_TRUE(started->done);
    // Two levels are checked: done says that the form answered, and this says that the answer
    // holds a form rather than std::nullopt. The dereferences below need both.
    ASSERT_TRUE(*started->result);
    EXPECT_EQ((*started->result)->folderName, "  Family ");
    EXPECT_EQ((*started->result)->myName, "Anne ");
}

TEST_F(PersoSharedVaultCreationFormTest, AnEmptyDisplayNameIsRequiredToo) {
    auto* dialog = open("Perso");
    ASSERT_NE(dialog, nullptr);
    dialog->folderNameField()->setText("Family");
    // The field starts with the vault's name, so it must be emptied explicitly to reach the error.
    dialog->displayNameField()->setText(QString());
    dialog->finishButton()->click();
    testsupport::drainEvents();
    EXPECT_FALSE(started->done);
    EXPECT_EQ(dialog->displayNameField()->errorText(), std::optional<QString>("This field is required"));
    // Only the empty field is marked; the filled one stays without an error.
    EXPECT_EQ(dialog->folderNameField()->errorText(), std::nullopt);
}

TEST_F(PersoSharedVaultCreationFormTest, CancelEscapeAndAClickOutsideAnswerNoneOrNothing) {
    for (const bool escape : {true, false}) {
        // Each way of cancelling needs its own form, because the first pass ends with its form
        // answered.
        auto* dialog = open("Perso");
        ASSERT_NE(dialog, nullptr);
        // Outside the card: nothing happens.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        // Comparing pointers shows that the very same dialog is still on top, not merely one of
        // that type.
        EXPECT_EQ(top<PersoSharedVaultCreationFormDialog>(), dialog);
        if (escape) QTest::keyClick(dialog->folderNameField()->lineEdit(), Qt::Key_Escape);
        else dialog->cancelButton()->click();
        testsupport::drainEvents();
        ASSERT_TRUE(started->done);
        // Together with done, this tells a cancelled form (finished, empty answer) from one still
        // open.
        EXPECT_EQ(*started->result, std::nullopt);
    }
}

TEST_F(PersoSharedVaultCreationFormTest, FrenchTexts) {
    // Set before open() so that the form is built in French, and kept in scope until the error
    // text is read.
    guitest::ScopedLanguage french(AppLanguage::french);
    auto* dialog = open("Perso");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->displayNameField()->labelWidget()->text(), QString::fromUtf8("Votre nom pour ce dossier partagé"));
    EXPECT_EQ(dialog->finishButton()->text(), "TERMINER");
    dialog->finishButton()->click();
    // Read without draining events: the error is expected as soon as click() returns.
    EXPECT_EQ(dialog->folderNameField()->errorText(), std::optional<QString>("Ce champ est requis"));
}

}  // namespace
