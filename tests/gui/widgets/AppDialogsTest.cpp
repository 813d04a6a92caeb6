// The app-wide dialogs, driven by keys and clicks inside a navigator: each
// dialog's answer for every way of closing it, its validation and its texts.

#include "gui/widgets/AppDialogs.h"

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "gui/app/Navigator.h"
#include "gui/pages/browser_extension/BrowserExtensionStatuses.h"
#include "gui/pages/credential_tiles/ConnectorAccountScreens.h"
#include "gui/pages/credential_tiles/ContentCards.h"
#include "gui/pages/import_export/ExportFlow.h"
#include "gui/pages/import_export/ExportPasswordFromAnotherManagerDialog.h"
#include "gui/pages/import_export/ImportCredentialsScreen.h"
#include "gui/pages/import_export/PasswordManagers.h"
#include "gui/pages/settings/ProxyManualConfig.h"
#include "gui/pages/shamir/ShamirApprovalScreens.h"
#include "gui/pages/trusted_contacts/TrustedContactPicker.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault/screens/OnBoardBiometryView.h"
#include "gui/pages/vault/shared_vault/ProSharedVaultInfosScreen.h"
#include "gui/pages/vault_unlock/ChooseVaultToUnlock.h"
#include "gui/services/AppUpdateDialog.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/credential/CredentialFilterBottomSheet.h"
#include "gui/widgets/credential/CredentialMenuActions.h"
#include "gui/widgets/credential/PasswordGenerator.h"
#include "gui/widgets/credential/PersoSharedVaultCreationForm.h"
#include "gui/services/ScreenFactory.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/QrCodeView.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/credential/CredentialMenuActions.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// What a dialog's task gave, once it completed.
template <class T>
struct Answer {
    // Tells a task that finished with no result apart from one still waiting for the user. Tests
    // read it before they dereference value.
    bool done = false;
    // Empty until the task completes. When T is itself an optional, as for the text dialog, there
    // are two layers: the outer one says the task ended, the inner one whether the user gave a
    // text.
    std::optional<T> value;
};

// Awaits a dialog's task and copies its result into a variable the test can look at between
// events. The callers drop the returned task: a QCoro task starts at the call and goes on after
// its Task object is gone. The answer is written through a bare pointer when the dialog closes, so
// it must outlive the dialog.
template <class T>
QCoro::Task<> keep(QCoro::Task<T> task, Answer<T>* answer) {
    // The value is stored before done is set, so a test that sees done may dereference value.
    answer->value = co_await std::move(task);
    answer->done = true;
}

