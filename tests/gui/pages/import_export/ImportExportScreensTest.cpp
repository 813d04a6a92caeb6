// The import page, the browsers' guides and the export dialogs with the
// recording stories: their texts in both languages, the callbacks they give
// the stories, and the keyboard.

#include "gui/pages/import_export/ExportFlow.h"
#include "gui/pages/import_export/ExportPasswordFromAnotherManagerDialog.h"
#include "gui/pages/import_export/ImportCredentialsScreen.h"
#include "gui/pages/import_export/ImportExportFileDialogs.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/ValueButtons.h"
#include "support/AsyncTestSupport.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingImportExportStories.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace import_export_screens_test {
namespace {

// Every text of a widget tree: labels and buttons.
QStringList textsOf(QWidget* root) {
    // Labels come first and then buttons, whatever their place on the screen, so the list suits a
    // search but not a check of order. A label's text is returned with its markup, which is why a
    // test can look for "<b>name</b>".
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts << label->text();
    }
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (!button->text().isEmpty()) texts << button->text();
    }
    return texts;
}

// Matches parts of a text, so an expected value may be the start or a fragment of a longer
// paragraph.
bool containsText(const QStringList& texts, const QString& text) {
    for (const QString& t : texts) {
        if (t.contains(text)) return true;
    }
    return false;
}

// Shows a real application window whose stories, file dialogs, toasts and clipboard are recording
// ones. A test presses something, finds the callbacks the page gave to the recorded story, and
// calls them itself to see what the user would be shown.
class ImportExportScreensTest : public ::testing::Test {
protected:
    // The window is shown and made active first, since key events and focus checks depend on an
    // active window.
    ImportExportScreensTest() {
        guitest::showActive(app);
        // The recording toasts in place of the window's own.
        ServiceRegistry::instance().registerService<TessarynNotifications>(controls.toasts);
    }

    // A failed assertion in here leaves this helper only, not the test that called it, so the test
    // would go on with a null screen.
    void openImportScreen() {
        app.navigator().push(new ImportCredentialsScreen);
        testsupport::drainEvents();
        screen = qobject_cast<ImportCredentialsScreen*>(app.navigator().top());
        ASSERT_NE(screen, nullptr);
    }
    // Drains events before looking, so that a dialog opened by the last action is already there.
    // Null means that the top route is of another type, which some tests expect.
    template <class T>
    T* top() {
        testsupport::drainEvents();
        return qobject_cast<T*>(app.navigator().top());
    }

    // The order of these members matters: the fakes and story registrations are made before the
    // app, so they are in place while it is built, and they are destroyed after it, so they are
    // still there while it closes.
    guitest::ScopedShellFakes shellFakes;
    ScopedControlFakes controls;
    std::shared_ptr<RecordingImportExportStories> stories = std::make_shared<RecordingImportExportStories>();
    ScopedStoryInterface<ImportExportScreenStories> storiesRegistration{stories};
    std::shared_ptr<ChosenFileDialogs> dialogs = std::make_shared<ChosenFileDialogs>();
    ScopedStoryInterface<ImportExportFileDialogs> dialogsRegistration{dialogs};
    App app;
    // Points at the page last opened by openImportScreen(). The navigator holds that page, so
    // after it is closed the pointer serves for comparison only.
    ImportCredentialsScreen* screen = nullptr;
};

