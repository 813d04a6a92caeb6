// The import and export stories on the real engines against their fake
// servers, with the file and save dialogs answered by the tests: what the
// callbacks, the loader and the indicator saw, what the server received, and
// the files left on disk.

#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoriesTestFixture.h"

#include "business_logic/platform_and_web_services/file_formats/ParseXlsx.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/services/import/ImportLimits.h"
#include "business_logic/services/import/ParseCSV.h"
#include "business_logic/stories/import/ImportDataHelper.h"
#include "business_logic/stories/import/ImportExportStories.h"

#include "support/FailingWrites.h"
#include "support/FakeHttpServer.h"
#include "support/FakeProServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace importexportstoriestest {

using sharedstoriestest::StoryTrail;
using testsupport::runTask;

// The path Work/Money shares its first part with the other row, so a first import creates two
// folders and two accounts: four events for the server.
const QByteArray kTwoRowsCsv = "name,username,password,urls,folder\nMail,me,pw1,https://mail.example,Work\n"
                               "Bank,me,pw2,https://bank.example,Work/Money\n";

QString stageName(const ImportStoryProgress& progress) {
    switch (progress.stage) {
    case ImportStage::reading: return QStringLiteral("reading");
    case ImportStage::creating: return QStringLiteral("creating");
    case ImportStage::synchronizing: return QStringLiteral("synchronizing");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new stage is left out.
    return {};
}

// The import callbacks writing in the trail; the file chosen, and the answer
// to the delete question.
ImportStoryCallbacks importCallbacks(StoryTrail& t, std::optional<QString> path, bool deleteFile,
                                     QStringList* stages = nullptr) {
    // The trail is held by reference and the stage list by pointer, so both must outlive the
    // story. The path and the delete answer are copied into the callbacks.
    ImportStoryCallbacks c;
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
    // frame, so the callback has to stay alive until the coroutine has finished.
    c.pickFile = [path]() -> QCoro::Task<std::optional<PickFileResult>> {
        if (!path) co_return std::nullopt;
        co_return PickFileResult{*path};
    };
    c.onNoFileSelected = t.record("onNoFileSelected");
    c.onFileSystemError = [&t](ImportFileFailure failure) {
        // Indexed by the integer value of the failure, so the names must stay in the order of the
        // enumeration, with one entry for each value.
        static const char* names[] = {"notUtf8", "unreadable", "notDeleted"};
        t.trail << QStringLiteral("onFileSystemError(%1)").arg(QLatin1String(names[int(failure)]));
    };
    c.onError = [&t](const TessarynException* error) {
        t.trail << QStringLiteral("onError");
        // A null error leaves an empty text rather than no text, so a test can still tell that
        // onError was called.
        t.errorText = error ? error->text() : QString();
    };
    c.onSuccess = [&t](int64_t count) { t.trail << QStringLiteral("onSuccess(%1)").arg(count); };
    c.onProSyncFailed = t.record("onProSyncFailed");
    c.confirmDeleteImportedFile = [&t, deleteFile]() -> QCoro::Task<bool> {
        t.trail << QStringLiteral("confirmDeleteImportedFile");
        co_return deleteFile;
    };
    // The story may ask for the text several times in one stage. Only a change of stage is noted:
    // reading, creating, creating, synchronizing is kept as three entries.
    c.loaderText = [stages](const ImportStoryProgress& progress) {
        const QString name = stageName(progress);
        if (stages && (stages->isEmpty() || stages->last() != name)) stages->append(name);
        return name;
    };
    return c;
}

// An existing file of that name is replaced, because WriteOnly truncates it. The bytes are flushed
// and the file closed when the local QFile goes out of scope, so the path is ready for the story
// on return.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The trail without the loader's repeated showings (one per message).
QStringList withoutRepeats(const QStringList& trail) {
    QStringList kept;
    for (const QString& step : trail) {
        // Only neighbours are merged: shown, shown, syncing, shown becomes shown, syncing, shown,
        // so a loader shown again after another step is still seen.
        if (!kept.isEmpty() && kept.last() == step) continue;
        kept << step;
    }
    return kept;
}

class ImportStoriesTest : public sharedstoriestest::PersoStoriesTest {
public:
    void SetUp() override {
        sharedstoriestest::PersoStoriesTest::SetUp();
        // ServiceRegistry is shared by the whole process; the matching removal in TearDown keeps
        // this routine out of the tests that run next.
        ServiceRegistry::instance().registerService<ImportDataRoutine>(std::make_shared<ImportDataHelper>());
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        ServiceRegistry::instance().unregisterService<ImportDataRoutine>();
        sharedstoriestest::PersoStoriesTest::TearDown();
    }
    // Made anew for each test, as GoogleTest builds a new fixture object for each one, and removed
    // with its files when that object is destroyed.
    QTemporaryDir dir;
};

TEST_F(ImportStoriesTest, ACsvFileIsImportedSynchronisedAndDeletedOnlyWhenTheUserSaysSo) {
    auto engine = currentEngineWithoutSharedVault({});
    struct Case {
        bool deleteFile;
        int64_t created;
    };
    // The second import of the same rows finds them all in the vault.
    for (const Case& c : {Case{false, 2}, Case{true, 0}}) {
        SCOPED_TRACE(c.deleteFile);
        clear();
        const QString path = writeFile(dir, QStringLiteral("export.csv"), kTwoRowsCsv);
        QStringList stages;
        runTask(ImportExportStories::storyOnImportPressed(importCallbacks(*this, path, c.deleteFile, &stages)));
        EXPECT_EQ(withoutRepeats(trail),
                  (QStringList{"loader shown", "loader hidden", "loader shown", "SyncState.syncing", "loader shown",
                               QStringLiteral("onSuccess(%1)").arg(c.created), "loader shown", "SyncState.success",
                               "loader hidden", "confirmDeleteImportedFile"}));
        EXPECT_EQ(stages, (QStringList{"reading", "creating", "synchronizing"}));
        EXPECT_EQ(storyLogs(), QStringList{"storyOnImportPressed"});
        EXPECT_EQ(QFile::exists(path), !c.deleteFile);
        // An empty queue shows that the upload was finished, and not merely started, by the time
        // the story returned.
        EXPECT_TRUE(queueOf(*engine).empty());
    }
    // Three folders (Work, Money inside it) and two accounts, once.
    EXPECT_EQ(sentTags(), (QStringList{"createFolder", "createFolder", "createInternetAccount",
                                       "createInternetAccount"}));
    // Read after both rounds: the four events come from the first import, and the second added
    // none. The two folders are sent first, so index 2 is the first account, Mail.
    const std::vector<TessarynEvent> sent = serverEvents();
    const auto* mail = sent[2].getIf<InternetAccountCreationEvent>();
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->pwd, QStringLiteral("pw1"));
    EXPECT_EQ(mail->name, QStringLiteral("Mail"));
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(ImportStoriesTest, AFileThatCannotBeUsedEndsInOneNoticeAndQueuesNothing) {
    auto engine = currentEngineWithoutSharedVault({});
    const QString tooLarge = dir.filePath(QStringLiteral("large.csv"));
    {
        // The block closes the file before the story opens it.
        QFile file(tooLarge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that has to be refused.
        ASSERT_TRUE(file.resize(importlimits::kMaxFileBytes + 1));  // sparse: nothing is written
    }
    struct Case {
        const char* name;
        QString path;
        QString notice;
        bool reported;
    };
    // Only the malformed CSV is expected in the error reports; the other three end in a notice
    // alone. In the Latin-1 case, the byte e9 would open a three-byte sequence in UTF-8, but a
    // comma follows it, so the text cannot be decoded. In the malformed one, the quote opened
    // before "never" is still open at the end of the file.
    const std::vector<Case> cases = {
        {"missing file", dir.filePath(QStringLiteral("none.csv")), "onFileSystemError(unreadable)", false},
        {"not UTF-8", writeFile(dir, "latin1.csv", "name,password\nCaf\xe9,pw\n"), "onFileSystemError(notUtf8)",
         false},
        {"over the size limit", tooLarge, "onError", false},
        {"malformed CSV", writeFile(dir, "bad.csv", "name,password\n\"never closed,pw\n"), "onError", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        // The delete answer is yes, so the file would be lost if the story asked the question
        // after a failure.
        runTask(ImportExportStories::storyOnImportPressed(importCallbacks(*this, c.path, true)));
        // Being last and counted once, the notice both ends the story and is not doubled by a
        // second one.
        EXPECT_EQ(trail.last(), c.notice);
        EXPECT_EQ(trail.count(c.notice), 1);
        EXPECT_FALSE(trail.contains("confirmDeleteImportedFile"));
        EXPECT_FALSE(loadingStateNotifier().value().shown);
        // Which state the story ends in is left open here; it just must not stay on syncing once
        // the work is over.
        EXPECT_NE(synchronizationState().value(), SyncState::syncing);
        // An ASSERT, because the next check reads the first report and must not run on an empty
        // list.
        ASSERT_EQ(m_reporter->reports.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("storyOnImportPressed"));
        }
        EXPECT_TRUE(queueOf(*engine).empty());
    }
    EXPECT_TRUE(sentTags().empty());
}

// The callbacks the story called, in order.
QStringList callbacksOf(const QStringList& trail) {
    QStringList callbacks;
    for (const QString& step : trail) {
        // The choice rests on the step's prefix, so a callback recorded under another name, such
        // as chooseExportFormat or saveFile, is left out along with the loader and SyncState
        // steps.
        if (step.startsWith("on") || step.startsWith("confirm")) callbacks << step;
    }
    return callbacks;
}

// Rows that cannot be written on this device (a full disk, a read-only file
// system) are not imported: the story tells the failure with the system's
// reason, shows and sends nothing of them, and never offers to delete the file
// (which would lose them). Imported again once writes go through, they are
// imported once.
TEST_F(ImportStoriesTest, RowsThatCannotBeWrittenAreNotImportedAndTheFileIsKept) {
    auto engine = currentEngineWithoutSharedVault({});
    const QString path = writeFile(dir, QStringLiteral("export.csv"), kTwoRowsCsv);
    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        clear();
        {
            // The writes fail only while this object lives. The synchronisation further down runs
            // after the block, with the disk working again, so a row left waiting would be sent
            // there and noticed.
            testsupport::FailingWrites disk;
            disk.fail(QStringLiteral("v6-vault1.DATA.txt"), error);
            runTask(ImportExportStories::storyOnImportPressed(importCallbacks(*this, path, true)));
        }
        EXPECT_EQ(callbacksOf(trail), QStringList{"onError"});
        // The expected reason is built with strerror as well, so the check does not depend on the
        // wording or language of the system running it.
        EXPECT_EQ(errorText, QStringLiteral("StorageWriteException: cannot write v6-vault1.DATA.txt: ") +
                                 QString::fromLocal8Bit(std::strerror(error)));
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(engine->unlockedState()->internetAccounts.empty());
        EXPECT_TRUE(engine->unlockedState()->folders.empty());
        EXPECT_TRUE(queueOf(*engine).empty());
        EXPECT_FALSE(loadingStateNotifier().value().shown);
        runTask(engine->launchFullSynchro());
        EXPECT_TRUE(sentTags().empty());
    }
    clear();
    runTask(ImportExportStories::storyOnImportPressed(importCallbacks(*this, path, false)));
    // The count is 2 and not 0: the two failed attempts left nothing behind that the import would
    // take for rows already present.
    EXPECT_EQ(callbacksOf(trail), (QStringList{"onSuccess(2)", "confirmDeleteImportedFile"}));
    EXPECT_EQ(sentTags(), (QStringList{"createFolder", "createFolder", "createInternetAccount",
                                       "createInternetAccount"}));
}

TEST_F(ImportStoriesTest, NoFileChosenIsToldWithoutALogLine) {
    currentEngineWithoutSharedVault({});
    runTask(ImportExportStories::storyOnImportPressed(importCallbacks(*this, std::nullopt, true)));
    // The notice comes once the loader is hidden. In the export story, a dismissed save dialog is
    // told while the loader is still shown.
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "onNoFileSelected"}));
    EXPECT_TRUE(storyLogs().empty());
}