// The same for a task without a result, where completion is all there is to record. The bool has
// to outlive the dialog in the same way.
QCoro::Task<> keepVoid(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

// Gives each test its own active window holding a navigator with one plain route, Home, at the
// bottom. Tests open dialogs above it, act through the helpers below, and go back to Home before
// the next case.
class AppDialogsTest : public ::testing::Test {
public:
    void SetUp() override {
        // The program's look: which buttons are filled is the style sheet's.
        TessarynThemeData::install();
        // The window owns what is laid out in it, the navigator included. The zero margins let the
        // navigator fill the window, so routes get the whole 640 by 480 area.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        // Home is what popToFirst returns to, and why a depth of 1 means that every dialog is
        // gone.
        navigator->push(new Route(QStringLiteral("Home")));
        // The window has to be active for focus to work: key() sends its events to the
        // application's focus widget, and the focus ring test compares that widget with the
        // dialog's buttons.
        guitest::showActive(*window, QSize(640, 480));
    }
    void TearDown() override {
        // Destroys the navigator with the window, so the bare navigator pointer must not be used
        // from here on. Draining afterwards lets events still queued run inside this test instead
        // of the next one.
        window.reset();
        testsupport::drainEvents();
    }

    // Gives the top route as the expected dialog type, or null when the top is something else,
    // which is why callers assert on it before use. It drains first so that a dialog just
    // requested has had its chance to be pushed.
    template <class Dialog>
    Dialog* top() {
        testsupport::drainEvents();
        return dynamic_cast<Dialog*>(navigator->top());
    }
    void clickOutside() {
        // The click goes to the top route itself, 3 pixels in from its corner, so the dialog's own
        // handling of outside clicks is what runs. This relies on the card not reaching that
        // corner.
        QTest::mouseClick(navigator->top(), Qt::LeftButton, {}, QPoint(3, 3));
        testsupport::drainEvents();
    }
    void key(Qt::Key key) {
        // Sends the key where a real one would go, to the focus widget, so the dialog's opening
        // focus is part of what the Enter and Escape cases check. Without a focus widget the top
        // route gets it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : navigator->top(), key);
        testsupport::drainEvents();
    }
    // The button must not be null. Events are drained after the click so that an awaiting task can
    // resume and the answer can be checked on the next line.
    void click(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        testsupport::drainEvents();
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window; valid between SetUp and TearDown.
    Navigator* navigator = nullptr;
};

// Reads the labels in the order of the action row, so comparing the list checks the order as well
// as the texts. It reads the text held by the button, so capitals must be in that text and not
// just in how it is drawn.
QStringList labelsOf(const AppDialog& dialog) {
    QStringList labels;
    for (const QPushButton* button : dialog.actions()) labels.append(button->text());
    return labels;
}

// Whether some pixel of the button is near colour (its text is drawn in it).
bool drawsColour(QPushButton* button, const QColor& colour) {
    // Renders the button as it would appear, style sheet included, so the colour is checked on
    // real pixels and not on a property. The tolerance of 24 leaves room for the smoothed edges of
    // letters.
    const QImage image = button->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (guitest::near(image.pixelColor(x, y), colour, 24)) return true;
    return false;
}

// Runs each way of leaving or not leaving the text dialog from a fresh dialog. Cases that end it
// compare the answer; cases that leave it open compare the error shown, then close it from outside
// and expect no text.
TEST_F(AppDialogsTest, TextEditionAnswersTheTextAsTypedAndOnlyWhenValid) {
    struct Case {
        const char* name;
        QString initial;
        std::function<void(AppDialogsTest&, TextEditDialog&)> act;
        // Whether act alone ends the dialog. It also picks the checks: answer is compared when
        // true, error when false.
        bool done;
        std::optional<QString> answer;
        // The message expected under the field of a dialog still open; none means that no error is
        // shown.
        std::optional<QString> error;
    };
    // Refuses a text with a 7 in it, the one digit the cases type. Returning none means the text
    // is valid.
    const TextValidator noDigits = [](const QString& text) -> std::optional<QString> {
        if (text.contains(QLatin1Char('7'))) return QStringLiteral("No digits");
        return std::nullopt;
    };
    const std::vector<Case> cases = {
        {"empty and Save stays with the required error", QString(),
         [](AppDialogsTest& t, TextEditDialog& d) { t.click(d.saveButton()); }, false, std::nullopt,
         QStringLiteral("This field is required")},
        {"spaces come back unchanged", QString(),
         [](AppDialogsTest& t, TextEditDialog& d) {
             // Three spaces count as a text: the required check does not trim, and the answer
             // keeps them.
             QTest::keyClicks(d.field()->lineEdit(), QStringLiteral("   "));
             t.click(d.saveButton());
         },
         true, QStringLiteral("   "), std::nullopt},
        {"the caller's validator shows as the user types", QStringLiteral("Work"),
         [](AppDialogsTest& t, TextEditDialog& d) {
             // The typed 7 makes the text fail the caller's validator, so the click on Save that
             // follows must leave the dialog open with the validator's message, not the required
             // one.
             QTest::keyClicks(d.field()->lineEdit(), QStringLiteral("7"));
             testsupport::drainEvents();
             t.click(d.saveButton());
         },
         false, std::nullopt, QStringLiteral("No digits")},
        {"erasing the text shows the required error at once", QStringLiteral("W"),
         [](AppDialogsTest& t, TextEditDialog& d) {
             // key() sends to the focus widget, so the field takes the focus first. Backspace then
             // removes the single W, and the required error must appear without a click on Save.
             d.field()->lineEdit()->setFocus();
             t.key(Qt::Key_Backspace);
         },
         false, std::nullopt, QStringLiteral("This field is required")},
        {"a click outside changes nothing", QStringLiteral("Work"),
         [](AppDialogsTest& t, TextEditDialog&) { t.clickOutside(); }, false, std::nullopt, std::nullopt},
        {"Escape gives none", QStringLiteral("Work"), [](AppDialogsTest& t, TextEditDialog&) { t.key(Qt::Key_Escape); },
         true, std::nullopt, std::nullopt},
        {"Cancel gives none", QStringLiteral("Work"),
         [](AppDialogsTest& t, TextEditDialog& d) { t.click(d.actions().front()); }, true, std::nullopt, std::nullopt},
        {"Enter saves the prefilled text", QStringLiteral(" Work "),
         [](AppDialogsTest& t, TextEditDialog&) { t.key(Qt::Key_Return); }, true, QStringLiteral(" Work "),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer<std::optional<QString>> answer;
        // The local answer receives the result when this dialog closes. Each pass of the loop
        // therefore has to end with the dialog closed, or the task would later write to a variable
        // that no longer exists.
        keep(showTextEditionDialog(*navigator, QStringLiteral("Name"), c.initial, noDigits), &answer);
        auto* dialog = top<TextEditDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->field()->text(), c.initial);
        c.act(*this, *dialog);
        EXPECT_EQ(answer.done, c.done);
        // A case that is done has closed its dialog, so the dialog pointer is read only in the
        // other branch, where the dialog is still on the navigator.
        if (c.done) {
            EXPECT_EQ(*answer.value, c.answer);
        } else {
            EXPECT_EQ(dialog->field()->errorText(), c.error);
            // Closes the open dialog without any of its buttons. The task must still complete,
            // with no text, so that a caller awaiting it is not left hanging when the screens
            // below are popped.
            navigator->popToFirst();
            testsupport::drainEvents();
            EXPECT_TRUE(answer.done);
            // The outer optional is set, because the task ended, and holds an empty inner one,
            // because no text was given.
            EXPECT_EQ(*answer.value, std::nullopt);
        }
    }
}

// Each case closes the dialog in its own way, and all must complete the task: only the confirm
// button, clicked or pressed by Enter on a plain question, gives true. Everything else counts as a
// refusal.
TEST_F(AppDialogsTest, ConfirmationsAnswerTrueOnlyFromTheirConfirmButton) {
    struct Case {
        const char* name;
        // Chooses the function under test: the deletion question, which has fixed button labels,
        // or the plain one, which is given its labels here.
        bool deletion;
        std::function<void(AppDialogsTest&, ConfirmationDialog&)> act;
        bool answer;
    };
    const std::vector<Case> cases = {
        {"confirm", false, [](AppDialogsTest& t, ConfirmationDialog& d) { t.click(d.confirmButton()); }, true},
        {"Enter presses confirm", false, [](AppDialogsTest& t, ConfirmationDialog&) { t.key(Qt::Key_Return); }, true},
        {"cancel", false, [](AppDialogsTest& t, ConfirmationDialog& d) { t.click(d.cancelButton()); }, false},
        {"a click outside", false, [](AppDialogsTest& t, ConfirmationDialog&) { t.clickOutside(); }, false},
        {"Escape", false, [](AppDialogsTest& t, ConfirmationDialog&) { t.key(Qt::Key_Escape); }, false},
        {"deletion confirmed", true, [](AppDialogsTest& t, ConfirmationDialog& d) { t.click(d.confirmButton()); },
         true},
        {"Enter never deletes", true,
         [](AppDialogsTest& t, ConfirmationDialog& d) {
             // Puts the focus on the dangerous button on purpose, the worst case for Enter. The
             // key must still close the dialog with false, not merely be ignored, since done is
             // asserted for every case.
             d.confirmButton()->setFocus();
             t.key(Qt::Key_Return);
         },
         false},
        {"deletion: a click outside", true, [](AppDialogsTest& t, ConfirmationDialog&) { t.clickOutside(); }, false},
        {"closed by a pop to the first screen", true,
         [](AppDialogsTest& t, ConfirmationDialog&) { t.navigator->popToFirst(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer<bool> answer;
        if (c.deletion) keep(showDeletionConfirmationDialog(*navigator, QStringLiteral("Gone?")), &answer);
        else keep(showConfirmationDialog(*navigator, QStringLiteral("No"), QStringLiteral("Sure?"), QStringLiteral("Yes")),
                  &answer);
        auto* dialog = top<ConfirmationDialog>();
        ASSERT_NE(dialog, nullptr);
        c.act(*this, *dialog);
        // Needed for the case that calls popToFirst directly, which unlike click() and key() does
        // not drain events itself.
        testsupport::drainEvents();
        ASSERT_TRUE(answer.done);
        EXPECT_EQ(*answer.value, c.answer);
        // Only Home is left: the dialog has been removed from the navigator as well as answered.
        EXPECT_EQ(navigator->depth(), 1);
    }
}

// Runs the same two dialogs in English and French. The deletion labels come from the app's
// translations, while the plain dialog's labels come from the caller, and both must end up in
// capitals.
TEST_F(AppDialogsTest, ConfirmationTextsAreUpperCasedInBothLanguagesAndDeleteIsRed) {
    struct Case {
        AppLanguage language;
        QStringList deletionLabels;
    };
    for (const Case& c : {Case{AppLanguage::english, {"CANCEL", "DELETE"}},
                          Case{AppLanguage::french, {"ANNULER", "SUPPRIMER"}}}) {
        // Set before the dialogs are made, so that they are built with this language's texts, and
        // held until the end of the pass.
        guitest::ScopedLanguage language(c.language);
        Answer<bool> deletionAnswer;
        Answer<bool> plainAnswer;
        keep(showDeletionConfirmationDialog(*navigator, QStringLiteral("Gone?"), QStringLiteral("Remove")),
             &deletionAnswer);
        auto* deletion = top<ConfirmationDialog>();
        ASSERT_NE(deletion, nullptr);
        EXPECT_EQ(labelsOf(*deletion), c.deletionLabels);
        // The title is shown as given: the upper-casing applies to the buttons.
        EXPECT_EQ(deletion->titleLabel()->text(), QStringLiteral("Remove"));
        // No advice was passed, so no tile is made for it. The plain dialog below passes one and
        // must have the tile.
        EXPECT_EQ(deletion->findChild<AdviceTile*>(), nullptr);
        // Looks for the red among the drawn pixels of the confirm button. The next check asks the
        // same of the cancel, which must not be red.
        EXPECT_TRUE(drawsColour(deletion->confirmButton(), QColor(0xE5, 0x3E, 0x3E)));
        EXPECT_FALSE(drawsColour(deletion->cancelButton(), QColor(0xE5, 0x3E, 0x3E)));
        navigator->popToFirst();

        // The labels are passed in lower case to show that the dialog does the upper-casing: "keep
        // it" becomes "KEEP IT". The last two arguments are the title, left out here, and the
        // advice.
        keep(showConfirmationDialog(*navigator, QStringLiteral("keep it"), QStringLiteral("Sure?"),
                                    QStringLiteral("enregistrer"), std::nullopt, QStringLiteral("Careful")),
             &plainAnswer);
        auto* plain = top<ConfirmationDialog>();
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(labelsOf(*plain), (QStringList{"KEEP IT", "ENREGISTRER"}));
        // No title given: its short question is its title.
        EXPECT_EQ(plain->titleLabel()->text(), QStringLiteral("Sure?"));
        ASSERT_NE(plain->findChild<AdviceTile*>(), nullptr);
        EXPECT_EQ(plain->findChild<AdviceTile*>()->textLabel()->text(), QStringLiteral("Careful"));
        navigator->popToFirst();
        // Lets both dialogs finish closing while deletionAnswer and plainAnswer still exist, since
        // their tasks write to them.
        testsupport::drainEvents();
    }
}

// One button rule: the action that goes on is the main (filled) button; a
// cancel is flat; a dangerous action stays a flat red label, never the main one.
TEST_F(AppDialogsTest, TheActionThatGoesOnIsTheMainButtonAndNeverACancelOrADeletion) {
    // Reads the role each button carries in its dialogAction property, in row order: secondary for
    // the refusal, main for the filled button, colored for the deletion. The role is checked
    // together with the drawn result, as either could be wrong alone.
    const auto kindsOf = [](const AppDialog& dialog) {
        QStringList kinds;
        for (const QPushButton* button : dialog.actions()) kinds.append(button->property("dialogAction").toString());
        return kinds;
    };
    const auto filled = [](QPushButton* button) {
        // Samples one pixel 6 in from the left edge at half height, inside the button but ahead of
        // its label, so the colour read is the background. A flat button shows something other
        // than the main colour there.
        const QColor inside = guitest::pixel(*button, QPoint(6, button->height() / 2));
        return guitest::near(inside, QColor(0x4D, 0x54, 0xD1), 30);
    };
    Answer<bool> deletionAnswer;
    keep(showDeletionConfirmationDialog(*navigator, QStringLiteral("Gone?")), &deletionAnswer);
    auto* deletion = top<ConfirmationDialog>();
    ASSERT_NE(deletion, nullptr);
    // The deletion is colored and not main, so it keeps its flat look; both fill checks below must
    // then fail to find the main colour.
    EXPECT_EQ(kindsOf(*deletion), (QStringList{"secondary", "colored"}));
    EXPECT_FALSE(filled(deletion->cancelButton()));
    EXPECT_FALSE(filled(deletion->confirmButton()));
    navigator->popToFirst();

    Answer<bool> plainAnswer;
    keep(showConfirmationDialog(*navigator, QStringLiteral("Later"), QStringLiteral("Sure?"), QStringLiteral("Go")),
         &plainAnswer);
    auto* plain = top<ConfirmationDialog>();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(kindsOf(*plain), (QStringList{"secondary", "main"}));
    EXPECT_FALSE(filled(plain->cancelButton()));
    EXPECT_TRUE(filled(plain->confirmButton()));
    navigator->popToFirst();

    Answer<std::optional<QString>> textAnswer;
    keep(showTextEditionDialog(*navigator, QStringLiteral("Name")), &textAnswer);
    auto* text = top<TextEditDialog>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(kindsOf(*text), (QStringList{"secondary", "main"}));
    EXPECT_TRUE(filled(text->saveButton()));
    navigator->popToFirst();
    // The three answers are about to go out of scope; the tasks of the popped dialogs have to
    // complete before that.
    testsupport::drainEvents();
}

// A dialog opened with the mouse shows no focus ring, though its first
// control has the focus (Enter and Escape act as before); Tab moves the focus
// in the same order and shows the ring, until the next mouse press. A
// dangerous action never has the opening focus: the force-deletion question
// opens on its refusal, and Tab still reaches the dangerous action.
TEST_F(AppDialogsTest, ADialogOpenedWithTheMouseShowsNoFocusRingUntilTabAndNeverOpensOnADangerousAction) {
    TessarynThemeData::install();
    struct Case {
        const char* name;
        // A function and not a value, so the options are built at the moment the dialog is opened.
        std::function<ConfirmationDialog::Options()> options;
        // Decides which button Enter must press: the refusal for a dangerous question, the confirm
        // otherwise.
        bool dangerous;
    };
    const std::vector<Case> cases = {
        {"a confirmation",
         [] {
             ConfirmationDialog::Options options;
             options.cancelLabel = QStringLiteral("Later");
             options.message = QStringLiteral("Sure?");
             options.confirmLabel = QStringLiteral("Go");
             return options;
         },
         false},
        {"a deletion",
         [] {
             ConfirmationDialog::Options options;
             options.cancelLabel = QStringLiteral("Cancel");
             options.message = QStringLiteral("Gone?");
             options.confirmLabel = QStringLiteral("Delete");
             options.confirmIsDestructive = true;
             return options;
         },
         true},
        {"the force-deletion question (dangerous action first)", [] { return CredentialMenuActions::forceDeletionQuestion(); },
         true},
    };
    // Looks for the ring's colour 1 pixel inside the control's left edge at half height. The point
    // is mapped to the window and read from there, so the check is on the window's picture and not
    // on the button alone.
    const auto ringed = [this](QWidget* control) {
        const QColor edge = guitest::pixel(*window, control->mapTo(window.get(), QPoint(1, control->height() / 2)));
        return guitest::near(edge, TessarynThemeData::kFocusRing, 24);
    };
    auto* home = navigator->top();
    // A real button on Home, so that the dialog opens as the result of a mouse click. That is the
    // condition under test: pushing the dialog directly would not pass through a mouse press.
    auto* open = new QPushButton(QStringLiteral("Open"), home);
    open->setGeometry(20, 20, 120, 48);
    open->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Limits the connection to one pass of the loop. When opener is destroyed the lambda is
        // disconnected; otherwise the second click would also run the first case's lambda and open
        // two dialogs.
        QObject opener;
        QObject::connect(open, &QPushButton::clicked, &opener, [this, &c] {
            navigator->push(new ConfirmationDialog(c.options()));
        });
        click(open);
        auto* dialog = top<ConfirmationDialog>();
        ASSERT_NE(dialog, nullptr);
        // The refusal (a cancel) has the focus, without a ring.
        ASSERT_EQ(QApplication::focusWidget(), dialog->cancelButton());
        EXPECT_FALSE(ringed(dialog->cancelButton()));
        EXPECT_FALSE(ringed(dialog->confirmButton()));

        // Tab: the next control in the row's order, ringed; a mouse press hides the ring again.
        const std::vector<QPushButton*>& order = dialog->actions();
        // Position of the refusal in the row, which differs between cases: the force-deletion
        // question has its dangerous action first.
        const auto cancelAt = std::find(order.begin(), order.end(), dialog->cancelButton()) - order.begin();
        // Tab moves one place on and wraps at the end. With two buttons and the refusal first, (0
        // + 1) % 2 gives 1; with the refusal second, (1 + 1) % 2 gives 0, the dangerous action,
        // which must be reachable this way.
        QPushButton* next = order[std::size_t(cancelAt + 1) % order.size()];
        key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next);
        EXPECT_TRUE(ringed(next));
        EXPECT_FALSE(ringed(dialog->cancelButton()));
        // A press on the card near its corner, not outside it, so the dialog stays open and only
        // the ring should change.
        QTest::mouseClick(dialog->card(), Qt::LeftButton, {}, QPoint(4, 4));
        testsupport::drainEvents();
        // The flag is shared by the whole theme and not held by the dialog, so it must be off
        // again here for the next pass to open without a ring.
        EXPECT_FALSE(TessarynThemeData::focusRingsShown());
        EXPECT_FALSE(ringed(next));

        // Enter still presses the confirm, or the cancel of a dangerous question; Escape still closes.
        EXPECT_EQ(dialog->defaultButton(), c.dangerous ? dialog->cancelButton() : dialog->confirmButton());
        // Escape must work from wherever Tab left the focus. It also leaves Home on top, so the
        // next pass can click the opener again.
        key(Qt::Key_Escape);
        EXPECT_EQ(navigator->depth(), 1);
    }
}

TEST_F(AppDialogsTest, InformationClosesOnOkAndOnAClickOutside) {
    // One pass closes with the OK button, the other with a click outside; unlike the text and
    // folder dialogs, this one holds nothing that a stray click could lose.
    for (const bool outside : {false, true}) {
        bool done = false;
        keepVoid(showInformationDialog(*navigator, QStringLiteral("Done."), QStringLiteral("Info")), &done);
        auto* dialog = top<InformationDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(labelsOf(*dialog), QStringList{"OK"});
        if (outside) clickOutside();
        else click(dialog->actions().front());
        EXPECT_TRUE(done);
    }
}

// Opens the dialog with and without the parent picker, tries to save it empty, then fills it in
// and saves with Enter. The answer must hold the name untrimmed and the parent, which is the root
// "0_0" until the picker reports another.
TEST_F(AppDialogsTest, FolderCreationGivesTheNameAsTypedAndTheChosenParent) {
    // A folder picker standing in for the real one: a button choosing folder "7_3".
    ScreenFactory::registerScreen(QStringLiteral("FolderPickerFormField"), [](const ScreenArguments& args) -> Route* {
        auto* picker = new Route(QStringLiteral("FolderPickerFormField"));
        auto* choose = new QPushButton(QStringLiteral("choose"), picker);
        // Copies the callback out of the arguments, because the button may be clicked long after
        // this function has returned. The dereference needs the dialog to have passed the argument
        // under this name.
        const auto onChanged = *args.get<std::function<void(QString)>>(QStringLiteral("onChanged"));
        // The picker must start on the root, the same value the answer holds when nothing is
        // chosen.
        EXPECT_EQ(*args.get<QString>(QStringLiteral("parentID")), QStringLiteral("0_0"));
        // Reports a folder the way the dialog expects it, through onChanged, without closing
        // anything.
        QObject::connect(choose, &QPushButton::clicked, picker, [onChanged] { onChanged(QStringLiteral("7_3")); });
        return picker;
    });
    struct Case {
        const char* name;
        // Passed to the dialog; when false there must be no picker at all, and the parent stays
        // the root.
        bool mayChooseParent;
        bool choose;
        QString typed;
        std::optional<FolderCreationAnswer> answer;
    };
    const std::vector<Case> cases = {
        {"no choice keeps the root", true, false, QStringLiteral("Bank "), FolderCreationAnswer{"Bank ", "0_0"}},
        {"the picker's choice is the parent", true, true, QStringLiteral("Taxes"), FolderCreationAnswer{"Taxes", "7_3"}},
        {"no picker when not allowed", false, false, QStringLiteral("Taxes"), FolderCreationAnswer{"Taxes", "0_0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer<std::optional<FolderCreationAnswer>> answer;
        keep(showFolderCreationDialog(*navigator, c.mayChooseParent), &answer);
        auto* dialog = top<FolderCreationDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->routeName(), QStringLiteral("_FolderCreationDialog"));
        EXPECT_EQ(dialog->folderPicker() != nullptr, c.mayChooseParent);
        // Empty: the required error, the dialog stays; a click outside is ignored.
        click(dialog->saveButton());
        EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("This field is required"));
        // Sent after the failed save, to check that neither the error state nor the outside click
        // ends the dialog.
        clickOutside();
        ASSERT_FALSE(answer.done);
        // Reaches the choose button inside the picker registered above. The case that sets choose
        // also allows the picker, so the pointer is not null here.
        if (c.choose) click(dialog->folderPicker()->findChild<QPushButton*>());
        QTest::keyClicks(dialog->field()->lineEdit(), c.typed);
        key(Qt::Key_Return);
        ASSERT_TRUE(answer.done);
        EXPECT_EQ(*answer.value, c.answer);
    }
    // The registration is not tied to this test's objects, so it is removed by hand to keep it
    // from reaching tests that run later.
    ScreenFactory::unregisterScreen(QStringLiteral("FolderPickerFormField"));
}

// Opens the picker on two accounts and runs it once to a choice and once to a dismissal. The
// entries show name and login, but the answer is the identifier.
TEST_F(AppDialogsTest, AccountPickerOffersNameAndLoginAndGivesTheChosenIdentifier) {
    auto account = [](const char* id, const char* name, const char* login) {
        InternetAccountState::Fields fields;
        fields.id = QString::fromUtf8(id);
        fields.name = QString::fromUtf8(name);
        fields.login = QString::fromUtf8(login);
        fields.parentID = QStringLiteral("0_0");
        return std::make_shared<const InternetAccountState>(fields);
    };
    // The second name contains markup, which must come back in the entry character for character.
    const std::vector<std::shared_ptr<const InternetAccountState>> accounts = {
        account("0_4", "Bank", "alice"), account("0_9", "<b>Mail</b>", "a@b.example")};
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "chosen" : "dismissed");
        Answer<std::optional<QString>> answer;
        keep(showInternetAccountPicker(*navigator, accounts), &answer);
        auto* picker = top<InternetAccountPicker>();
        ASSERT_NE(picker, nullptr);
        QStringList entries;
        for (int i = 0; i < picker->comboBox()->count(); ++i) entries.append(picker->comboBox()->itemText(i));
        EXPECT_EQ(entries, (QStringList{"Bank (alice)", "<b>Mail</b> (a@b.example)"}));
        // An index of -1 is the combo box's way of saying that nothing is selected. The first
        // account must not be preselected, and OK stays disabled until there is a choice.
        EXPECT_EQ(picker->comboBox()->currentIndex(), -1);
        EXPECT_FALSE(picker->okButton()->isEnabled());
        key(Qt::Key_Return);  // nothing chosen: Enter does nothing
        ASSERT_FALSE(answer.done);
        if (choose) {
            // Index 1 is the second account, so the answer must be "0_9" and not its label or its
            // position.
            picker->comboBox()->setCurrentIndex(1);
            EXPECT_TRUE(picker->okButton()->isEnabled());
            click(picker->okButton());
        } else {
            clickOutside();
        }
        ASSERT_TRUE(answer.done);
        // A dismissal still completes the task, with an empty inner optional.
        EXPECT_EQ(*answer.value, choose ? std::optional<QString>(QStringLiteral("0_9")) : std::nullopt);
    }
}

TEST_F(AppDialogsTest, UrlDialogShowsACodeEncodedOnceAndCopiesTheUrlAsNotSensitive) {
    // Installed before the dialog opens, so that the copy and the toast land in recorders the test
    // can read instead of the real clipboard and screen.
    ScopedControlFakes fakes;
    const QString url = QStringLiteral("https://pro.example/setup?code=42");
    bool done = false;
    keepVoid(showUrlDialog(*navigator, url), &done);
    auto* dialog = top<UrlDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->qrCode()->size(), QSize(200, 200));
    // Forces three paints in a row. The count below must stay at 1, which shows that painting
    // reuses the stored module image instead of encoding the link again.
    for (int i = 0; i < 3; ++i) dialog->qrCode()->repaint();
    EXPECT_EQ(dialog->qrCode()->encodingCount(), 1);
    EXPECT_FALSE(dialog->qrCode()->moduleImage().isNull());
    EXPECT_EQ(dialog->findChild<QTextEdit*>(QStringLiteral("url"))->toPlainText(), url);

    click(dialog->copyButton());
    ASSERT_EQ(fakes.clipboard->copies.size(), 1u);
    EXPECT_EQ(fakes.clipboard->copies[0].value, url);
    // The flag travels with the copied value, so it is checked on the same recorded entry as the
    // text.
    EXPECT_FALSE(fakes.clipboard->copies[0].isSensitive);
    EXPECT_EQ(fakes.toasts->shown, QStringList{"success: Url copied to clipboard"});

    // A click outside must leave this dialog open; the button clicked next is what completes the
    // task.
    clickOutside();
    EXPECT_FALSE(done);
    click(dialog->actions().front());
    EXPECT_TRUE(done);
}