// Opens the page once per language and looks for a selection of its texts, among them titles,
// column descriptions and notes.
TEST_F(ImportExportScreensTest, TheImportPageShowsItsTextsInBothLanguages) {
    struct Case {
        const char* language;
        QStringList texts;
    };
    // Fragments are enough here, as the search is by part. The French texts have a no-break space
    // before the question mark and the colon, and an ordinary space in its place would not match.
    const std::vector<Case> cases = {
        {"en",
         {"Import my credentials", "Tessaryn can import CSV, or XLSX files", "Choose an XLSX, CSV, JSON file (or XML for KeePass)",
          "How to export my credentials in CSV format?", "Chrome (Desktop)", "Safari (MacOS)",
          "The import does not work?", "<b>name</b> (optional)", "(space dash space) or a comma",
          "ADMINISTRATIVE/sub-folder/sub-sub-folder", "otpauth://totp/... URL", "Beware, if you use Excel",
          "KeePass: in order to recover"}},
        {"fr",
         {"Importer mes identifiants", "Tessaryn peut importer les fichiers CSV ou XLSX",
          "Choisir un fichier XLSX, CSV, JSON (ou XML pour KeePass)", "Chrome (Desktop)",
          "Comment exporter mes identifiants au format CSV\u00A0?", "L'import ne fonctionne pas\u00A0?",
          "<b>name</b> (optionnel)", "Liste d'URLs séparées par ' - ' (espace tiret espace) ou une virgule.",
          "Par exemple ADMINISTRATIF/sous-dossier/sous-sous-dossier", "URL du type otpauth://totp/...",
          "Attention, si vous utilisez Excel", "KeePass\u00A0: pour pouvoir récupérer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Lasts for one turn of the loop and is set before the page is opened, so the page is
        // built in that language.
        guitest::ScopedLanguage language(QLatin1String(c.language) == QLatin1String("fr") ? AppLanguage::french
                                                                                           : AppLanguage::english);
        openImportScreen();
        const QStringList texts = textsOf(screen);
        for (const QString& text : c.texts) EXPECT_TRUE(containsText(texts, text)) << text.toStdString();
        EXPECT_EQ(screen->cards().size(), 7u);
        // Closes the page so that the next language gets a newly built one.
        app.navigator().pop();
        testsupport::drainEvents();
    }
}

// The recording story does nothing but keep its callbacks. The test then calls them one by one, in
// place of a real import, and compares the toasts.
TEST_F(ImportExportScreensTest, TheButtonRunsTheStoryWhoseCallbacksShowTheirToasts) {
    openImportScreen();
    QTest::mouseClick(screen->importButton(), Qt::LeftButton);
    testsupport::drainEvents();
    ASSERT_EQ(stories->calls, QStringList{"storyOnImportPressed"});
    ImportStoryCallbacks& callbacks = *stories->importCallbacks;

    // The answer that the recording file dialog will give when pickFile() asks.
    dialogs->chosen = QStringLiteral("/tmp/export.csv");
    const std::optional<PickFileResult> picked = testsupport::runTask(callbacks.pickFile());
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->path, QStringLiteral("/tmp/export.csv"));
    // The call is recorded as its kind, its title and its file filter, so this checks the four
    // accepted extensions too.
    EXPECT_EQ(dialogs->calls, QStringList{"open Choose an XLSX, CSV, JSON file (or XML for KeePass) Import files "
                                          "(*.csv *.xml *.xlsx *.json)"});

    callbacks.onNoFileSelected();
    callbacks.onFileSystemError(ImportFileFailure::notUtf8);
    callbacks.onFileSystemError(ImportFileFailure::unreadable);
    callbacks.onFileSystemError(ImportFileFailure::notDeleted);
    // A known exception is turned into its own message, here "CSV file is empty.", while a null
    // pointer gives the general "An error occurred.".
    const CSVEmptyException empty;
    callbacks.onError(&empty);
    callbacks.onError(nullptr);
    callbacks.onProSyncFailed();
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{"error: No file selected", "error: Your CSV file needs to be UTF-8 encoded.",
                           "error: The file cannot be read.", "error: The file could not be deleted.",
                           "error: CSV file is empty.", "error: An error occurred.",
                           "error: Your data were read correctly but the synchronization of your vault failed. If "
                           "you close your vault or the app, these data will not be saved."}));
    EXPECT_EQ(app.navigator().top(), screen) << "still open";

    // The stage selects the words, and the two numbers are the elements done and the total.
    EXPECT_EQ(callbacks.loaderText({ImportStage::creating, 3, 10}), QStringLiteral("Creating elements: 3 / 10"));
    // Success is the one outcome here that closes the page. The callbacks are kept by the
    // recording stories and not by the page, so they can still be called after it has gone.
    callbacks.onSuccess(12);
    EXPECT_EQ(controls.toasts->shown.last(), QStringLiteral("success: 12 imported elements"));
    testsupport::drainEvents();
    EXPECT_NE(app.navigator().top(), screen) << "closed on success";
    callbacks.onSuccess(1);  // the page is gone: only the toast
    EXPECT_EQ(controls.toasts->shown.last(), QStringLiteral("success: 1 imported elements"));
}