class ProImportStoriesTest : public sharedstoriestest::ProStoriesTest {
public:
    void SetUp() override {
        sharedstoriestest::ProStoriesTest::SetUp();
        ServiceRegistry::instance().registerService<ImportDataRoutine>(std::make_shared<ImportDataHelper>());
    }
    void TearDown() override {
        ServiceRegistry::instance().unregisterService<ImportDataRoutine>();
        sharedstoriestest::ProStoriesTest::TearDown();
    }
};

TEST_F(ProImportStoriesTest, AServerThatCannotBeReachedKeepsTheFileAndWarnsThatTheDataIsNotSaved) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("export.csv"), kTwoRowsCsv);
    // The fault touches the upload request alone and strikes before the server applies it, so the
    // import itself succeeds on the device and only its synchronisation fails.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                            testsupport::FakeReply::dropConnection(), testsupport::FaultTiming::beforeEffect, 2);
    runTask(ImportExportStories::storyOnImportPressed(importCallbacks(*this, path, true)));
    QStringList callbacks;
    for (const QString& step : trail) {
        if (step.startsWith("on") || step.startsWith("confirm")) callbacks << step;
    }
    // The rows are in the vault, so success is told first with their count. The delete question is
    // missing although its answer would be yes, because the file may still be needed.
    EXPECT_EQ(callbacks, (QStringList{"onSuccess(2)", "onProSyncFailed"}));
    EXPECT_EQ(trail.last(), "onProSyncFailed");
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(engine->eventQueue.empty()) << "the imported elements wait for the next synchronisation";
}