// Every dialog of the app has one frame: its title, aligned to the start; one
// way to close it, drawn the same everywhere: a flat cancel (or refusal) left
// of the action that goes on, with no × beside it; "Close" (or the Part's
// "OK") when it only tells, always the same flat button, its default; or,
// for a list of choices, the × at the title's end (CloseButton). None shows
// a lone "Cancel"; a refusal is never the main button nor in the main colour;
// every × is the shared CloseButton. The sheets' titles are the dialogs'.
TEST_F(AppDialogsTest, EveryDialogHasItsTitleAndOneWayToCloseDrawnTheSameWay) {
    // The expected way out of a dialog. The switch further down picks its checks by it, so a new
    // dialog in the table needs the right value here as well as its maker.
    enum class Closing { cancel, close, cross };
    struct Case {
        const char* name;
        // Makes a new dialog that belongs to the navigator once pushed; the test does not delete
        // it.
        std::function<AppDialog*()> make;
        Closing closing;
    };
    InternetAccountState::Fields accountFields;
    accountFields.id = QStringLiteral("0_1");
    accountFields.name = QStringLiteral("Bank");
    accountFields.login = QStringLiteral("me");
    accountFields.parentID = QStringLiteral("0_0");
    const auto account = std::make_shared<const InternetAccountState>(accountFields);
    TrustedContactState contact;
    contact.id = QStringLiteral("r1");
    contact.name = QStringLiteral("Paul");
    // Must stay alive for the whole loop: the export guide's maker captures it by reference.
    const auto managers = getPasswordManagersMap();
    // The export guide case takes the first entry, so an empty list has to stop the test here.
    ASSERT_FALSE(managers.empty());
    const std::vector<Case> cases = {
        {"confirmation", [] {
             // The options are filled by position: cancel label, message, confirm label, title.
             // Reordering the fields of that struct would silently change what this case shows.
             return new ConfirmationDialog({QStringLiteral("Cancel"), QStringLiteral("This cannot be undone."),
                                            QStringLiteral("Go"), QStringLiteral("Remove?")});
         }, Closing::cancel},
        {"deletion without title", [] {
             ConfirmationDialog::Options options;
             options.cancelLabel = QStringLiteral("Cancel");
             options.message = QStringLiteral("Delete this item?");
             options.confirmLabel = QStringLiteral("Delete");
             options.confirmIsDestructive = true;
             return new ConfirmationDialog(options);
         }, Closing::cancel},
        {"force deletion", [] { return new ConfirmationDialog(CredentialMenuActions::forceDeletionQuestion()); },
         Closing::cancel},
        {"imported file deletion",
         [] { return new ConfirmationDialog(ImportCredentialsScreen::deleteImportedFileQuestion()); }, Closing::cancel},
        {"text edition", [] { return new TextEditDialog(QStringLiteral("Folder name"), QStringLiteral("Banks"), {}); },
         Closing::cancel},
        {"folder creation", [] { return new FolderCreationDialog(false); }, Closing::cancel},
        {"account picker", [account] { return new InternetAccountPicker({account}); }, Closing::cancel},
        {"information", [] { return new InformationDialog(QStringLiteral("Done."), QStringLiteral("Info")); },
         Closing::close},
        {"link", [] { return new UrlDialog(QStringLiteral("https://pro.example/setup?code=42")); }, Closing::close},
        {"note", [] { return new NoteDialog(QStringLiteral("A note")); }, Closing::close},
        {"export guide", [&managers] { return new ExportPasswordFromAnotherManagerDialog(managers[0].second); },
         Closing::close},
        {"browsers", [] { return new BrowserExtensionSetupsDialog; }, Closing::close},
        {"filters", [] { return new CredentialFilters; }, Closing::close},
        {"export format", [] { return new ExportFormatDialog; }, Closing::cross},
        {"access level", [] { return new AccessLevelDialog(2); }, Closing::cross},
        {"connector title", [] { return new ConnectorAccountAccountTitleDialog(QStringLiteral("partner.example")); },
         Closing::cancel},
        {"shared folder", [] { return new PersoSharedVaultCreationFormDialog(QStringLiteral("Family")); },
         Closing::cancel},
        {"disconnection", [] { return new DisconnectConfirmationDialog(QStringLiteral("Firefox")); }, Closing::cancel},
        {"proxy", [] { return new ProxyManualConfig; }, Closing::cancel},
        {"password", [] { return new PasswordDialog(QStringLiteral("Unlock"), {}, false, {}); }, Closing::cancel},
        {"contact picker", [contact] { return new TrustedContactPicker({contact}); }, Closing::cancel},
        {"update", [] { return new ForceAppUpdate(QStringLiteral("1.0.0"), QStringLiteral("2.0.0"), false); },
         Closing::cancel},
        {"shamir", [] { return new ShamirConfigChangeApprovalConfirmationDialog; }, Closing::cancel},
    };
    // The refusal labels as they read once upper-cased. A dialog expected to close by a cancel
    // fails below if its refusal has a wording not listed here, so a new wording must be added.
    const QStringList refusals{"CANCEL", "DO NOT DELETE", "DO NOT DELETE FILE", "LATER", "NO"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog is pushed directly and not through its show function, so no answer is
        // awaited; this test looks at how it is built and drawn.
        AppDialog* dialog = c.make();
        navigator->push(dialog);
        testsupport::drainEvents();
        ASSERT_EQ(navigator->top(), dialog);

        QLabel* title = dialog->titleLabel();
        // Visibility is asked relative to the dialog, so a title hidden inside it is found even
        // though the label exists.
        EXPECT_TRUE(title->isVisibleTo(dialog));
        EXPECT_FALSE(title->text().isEmpty());
        // Masks out the vertical part of the alignment, which may differ between dialogs.
        EXPECT_EQ(title->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

        const std::vector<QPushButton*>& actions = dialog->actions();
        QStringList labels;
        for (const QPushButton* action : actions) labels.append(action->text());
        // Searches all buttons at any depth, not just the action row, to catch a cancel or a cross
        // that a dialog added by itself.
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("CANCEL")) {
                EXPECT_TRUE(std::find(actions.begin(), actions.end(), button) != actions.end()) << "a Cancel out of the actions";
            }
            // A cross has no text, so it is recognised by its accessible name; any such button
            // must be the shared class.
            if (button->text().isEmpty() && button->accessibleName() == QStringLiteral("Close")) {
                EXPECT_NE(qobject_cast<CloseButton*>(button), nullptr) << "a cross of its own";
            }
        }
        // Fails only when the cancel is the whole row; next to another action it is fine.
        EXPECT_FALSE(labels == QStringList{"CANCEL"}) << "a lone Cancel";
        for (size_t i = 0; i < actions.size(); ++i) {
            if (!refusals.contains(actions[i]->text())) continue;
            // Flat #111111: never the main button, never in the main colour.
            EXPECT_EQ(actions[i]->property("dialogAction").toString(), QStringLiteral("secondary")) << labels.join(u',').toStdString();
            // An empty style sheet means that the button has no colour of its own and takes its
            // look from the theme.
            EXPECT_TRUE(actions[i]->styleSheet().isEmpty()) << labels.join(u',').toStdString();
        }
        switch (c.closing) {
        case Closing::cancel:
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QString& l) { return refusals.contains(l); }))
                << labels.join(u',').toStdString();
            // One close control: no × beside the cancel.
            EXPECT_EQ(dialog->closeButton(), nullptr);
            // closeButton() covers the cross the dialog knows about; this search also covers one
            // placed in its content.
            EXPECT_TRUE(dialog->findChildren<CloseButton*>().isEmpty());
            break;
        case Closing::close: {
            EXPECT_TRUE(labels.contains(QStringLiteral("CLOSE")) || labels.contains(QStringLiteral("OK")))
                << labels.join(u',').toStdString();
            EXPECT_FALSE(labels.contains(QStringLiteral("CANCEL")));
            // Closed one way: the flat button, the dialog's default, and no ×.
            const int at = std::max(int(labels.indexOf(QStringLiteral("CLOSE"))), int(labels.indexOf(QStringLiteral("OK"))));
            // indexOf gives -1 for a label that is missing, and the larger of the two positions is
            // kept: a row with just "CLOSE" gives max(0, -1) = 0. The assertion stops a -1 before
            // it is converted to an unsigned index.
            ASSERT_GE(at, 0);
            EXPECT_EQ(actions[size_t(at)]->property("dialogAction").toString(), QStringLiteral("secondary"));
            EXPECT_TRUE(actions[size_t(at)]->styleSheet().isEmpty());
            // As the default button, it is also what Enter presses.
            EXPECT_EQ(dialog->defaultButton(), actions[size_t(at)]);
            EXPECT_EQ(dialog->closeButton(), nullptr);
            // Nothing beside it drawn as the main button.
            for (QPushButton* action : actions)
                EXPECT_NE(action->property("dialogAction").toString(), QStringLiteral("main")) << labels.join(u',').toStdString();
            break;
        }
        case Closing::cross:
            ASSERT_NE(qobject_cast<CloseButton*>(dialog->closeButton()), nullptr);
            EXPECT_FALSE(labels.contains(QStringLiteral("CANCEL")));
            // The cross must really close the dialog. Afterwards the pointer is compared as an
            // address and not dereferenced, since the dialog may already be destroyed.
            click(dialog->closeButton());
            EXPECT_NE(navigator->top(), dialog);
            break;
        }
        // Closes the dialogs that the case left open, so the next one is pushed straight onto
        // Home.
        navigator->popToFirst();
        testsupport::drainEvents();
    }

    // The sheets and the pages that close by a cross use the same one; their titles are the dialogs'.
    const QFont dialogTitleFont = OstrelFont::elementTitle().font;
    // Made together here and pushed one at a time below; each belongs to the navigator from its
    // push on.
    Route* sheets[] = {new OnBoardBiometryView, new PasswordGenerator,
                       new ChooseVaultToUnlock(QStringLiteral("Choose a vault"), [] {}, [](int64_t, bool) {}, false)};
    for (Route* sheet : sheets) {
        navigator->push(sheet);
        testsupport::drainEvents();
        // Most of these sheets mark their title with this object name. The password generator is
        // the one allowed to lack it, and its title is looked up by text further down.
        if (auto* sheetTitle = sheet->findChild<QLabel*>(QStringLiteral("sheetTitle"))) {
            EXPECT_EQ(sheetTitle->font().pixelSize(), dialogTitleFont.pixelSize()) << sheet->metaObject()->className();
            EXPECT_EQ(sheetTitle->font().weight(), dialogTitleFont.weight()) << sheet->metaObject()->className();
            EXPECT_EQ(sheetTitle->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        } else {
            EXPECT_NE(qobject_cast<PasswordGenerator*>(sheet), nullptr) << sheet->metaObject()->className() << " has no title";
        }
        // Counts the crosses by accessible name, so that both a sheet without one and a sheet with
        // two are caught.
        int crosses = 0;
        for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
            if (button->accessibleName() != QStringLiteral("Close")) continue;
            ++crosses;
            EXPECT_NE(qobject_cast<CloseButton*>(button), nullptr) << sheet->metaObject()->className();
        }
        EXPECT_EQ(crosses, 1) << sheet->metaObject()->className();
        navigator->popToFirst();
        testsupport::drainEvents();
    }

    // The generator's title is drawn as a dialog's: its font, aligned to the
    // start with no control before it, its cross at the end of its row.
    auto* generator = new PasswordGenerator;
    // A second generator, because the one pushed in the loop above has been popped.
    navigator->push(generator);
    testsupport::drainEvents();
    QLabel* title = nullptr;
    // Finds the title by its English text, so this part depends on the language the test runs in.
    for (QLabel* label : generator->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Password generator")) title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    const QFont dialogTitle = OstrelFont::elementTitle().font;
    EXPECT_EQ(title->font().pixelSize(), dialogTitle.pixelSize());
    EXPECT_EQ(title->font().weight(), dialogTitle.weight());
    // Mapped into the generator's coordinates, as the title and the buttons may have different
    // parents and their own positions could not be compared.
    const QRect titleRect(title->mapTo(generator, QPoint(0, 0)), title->size());
    for (QPushButton* button : generator->findChildren<QPushButton*>()) {
        // Hidden buttons may have any geometry, so they are left out.
        if (!button->isVisibleTo(generator)) continue;
        const QRect rect(button->mapTo(generator, QPoint(0, 0)), button->size());
        // Keeps the buttons that share some height with the title. For a title at top 20 and 24
        // high, bottom() is 43, so a button starting at 44 is below it and is skipped.
        if (rect.bottom() < titleRect.top() || rect.top() > titleRect.bottom()) continue;
        EXPECT_GE(rect.left(), titleRect.right()) << button->accessibleName().toStdString() << " before the title";
    }
    const QRect closeRect(generator->closeButton()->mapTo(generator, QPoint(0, 0)), generator->closeButton()->size());
    EXPECT_GE(closeRect.left(), titleRect.right());
    // The cross may be taller than the title, so its centre is tested, not its edges.
    EXPECT_TRUE(closeRect.center().y() >= titleRect.top() && closeRect.center().y() <= titleRect.bottom());
    navigator->popToFirst();
    testsupport::drainEvents();
}