// Asks the question three times and answers in three ways. Deleting a file can't be taken back, so
// only a press on the delete button may give true.
TEST_F(ImportExportScreensTest, TheDeleteQuestionDefaultsToKeepingTheFile) {
    openImportScreen();
    ImportStoryCallbacks callbacks = screen->storyCallbacks();
    struct Case {
        const char* name;
        std::function<void(ConfirmationDialog*)> answer;
        bool deleted;
    };
    // Enter is sent to the dialog itself and so reaches its default button, which is the one that
    // keeps the file.
    const std::vector<Case> cases = {
        {"Enter", [](ConfirmationDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, false},
        {"Escape", [](ConfirmationDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"Delete file", [](ConfirmationDialog* d) { QTest::mouseClick(d->confirmButton(), Qt::LeftButton); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty until the question has been answered, so a dialog that never answers is told
        // apart from one that answers false.
        std::optional<bool> answer;
        // The coroutine takes what it needs as parameters and captures nothing. The lambda is a
        // temporary that is gone before the answer comes, and its captures would go with it,
        // whereas parameters are copied into the coroutine. The address of the answer stays good
        // because the dialog is answered within the same turn of the loop.
        fireAndForget([](ImportStoryCallbacks cb, std::optional<bool>* out) -> QCoro::Task<> {
            auto asking = cb.confirmDeleteImportedFile();
            *out = co_await std::move(asking);
        }(callbacks, &answer), QStringLiteral("test"));
        auto* dialog = top<ConfirmationDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->defaultButton(), dialog->cancelButton());
        EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("DO NOT DELETE FILE"));
        EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("DELETE FILE"));
        EXPECT_TRUE(containsText(textsOf(dialog), QStringLiteral("Delete imported file?")));
        c.answer(dialog);
        testsupport::drainEvents();
        EXPECT_EQ(answer, std::optional<bool>(c.deleted));
    }
}

// Opens three guides, by click, Enter and Space, and checks the address that the copy button gives
// and the menu icon that the guide shows.
TEST_F(ImportExportScreensTest, ACardOpensItsGuideByClickAndKeyboardWithItsCopyButton) {
    openImportScreen();
    struct Case {
        const char* name;
        std::size_t card;
        std::function<void(ClickableArea*)> open;
        QString address;
        QString menuIcon;
    };
    // The numbers are positions in the page's list of cards. An empty menuIcon means that the
    // guide must show none.
    const std::vector<Case> cases = {
        {"click on Chrome (Desktop)", 0, [](ClickableArea* a) { QTest::mouseClick(a, Qt::LeftButton); },
         "chrome://password-manager/settings", {}},
        {"Enter on Firefox", 4,
         [](ClickableArea* a) {
             a->setFocus();
             QTest::keyClick(a, Qt::Key_Return);
         },
         "about:logins", "more_horiz"},
        {"Space on Opera", 6,
         [](ClickableArea* a) {
             a->setFocus();
             QTest::keyClick(a, Qt::Key_Space);
         },
         "opera://settings/passwords", "more_vert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open(screen->cards()[c.card]);
        auto* guide = top<ExportPasswordFromAnotherManagerDialog>();
        ASSERT_NE(guide, nullptr);
        EXPECT_EQ(guide->titleLabel()->text(), QStringLiteral("How to export my passwords?"));
        EXPECT_EQ(guide->closeButton()->text(), QStringLiteral("CLOSE"));
        const QList<ClipboardButton*> copies = guide->findChildren<ClipboardButton*>();
        ASSERT_EQ(copies.size(), 1);
        // The address is no secret, so neither the button nor the recorded copy is marked as
        // sensitive, unlike what a password would need.
        EXPECT_FALSE(copies[0]->isSensitive());
        EXPECT_FALSE(copies[0]->accessibleName().isEmpty());
        EXPECT_EQ(copies[0]->toolTip(), copies[0]->accessibleName());
        QTest::mouseClick(copies[0], Qt::LeftButton);
        testsupport::drainEvents();
        // Asserted before back() is called, which is undefined on an empty list.
        ASSERT_FALSE(controls.clipboard->copies.empty());
        // The copies pile up over the three cases, so the last one is the one just made.
        EXPECT_EQ(controls.clipboard->copies.back().value, c.address);
        EXPECT_FALSE(controls.clipboard->copies.back().isSensitive);
        // Compares two conditions: the labelled icon is present exactly when the case names one.
        // Firefox needs "menuIcon_more_horiz" to exist, while for Chrome the bare "menuIcon_" must
        // not be found.
        EXPECT_EQ(guide->findChild<QLabel*>(QStringLiteral("menuIcon_") + c.menuIcon) != nullptr,
                  !c.menuIcon.isEmpty());
        // Escape closes it as Close does.
        QTest::keyClick(guide, Qt::Key_Escape);
        testsupport::drainEvents();
        EXPECT_EQ(app.navigator().top(), screen);
    }
}

// Enter in a guide presses its default CLOSE, whichever card opened it (by
// click or keyboard): the link's copy button never takes the focus it opens
// with, and copies only when pressed.
TEST_F(ImportExportScreensTest, EnterInAGuidePressesCloseAndCopiesNothing) {
    openImportScreen();
    // One guide without a menu icon and one with it, as the test above shows for the same two
    // cards.
    for (std::size_t card : {std::size_t(0), std::size_t(4)}) {
        SCOPED_TRACE(card);
        QTest::mouseClick(screen->cards()[card], Qt::LeftButton);
        auto* guide = top<ExportPasswordFromAnotherManagerDialog>();
        ASSERT_NE(guide, nullptr);
        // The key goes to whichever widget really has the focus, as it would for a user. Sending
        // it to the dialog would pass even if the copy button had taken the focus.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(qobject_cast<ClipboardButton*>(focused), nullptr) << focused->metaObject()->className();
        QTest::keyClick(focused, Qt::Key_Return);
        testsupport::drainEvents();
        EXPECT_EQ(app.navigator().top(), screen);
        // Nothing empties the list between the two guides, so it must still be empty after the
        // second.
        EXPECT_TRUE(controls.clipboard->copies.empty());
    }
}

// The guide is built directly from the first entry of the list, whose texts are those of the
// desktop Chrome, without going through a card.
TEST_F(ImportExportScreensTest, TheGuidesTextsInFrench) {
    guitest::ScopedLanguage language(AppLanguage::french);
    const auto managers = getPasswordManagersMap();
    ASSERT_EQ(managers.size(), 7u);
    auto* guide = new ExportPasswordFromAnotherManagerDialog(managers[0].second);
    app.navigator().push(guide);
    testsupport::drainEvents();
    const QStringList texts = textsOf(guide);
    for (const char* text :
         {"Comment exporter mes mots de passe\u00A0?",
          "Pour la version pour ordinateur de Chrome, copiez-collez cette adresse dans la barre d'adresse\u00A0:",
          "Exportez vos mots de passe depuis le paramètre 'Exporter des mots de passe' en cliquant sur le bouton "
          "'Télécharger le fichier'.",
          "FERMER", "Lien"}) {
        // The expected texts hold accents and no-break spaces, so they are read as UTF-8. Read as
        // Latin-1 they would never match.
        EXPECT_TRUE(containsText(texts, QString::fromUtf8(text))) << text;
    }
}

// Starts the export flow once, then uses the callbacks it gave to the recorded story for every
// part: the choice of format, the outcomes, the refusal and the save dialog.
TEST_F(ImportExportScreensTest, TheExportFlowAsksTheFormatAndTellsItsOutcome) {
    fireAndForget(onExportDataPressed(), QStringLiteral("test"));
    testsupport::drainEvents();
    ASSERT_EQ(stories->calls, QStringList{"storyExportVault"});
    ExportStoryCallbacks& callbacks = *stories->exportCallbacks;
    EXPECT_EQ(callbacks.dialogTitle, QStringLiteral("Tessaryn CSV export"));

    struct Case {
        const char* name;
        std::function<void(ExportFormatDialog*)> answer;
        std::optional<ExportFormat> format;
    };
    // The entries are picked by position: 1 is CSV, 2 is JSON and 3 is PDF, so a change in the
    // order of the dialog's rows has to be followed here.
    const std::vector<Case> cases = {
        {"CSV", [](ExportFormatDialog* d) { QTest::mouseClick(d->entries()[1].first, Qt::LeftButton); },
         ExportFormat::csv},
        {"PDF", [](ExportFormatDialog* d) { QTest::mouseClick(d->entries()[3].first, Qt::LeftButton); },
         ExportFormat::pdf},
        {"Enter on the focused JSON", [](ExportFormatDialog* d) {
             d->entries()[2].first->setFocus();
             QTest::keyClick(d->entries()[2].first, Qt::Key_Return);
         },
         ExportFormat::json},
        {"close control", [](ExportFormatDialog* d) { QTest::mouseClick(d->closeButton(), Qt::LeftButton); }, std::nullopt},
        {"Escape", [](ExportFormatDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outer optional tells whether the question has been answered at all, and the inner
        // one holds the answer. A closed dialog is therefore an outer value with nothing inside,
        // which differs from no answer yet.
        std::optional<std::optional<ExportFormat>> answer;
        // As with the delete question, everything is passed as a parameter, because the lambda
        // itself does not outlive this statement.
        fireAndForget([](ExportStoryCallbacks cb, std::optional<std::optional<ExportFormat>>* out) -> QCoro::Task<> {
            auto asking = cb.chooseExportFormat();
            *out = co_await std::move(asking);
        }(callbacks, &answer), QStringLiteral("test"));
        auto* dialog = top<ExportFormatDialog>();
        ASSERT_NE(dialog, nullptr);
        const QStringList texts = textsOf(dialog);
        for (const char* text : {"Choose an export format", "XLSX", "(incompatible with Excel)", "JSON", "PDF"}) {
            EXPECT_TRUE(containsText(texts, QString::fromLatin1(text))) << text;
        }
        c.answer(dialog);
        testsupport::drainEvents();
        // Makes sure there is an answer before it is dereferenced on the next line.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.format);
    }

    callbacks.onNoFileSelected();
    // The exception carries the element's name and the field, and both appear in the toast: the
    // note of "Bank". The null pointer further down gives the first line of that message alone.
    const ExportCellTooLongException tooLong(QStringLiteral("Bank"), QStringLiteral("note"));
    callbacks.onError(&tooLong);
    callbacks.onError(nullptr);
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{"error: No file selected",
                           "error: Cannot generate export\nThe note of the element \"Bank\" is too long for an XLSX "
                           "file: export to CSV or JSON instead.",
                           "error: Cannot generate export"}));

    // A refusal opens a dialog that has to be dismissed, where the other outcomes above only show
    // a toast.
    callbacks.onExportNotAllowed();
    auto* notAllowed = top<InformationDialog>();
    ASSERT_NE(notAllowed, nullptr);
    EXPECT_EQ(notAllowed->titleLabel()->text(),
              QStringLiteral("You are not allowed to export data. Contact your administrator."));
    EXPECT_TRUE(containsText(textsOf(notAllowed),
                             QStringLiteral("You are not authorized to export the data. Contact your administrator.")));
    QTest::keyClick(notAllowed, Qt::Key_Return);
    testsupport::drainEvents();
    // Null here means that Enter has closed the dialog and another type of route is on top again.
    EXPECT_EQ(top<InformationDialog>(), nullptr);

    // The save dialog is titled after the format chosen.
    dialogs->chosen = QStringLiteral("/tmp/out.pdf");
    // The story passes the CSV title, and the file name decides what is shown: a name ending in
    // ".pdf" turns it into "Tessaryn PDF export".
    EXPECT_EQ(testsupport::runTask(callbacks.saveFile("Tessaryn CSV export", "Tessaryn-export-2025-03-13.pdf")),
              std::optional<QString>(QStringLiteral("/tmp/out.pdf")));
    for (const char* extension : {"xlsx", "csv", "json"}) {
        testsupport::runTask(callbacks.saveFile("Tessaryn CSV export", QStringLiteral("Tessaryn-export-2025-03-13.") +
                                                                           QString::fromLatin1(extension)));
    }
    // The four saves in order, starting with the PDF one above. Nothing earlier in this test
    // opened a file dialog, so the list holds nothing else.
    EXPECT_EQ(dialogs->calls, (QStringList{"save Tessaryn PDF export Tessaryn-export-2025-03-13.pdf",
                                           "save Tessaryn XLSX export Tessaryn-export-2025-03-13.xlsx",
                                           "save Tessaryn CSV export Tessaryn-export-2025-03-13.csv",
                                           "save Tessaryn JSON export Tessaryn-export-2025-03-13.json"}));
}

// Checks the format dialog on screen, and the texts of the refusal, the failure and the save title
// through tr() alone, without opening their dialogs.
TEST_F(ImportExportScreensTest, TheExportDialogsInFrench) {
    guitest::ScopedLanguage language(AppLanguage::french);
    auto* dialog = new ExportFormatDialog;
    app.navigator().push(dialog);
    testsupport::drainEvents();
    const QStringList texts = textsOf(dialog);
    for (const char* text : {"Choisissez un format d'export", "(incompatible avec Excel)"}) {
        EXPECT_TRUE(containsText(texts, QString::fromUtf8(text))) << text;
    }
    EXPECT_EQ(ExportFormatDialog::tr("You are not allowed to export data. Contact your administrator."),
              QStringLiteral("Export impossible"));
    EXPECT_EQ(ExportFormatDialog::tr("Cannot generate export"), QStringLiteral("Impossible de générer l'export"));
    EXPECT_EQ(ExportFormatDialog::tr("Tessaryn CSV export"), QStringLiteral("Export CSV Tessaryn"));
}

// Takes the task by value, so the coroutine owns it for as long as it waits. The separate done
// flag is needed because an empty answer is a real result, that of a cancelled dialog. Both
// pointers must stay valid until done is set.
QCoro::Task<> keepFileAnswer(QCoro::Task<std::optional<QString>> task, std::optional<QString>* answer, bool* done) {
    *answer = co_await std::move(task);
    *done = true;
}

// The platform's file dialogs open in the user's home, never in the program's
// working directory, then in the folder of the file chosen last; the names
// column takes the room the others leave.
TEST(ImportExportFileDialogsTest, TheDialogsOpenInTheHomeThenInTheFolderUsedLastWithTheNamesWide) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("export.csv"));
    // Creates an empty file, so that the open dialog has an existing one to accept.
    QFile(file).open(QIODevice::WriteOnly);
    QWidget window;
    guitest::showActive(window, QSize(960, 640));
    const std::shared_ptr<ImportExportFileDialogs> dialogs = ImportExportFileDialogs::makeProduction();
    // Looks only at visible dialogs, since one that is already finished may still be a child of
    // the window when the next is opened.
    const auto shownDialog = [&window] {
        for (QFileDialog* dialog : window.findChildren<QFileDialog*>())
            if (dialog->isVisible()) return dialog;
        return static_cast<QFileDialog*>(nullptr);
    };

    std::optional<QString> opened;
    bool openDone = false;
    // The task starts running at once and returns at its first wait, so the dialog is already on
    // screen at the next line. The task is kept in a local while the dialog is open.
    QCoro::Task<> opening =
        keepFileAnswer(dialogs->openFile(&window, QStringLiteral("Import"), QStringLiteral("Files (*.csv)")), &opened, &openDone);
    QFileDialog* open = shownDialog();
    ASSERT_NE(open, nullptr);
    // Where the home is also the working directory, the check could not tell the two apart, so it
    // is left out.
    if (QDir::homePath() != QDir::currentPath()) {
        EXPECT_EQ(open->directory().absolutePath(), QDir(QDir::homePath()).absolutePath());
    }
    // Done only where the dialog has a child of this name. Section 0 is the names column, and it
    // must take at least a third of the dialog's width.
    if (auto* list = open->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        EXPECT_GE(list->header()->sectionSize(0), open->width() / 3);
    }
    open->selectFile(file);
    // QFileDialog declares accept() as protected while QDialog has it public, so the call goes
    // through the base class. It is virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(open)->accept();
    // The answer comes back through the event loop, so the test turns it until the coroutine has
    // set its flag.
    testsupport::spinUntil([&] { return openDone; });
    EXPECT_EQ(opened, std::optional<QString>(file));

    std::optional<QString> saved;
    bool saveDone = false;
    QCoro::Task<> saving = keepFileAnswer(
        dialogs->saveFile(&window, QStringLiteral("Export"), QStringLiteral("Tessaryn-export.csv")), &saved, &saveDone);
    QFileDialog* save = shownDialog();
    ASSERT_NE(save, nullptr);
    // The second dialog comes from the same service object and starts in the temporary folder,
    // where the file accepted above lies, and no longer in the home.
    EXPECT_EQ(save->directory().absolutePath(), QDir(folder.path()).absolutePath());
    // Cancelling must end the wait with an empty answer, so that the caller is not left hanging.
    save->reject();
    testsupport::spinUntil([&] { return saveDone; });
    EXPECT_EQ(saved, std::nullopt);
}

}  // namespace
}  // namespace import_export_screens_test