// A Pro vault's rows live in memory until they are written with the edits
// not yet uploaded: rows that cannot be written are not imported (nothing
// shown, queued or sent, the file kept), and the failure gives the reason.
TEST_F(ProImportStoriesTest, RowsThatCannotBeWrittenOnThisDeviceAreNotImported) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("export.csv"), kTwoRowsCsv);
    const QString pending = QStringLiteral("v6-vault%1.PRO_PENDING.txt").arg(proapitest::kVaultIndex);
    // The fixture may have uploaded on its own before this point, so the test compares the number
    // of requests before and after instead of expecting none.
    const std::size_t uploadsBefore =
        pro->http().requestsTo(testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data"))).size();
    {
        testsupport::FailingWrites disk;
        disk.fail(pending, ENOSPC);
        runTask(ImportExportStories::storyOnImportPressed(importCallbacks(*this, path, true)));
        // Proves that the story did try to write this file. Without it, a changed file name would
        // let the write through, and the checks below would fail for an unclear reason.
        EXPECT_GE(disk.failed(pending), 1);
    }
    EXPECT_EQ(callbacksOf(trail), QStringList{"onError"});
    EXPECT_EQ(errorText, QStringLiteral("StorageWriteException: cannot write ") + pending + ": " +
                             QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_TRUE(engine->unlockedState()->internetAccounts.empty());
    EXPECT_EQ(pro->http().requestsTo(testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data"))).size(),
              uploadsBefore);
    // The delete answer was yes here too, so the file remains only because the question was not
    // asked.
    EXPECT_TRUE(QFile::exists(path));
}

// ---- export ----------------------------------------------------------------------------

ExportStoryCallbacks exportCallbacks(StoryTrail& t, std::optional<ExportFormat> format, std::optional<QString> path,
                                     QString* proposed = nullptr) {
    ExportStoryCallbacks c;
    // The title is repeated in the trail by saveFile, which shows that the story hands it to the
    // dialog unchanged.
    c.dialogTitle = QStringLiteral("Tessaryn CSV export");
    c.onNoFileSelected = t.record("onNoFileSelected");
    c.onError = [&t](const TessarynException* error) {
        t.trail << QStringLiteral("onError");
        t.errorText = error ? error->text() : QString();
    };
    c.onExportNotAllowed = t.record("onExportNotAllowed");
    c.chooseExportFormat = [&t, format]() -> QCoro::Task<std::optional<ExportFormat>> {
        t.trail << QStringLiteral("chooseExportFormat");
        co_return format;
    };
    c.saveFile = [&t, path, proposed](QString title, QString name) -> QCoro::Task<std::optional<QString>> {
        t.trail << QStringLiteral("saveFile ") + title;
        // The proposed name is handed out separately, since it changes with the format while the
        // expected trail stays the same.
        if (proposed) *proposed = name;
        co_return path;
    };
    // A fixed local time close to midnight shows that the file name uses the local date: at UTC-5,
    // 23:30 on 13 March is already 04:30 on 14 March in UTC. The PDF name is tested at 00:05 for
    // zones on the other side, where at UTC+1 the UTC date is still 12 March.
    c.clock = [] { return *DateTimeValue::fromLocalFields(2025, 3, 13, 23, 30); };
    return c;
}

TessarynEvent folder(const QString& id, const QString& name) { return FolderCreationEvent{id, name, "0_0"}; }
TessarynEvent account(const QString& id, const QString& name, const QString& parent, const QString& password = "pw") {
    return InternetAccountCreationEvent{id, name, {"https://a.example"}, "me", password, std::nullopt, std::nullopt,
                                       parent, enginetest::kEngineTestDate};
}

class ExportStoriesTest : public sharedstoriestest::PersoStoriesTest {
public:
    std::shared_ptr<PersoVaultEngine> sortedVault(const QString& longPassword = "pw") {
        // Created in an order that differs from the export order at both levels: folder b before
        // A, and item2 before item10. The optional password goes to z, the row exported first.
        return currentEngineWithoutSharedVault({folder("3_5", "b"), folder("3_6", "A"), account("3_7", "item2", "3_5"),
                                                account("3_8", "item10", "3_5"),
                                                account("3_9", "z", "3_6", longPassword)});
    }
    QTemporaryDir dir;
};

// Folder and name of each row of a file read back by the import readers.
QStringList placesOf(ExportFormat format, const QByteArray& bytes) {
    std::vector<CSVParseResult> rows;
    // Reading with the import parsers also checks that an exported file can be imported. There is
    // no reader for PDF here, so that format gives an empty list.
    switch (format) {
    case ExportFormat::csv: rows = parseCSV(QString::fromUtf8(bytes)); break;
    case ExportFormat::xlsx: rows = parseXlsx(bytes); break;
    case ExportFormat::json: rows = ExportStructure::fromJson(bytes); break;
    case ExportFormat::pdf: break;
    }
    QStringList places;
    for (const CSVParseResult& row : rows) places << csvResultFolder(row) + "/" + csvResultName(row);
    return places;
}

// The PDF writer needs the fonts of a GUI application: its own tests cover it;
// here its file name only.
TEST_F(ExportStoriesTest, EachFormatIsWrittenWholeInTheExportOrderOwnerOnly) {
    sortedVault();
    EXPECT_EQ(ImportExportStories::exportFileName(ExportFormat::pdf, *DateTimeValue::fromLocalFields(2025, 3, 13, 0, 5)),
              QStringLiteral("Tessaryn-export-2025-03-13.pdf"));
    const QString path = dir.filePath(QStringLiteral("export"));
    for (ExportFormat format : {ExportFormat::csv, ExportFormat::xlsx, ExportFormat::json}) {
        SCOPED_TRACE(exportFormatExtension(format).toStdString());
        clear();
        // If the new content were written over the old without truncating it, the remaining x
        // bytes would follow it and spoil the reading below.
        writeFile(dir, QStringLiteral("export"), QByteArray(200'000, 'x'));  // a longer previous file
        QString proposed;
        runTask(ImportExportStories::storyExportVault(exportCallbacks(*this, format, path, &proposed)));
        EXPECT_EQ(trail, (QStringList{"chooseExportFormat", "loader shown", "SyncState.syncing",
                                      "saveFile Tessaryn CSV export", "loader hidden", "SyncState.success"}));
        EXPECT_EQ(proposed, "Tessaryn-export-2025-03-13." + exportFormatExtension(format));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file already existed with ordinary permissions, so this also covers narrowing them
        // when a file is replaced, not only when it is created.
        EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                        QFileDevice::WriteOther),
                  QFileDevice::Permissions());
        // Folders compare without case, so A comes before b. Names compare character by character
        // and not as numbers: item10 precedes item2 because 1 is less than 2.
        EXPECT_EQ(placesOf(format, bytes), (QStringList{"A/z", "b/item10", "b/item2"}));
        EXPECT_EQ(storyLogs(), QStringList{"storyExportVault"});
    }
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(ExportStoriesTest, AFailingEncoderLeavesThePreviousFileAndIsReported) {
    // An Excel cell holds at most 32,767 characters.
    sortedVault(QString(40'000, 'p'));  // over a workbook cell's limit
    const QString path = writeFile(dir, QStringLiteral("export.xlsx"), "previous");
    runTask(ImportExportStories::storyExportVault(exportCallbacks(*this, ExportFormat::xlsx, path)));
    // The trail has no saveFile step: the rows are encoded before the user is asked for a place,
    // so a failure there cannot touch the file on disk.
    EXPECT_EQ(trail, (QStringList{"chooseExportFormat", "loader shown", "SyncState.syncing", "loader hidden",
                                  "SyncState.failure", "report storyExportVault", "onError"}));
    ASSERT_TRUE(errorText.has_value());
    // The text names the row at fault, z, which is the one given the long password.
    EXPECT_TRUE(errorText->startsWith("ExportCellTooLongException z"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("previous"));
}

TEST_F(ExportStoriesTest, ADismissedQuestionEndsTheStory) {
    sortedVault();
    struct Case {
        const char* name;
        std::optional<ExportFormat> format;
        QStringList trail;
    };
    const std::vector<Case> cases = {
        {"no format", std::nullopt, {"chooseExportFormat"}},
        {"no file",
         ExportFormat::csv,
         {"chooseExportFormat", "loader shown", "SyncState.syncing", "saveFile Tessaryn CSV export", "onNoFileSelected",
          "loader hidden", "SyncState.success"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        runTask(ImportExportStories::storyExportVault(exportCallbacks(*this, c.format, std::nullopt)));
        EXPECT_EQ(trail, c.trail);
        // Nothing may be left behind, not even an empty or temporary file.
        EXPECT_TRUE(dir.isValid() && QDir(dir.path()).isEmpty());
        EXPECT_TRUE(m_reporter->reports.empty());
    }
}

TEST_F(ProImportStoriesTest, AProVaultThatMayNotBeExportedIsRefusedBeforeAnyLoader) {
    engine->allowedToExport = false;
    runTask(ImportExportStories::storyExportVault(exportCallbacks(*this, ExportFormat::csv, std::nullopt)));
    // The whole trail is this one step: the refusal also comes before the question about the
    // format.
    EXPECT_EQ(trail, QStringList{"onExportNotAllowed"});
}

TEST(ExportOrderTest, FolderNameAndUsernameLowerCasedInCodeUnitOrder) {
    std::vector<ExportStructure> rows = {
        {"item2", {}, "", "", "", "b", ""},     {"item10", {}, "", "", "", "b", ""},
        {"x", {}, "Zed", "", "", "A", ""},      {"x", {}, "amy", "", "", "a", ""},
        {"Éa", {}, "", "", "", "", ""},          {"eb", {}, "", "", "", "", ""},
    };
    // Sorts in place. Folders "A" and "a" count as equal once lower-cased, so the username decides
    // between the two x rows.
    ImportExportStories::sortExportRows(rows);
    QStringList order;
    for (const ExportStructure& row : rows) order << row.folder + "/" + row.name + "/" + row.username;
    // Lower-casing puts amy before Zed, where plain code units would put the capital Z first. The
    // lower-cased É is U+00E9, above e at U+0065, so eb comes before Éa, unlike in a dictionary
    // order. Rows without a folder come first, as the empty string is the smallest.
    EXPECT_EQ(order, (QStringList{"/eb/", "/Éa/", "a/x/amy", "A/x/Zed", "b/item10/", "b/item2/"}));
}

}  // namespace importexportstoriestest