// Checks the module image first, where one pixel is one module, then the same code as the view
// draws it at 200 by 200.
TEST(QrCodeViewTest, ModulesAreBlackOnWhiteWithAQuietZoneAndWholeScale) {
    const QImage image = QrCodeView::encode(QStringLiteral("https://pro.example/setup?code=42"));
    ASSERT_FALSE(image.isNull());
    // Version 1 is 21 modules; each version adds 4.
    EXPECT_EQ((image.width() - 2 * QrCodeView::kQuietZone - 21) % 4, 0);
    // One index walks the top band as (i, q) and the left band as (q, i), each kQuietZone modules
    // deep. A scanner needs this white border to find the code.
    for (int i = 0; i < image.width(); ++i) {
        for (int q = 0; q < QrCodeView::kQuietZone; ++q) {
            EXPECT_EQ(image.pixel(i, q), qRgb(255, 255, 255));
            EXPECT_EQ(image.pixel(q, i), qRgb(255, 255, 255));
        }
    }
    // The finder pattern's corner module is dark.
    EXPECT_EQ(image.pixel(QrCodeView::kQuietZone, QrCodeView::kQuietZone), qRgb(0, 0, 0));

    QrCodeView view(QStringLiteral("https://pro.example/setup?code=42"));
    view.resize(200, 200);
    const QImage drawn = view.grab().toImage();
    // The whole number of screen pixels per module. For an image 37 modules wide, 200 / 37 gives
    // 5, so the code takes 185 pixels.
    const int scale = 200 / image.width();
    // The pixels left over are split between both sides: with 185 used, (200 - 185) / 2 gives 7.
    // The view must round in the same way for the checks below to hit the right pixels.
    const int offset = (200 - image.width() * scale) / 2;
    const int corner = offset + QrCodeView::kQuietZone * scale;
    // Whole modules, no smoothing: the first dark module is solid black to its edge.
    EXPECT_EQ(drawn.pixel(corner, corner), qRgb(0, 0, 0));
    // The opposite corner of the same scaled module. Smoothing or a fractional scale would turn it
    // grey, and the exact comparison would fail.
    EXPECT_EQ(drawn.pixel(corner + scale - 1, corner + scale - 1), qRgb(0, 0, 0));
    // One pixel up and left lies in the quiet zone, so the edge between white and black falls
    // exactly at corner.
    EXPECT_EQ(drawn.pixel(corner - 1, corner - 1), qRgb(255, 255, 255));
}

}  // namespace
