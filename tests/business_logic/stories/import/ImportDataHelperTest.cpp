/*
 * Runs the import of password files into a vault held in memory and checks what it queues:
 * creation events for folders, internet accounts and secure codes. A RecordingVault builds the
 * requests, whose callbacks hand out ids and collect the events, and eventsOf() picks these out by
 * type. An import reads the whole file before it takes an id or queues an event, then compares the
 * rows with the entries in the request. To import twice, a test calls keepQueued() in between,
 * which turns the queued events into vault content. The last test checks a large random import
 * against a row by row search.
 */
#include "business_logic/stories/import/ImportDataHelper.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/remove_duplicates_in_list/FindExactSameAccount.h"
#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace importhelpertest {

// A fixed time, so that creation events can be compared whole.
const DateTimeValue kImportNow = *DateTimeValue::fromLocalFields(2025, 3, 13, 9, 15, 0, 0);

// The vault as the routine sees it, and what the routine queued.
struct RecordingVault {
    // The three lists are what an import is compared with; events is what it queued. next numbers
    // the ids from 9_1, so an id tells when it was taken.
    std::vector<FolderStatePtr> folders;
    std::vector<InternetAccountStatePtr> accounts;
    std::vector<SecureCodeStatePtr> codes;
    std::vector<TessarynEvent> events;
    int next = 1;
    int folderCalls = 0;

    // The callbacks point to this vault, which has to outlive the request. Folders are asked for
    // during the import, but accounts and codes are set here, so a test that changes those lists
    // needs a new request.
    ImportDataRequest request(QByteArray bytes, ImportType type = ImportType::csv) {
        ImportDataRequest r;
        r.bytes = std::move(bytes);
        r.importType = type;
        r.addEvent = [this](TessarynEvent event) { events.push_back(std::move(event)); };
        r.folders = [this] {
            ++folderCalls;
            return folders;
        };
        r.newId = [this] { return QStringLiteral("9_%1").arg(next++); };
        r.internetAccounts = accounts;
        r.secureCodes = codes;
        return r;
    }

    // Takes in what was queued, as the vault would after a synchronisation.
    void keepQueued() {
        // Entries keep the ids they were queued with, so a second import can find the same
        // parents. Another kind of event fails the test instead of vanishing.
        for (const TessarynEvent& event : events) {
            if (const auto* e = event.getIf<FolderCreationEvent>()) {
                folders.push_back(std::make_shared<const FolderState>(FolderState::Fields{e->elId, e->name, e->parentID}));
            } else if (const auto* e = event.getIf<InternetAccountCreationEvent>()) {
                accounts.push_back(std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
                    .id = e->elId, .name = e->name, .parentID = e->parentID, .urls = e->urls, .login = e->login,
                    .password = e->pwd, .note = e->note, .totp = e->totp}));
            } else if (const auto* e = event.getIf<SecureCodeCreationEvent>()) {
                codes.push_back(std::make_shared<const SecureCodeState>(SecureCodeState::Fields{
                    .id = e->elId, .name = e->name, .parentID = e->parentID, .code = e->code, .note = e->note}));
            } else {
                ADD_FAILURE() << "unexpected event";
            }
        }
        events.clear();
    }
};

FolderStatePtr folder(const char* id, const char* name, const char* parent = "0_0") {
    return std::make_shared<const FolderState>(
        FolderState::Fields{QString::fromLatin1(id), QString::fromLatin1(name), QString::fromLatin1(parent)});
}

int64_t runImport(ImportDataHelper& helper, RecordingVault& vault, const QByteArray& csv) {
    return helper.importData(vault.request(csv));
}

// Keeps the order of queueing within one type, on which the checks by position rely.
template <class E>
std::vector<E> eventsOf(const std::vector<TessarynEvent>& events) {
    std::vector<E> found;
    for (const TessarynEvent& event : events) {
        if (const E* e = event.template getIf<E>()) found.push_back(*e);
    }
    return found;
}

class ImportDataHelperTest : public ::testing::Test {
protected:
    ImportDataHelper helper{[] { return kImportNow; }};
    RecordingVault vault;
};

TEST_F(ImportDataHelperTest, ASecondImportOfTheSameFileCreatesOnlyTheCodesWithoutNote) {
    const QByteArray csv = "name,url,username,password,note,folder\r\n"
                           "Bank,https://bank.example,ann,pw,my note,Work/Mail\r\n"
                           "Mail,https://mail.example,bob,pw2,,Work\r\n"
                           "Safe,,,1234,with note,\r\n"
                           "Door,,,4321,,Work/Mail\r\n";
    // Four rows give four entries; the two folders are not counted.
    EXPECT_EQ(runImport(helper, vault, csv), 4);
    const auto folders = eventsOf<FolderCreationEvent>(vault.events);
    // Folders take their ids first, 9_1 and 9_2, then the accounts 9_3 and 9_4, then the codes 9_5
    // and 9_6. The path Work of the second row is the parent 9_1.
    EXPECT_EQ(folders, (std::vector<FolderCreationEvent>{{"9_1", "Work", "0_0"}, {"9_2", "Mail", "9_1"}}));
    const auto accounts = eventsOf<InternetAccountCreationEvent>(vault.events);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0], (InternetAccountCreationEvent{"9_3", "Bank", {"https://bank.example"}, "ann", "pw",
                                                         QStringLiteral("my note"), std::nullopt, "9_2", kImportNow}));
    EXPECT_EQ(accounts[1].note, std::nullopt) << "an empty note is absent";
    EXPECT_EQ(accounts[1].parentID, QStringLiteral("9_1"));
    const auto codes = eventsOf<SecureCodeCreationEvent>(vault.events);
    EXPECT_EQ(codes, (std::vector<SecureCodeCreationEvent>{{"9_5", "Safe", "1234", "0_0", QStringLiteral("with note")},
                                                            {"9_6", "Door", "4321", "9_2", std::nullopt}}));

    vault.keepQueued();
    EXPECT_EQ(runImport(helper, vault, csv), 1);
    // Folders reused, nothing but the code without note created again (it was
    // stored without note and is compared with the empty note read).
    ASSERT_EQ(vault.events.size(), 1u);
    const auto again = eventsOf<SecureCodeCreationEvent>(vault.events);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, QStringLiteral("Door"));
    // 9_2 is the Mail folder of the first import; a new folder would have had an id from 9_7 on.
    EXPECT_EQ(again[0].parentID, QStringLiteral("9_2"));
}

TEST_F(ImportDataHelperTest, IdenticalUnnamedRowsAreAllCreatedWithTheDefaultNameOfTheFirst) {
    const QByteArray csv = "name,totp,password\n"
                           ",JBSWY3DP,a\n"
                           ",KRSXG5CT,b\n"
                           ",JBSWY3DP,a\n"
                           "\"\",\"\",\"\"\n";
    // The row of quoted empty fields gives no entry. The third row repeats the first and is still
    // created, because rows are compared with the vault and not with each other.
    EXPECT_EQ(runImport(helper, vault, csv), 3);
    const auto accounts = eventsOf<InternetAccountCreationEvent>(vault.events);
    ASSERT_EQ(accounts.size(), 3u);
    // The number is the position of the first identical row, so the third row is 1 again and not
    // 3.
    EXPECT_EQ(accounts[0].name, QStringLiteral("Compte Internet 1"));
    EXPECT_EQ(accounts[1].name, QStringLiteral("Compte Internet 2"));
    EXPECT_EQ(accounts[2].name, QStringLiteral("Compte Internet 1"));
    // Unnamed codes (a JSON object without name or login is a code).
    vault.events.clear();
    // X takes position 1, so the first unnamed code is number 2, and its twin shares that number.
    EXPECT_EQ(helper.importData(vault.request(R"([{"name":"X","password":"1"},{"password":"1"},{"password":"1"}])",
                                              ImportType::json)),
              3);
    const auto codes = eventsOf<SecureCodeCreationEvent>(vault.events);
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[1].name, QStringLiteral("Code 2"));
    EXPECT_EQ(codes[2].name, QStringLiteral("Code 2"));
}

TEST_F(ImportDataHelperTest, AnExistingRootFolderIsReusedForWorkMailAndWorkBank) {
    vault.folders = {folder("3_5", "Work")};
    const QByteArray csv = "name,url,folder\nA,https://a.example,Work/Mail\nB,https://b.example,Work/Bank\n"
                           "C,https://c.example,Work/Mail\n";
    EXPECT_EQ(runImport(helper, vault, csv), 3);
    // Bank has 9_2 although the first row's account comes before it in the file: the folders of
    // the whole file take their ids before the first account.
    EXPECT_EQ(eventsOf<FolderCreationEvent>(vault.events),
              (std::vector<FolderCreationEvent>{{"9_1", "Mail", "3_5"}, {"9_2", "Bank", "3_5"}}));
    const auto accounts = eventsOf<InternetAccountCreationEvent>(vault.events);
    EXPECT_EQ(accounts[0].parentID, QStringLiteral("9_1"));
    EXPECT_EQ(accounts[1].parentID, QStringLiteral("9_2"));
    EXPECT_EQ(accounts[2].parentID, QStringLiteral("9_1"));
}

TEST_F(ImportDataHelperTest, ASharedFolderIsNeverReusedAndTheLastOfTwoMatchesWins) {
    // 3_2/0_0, with a slash in its id, is the shared folder, so a new Team is created. 3_7 lies
    // under 3_1 and is no root folder; of 3_5 and 3_6 the later one is used.
    vault.folders = {folder("3_2/0_0", "Team"), folder("3_5", "Work"), folder("3_6", "Work"), folder("3_7", "Work", "3_1")};
    EXPECT_EQ(runImport(helper, vault, "name,url,folder\nA,https://a.example,Team\nB,https://b.example,Work\n"), 2);
    EXPECT_EQ(eventsOf<FolderCreationEvent>(vault.events), (std::vector<FolderCreationEvent>{{"9_1", "Team", "0_0"}}));
    EXPECT_EQ(eventsOf<InternetAccountCreationEvent>(vault.events)[1].parentID, QStringLiteral("3_6"));
    EXPECT_EQ(vault.folderCalls, 1);
}

TEST_F(ImportDataHelperTest, EmptyPiecesAreFoldersNamedEmptyAndBackslashesStay) {
    // The path is cut at each slash into four pieces: empty, a\b, empty and c. Each folder lies in
    // the one before it.
    EXPECT_EQ(runImport(helper, vault, "name,url,folder\nA,https://a.example,/a\\b//c\n"), 1);
    EXPECT_EQ(eventsOf<FolderCreationEvent>(vault.events),
              (std::vector<FolderCreationEvent>{
                  {"9_1", "", "0_0"}, {"9_2", "a\\b", "9_1"}, {"9_3", "", "9_2"}, {"9_4", "c", "9_3"}}));
}

TEST_F(ImportDataHelperTest, NamesFromAddressesAndOneTimeKeys) {
    const QByteArray csv =
        "name,url,username,totp\n"
        ",https://bank.example:8443/login,ann,JBFHX9CSUMMI2IFV\n"
        ",https://mail.example:443/x,bob,otpauth://totp/Mail:bob?secret=KRSXG5CT&digits=8&period=60\n"
        "Named,https://c.example,carl,otpauth://hotp/x?secret=ABC\n";
    EXPECT_EQ(runImport(helper, vault, csv), 3);
    const auto accounts = eventsOf<InternetAccountCreationEvent>(vault.events);
    ASSERT_EQ(accounts.size(), 3u);
    // The host names an unnamed row. Port 8443 stays, while 443 is the default of https and is
    // dropped.
    EXPECT_EQ(accounts[0].name, QStringLiteral("bank.example:8443"));
    EXPECT_EQ(accounts[0].totp, TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV")));
    EXPECT_EQ(accounts[1].name, QStringLiteral("mail.example"));
    EXPECT_EQ(accounts[1].totp, (TotpUrlDescriptor{"KRSXG5CT", std::nullopt, 8, 60}));
    // Not a "totp" link: the text is the key.
    EXPECT_EQ(accounts[2].totp, TotpUrlDescriptor::fromSecret(QStringLiteral("otpauth://hotp/x?secret=ABC")));
}

TEST_F(ImportDataHelperTest, AnAbsentNoteMatchesOnlyAnAbsentNote) {
    // QString() makes a note that is present but empty, std::nullopt one that is absent.
    const auto existing = [](const char* id, std::optional<QString> note) {
        return std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
            .id = QString::fromLatin1(id), .name = "Bank", .parentID = "0_0",
            .urls = {"https://bank.example", "https://other.example"}, .login = "ann", .password = "pw",
            .note = std::move(note)});
    };
    const QByteArray csv = "name,url,username,password,note\nBank,https://bank.example,ann,pw,\n";
    vault.accounts = {existing("3_1", QString())};
    EXPECT_EQ(runImport(helper, vault, csv), 1) << "an empty stored note is not an absent one";
    vault.events.clear();
    // The row's empty note counts as absent, so 3_1 does not match and 3_2 does. Its extra address
    // does not matter: the row's one address has to be among the stored ones.
    vault.accounts = {existing("3_1", QString()), existing("3_2", std::nullopt)};
    EXPECT_EQ(runImport(helper, vault, csv), 0) << "a subset of the addresses, no note on either side";
}

TEST_F(ImportDataHelperTest, AFileThatCannotBeReadQueuesNothing) {
    // In turn: bytes invalid in UTF-8, a name that is a number, another root element, an xlsx that
    // is no zip archive, and a file one byte over 100 MiB.
    for (const auto& [bytes, type] : std::vector<std::pair<QByteArray, ImportType>>{
             {QByteArray("name,url\nBa\xC0\xAFnk,https://a.example"), ImportType::csv},
             {QByteArray("[{\"name\":1}]"), ImportType::json},
             {QByteArray("<Other/>"), ImportType::keepass},
             {QByteArray("PK not a zip"), ImportType::xlsx},
             {QByteArray(int64_t{100} * 1024 * 1024 + 1, ' '), ImportType::csv}}) {
        EXPECT_ANY_THROW(helper.importData(vault.request(bytes, type)));
        EXPECT_TRUE(vault.events.empty());
        EXPECT_EQ(vault.next, 1) << "no id taken";
    }
    EXPECT_THROW(helper.importData(vault.request("name,url\nBa\x80nk,x")), ImportFileNotUtf8Exception);
}

TEST_F(ImportDataHelperTest, TheWorkerFormReadsAwayAndQueuesWithTheVaultOfThatMoment) {
    // The second function is the clock that paces the progress reports; here it stays at 0.
    ImportDataHelper paced([] { return kImportNow; }, [] { return int64_t{0}; });
    std::vector<ImportProgress> progress;
    ImportDataRequest request = vault.request("name,url,username\nBank,https://bank.example,ann\nMail,https://m.example,bob\n");
    request.progress = [&progress](const ImportProgress& p) { progress.push_back(p); };
    bool refreshed = false;
    // Called after reading and before the comparison with the vault. It adds Bank to the request,
    // so of the two rows Mail alone is new and the import returns 1.
    request.beforeQueuing = [&](ImportDataRequest& queuing) {
        refreshed = true;
        // An account that arrived while the file was read.
        queuing.internetAccounts = {std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
            .id = "3_1", .name = "Bank", .parentID = "0_0", .urls = {"https://bank.example"}, .login = "ann"})};
    };
    EXPECT_EQ(testsupport::runTask(paced.importDataInWorker(std::move(request))), 1);
    EXPECT_TRUE(refreshed);
    ASSERT_EQ(eventsOf<InternetAccountCreationEvent>(vault.events).size(), 1u);
    // A clock standing still: only the first report of each phase passes.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0], (ImportProgress{ImportPhase::reading, 0, 0}));
    EXPECT_EQ(progress[1].phase, ImportPhase::creating);

    // A failure in the worker comes back typed, nothing queued.
    vault.events.clear();
    EXPECT_THROW(testsupport::runTask(paced.importDataInWorker(vault.request("\xFF", ImportType::json))),
                 ImportFileNotUtf8Exception);
    EXPECT_TRUE(vault.events.empty());
}

TEST_F(ImportDataHelperTest, IndexesGiveTheAnswersOfTheLinearRules) {
    // Rows and accounts drawn from small sets so that they collide often.
    std::mt19937 random(64);
    const auto pick = [&random](int n) { return QString::number(int(random() % unsigned(n))); };
    QByteArray csv = "name,url,username,password,note,folder\n";
    for (int i = 0; i < 2000; ++i) {
        // 20 names, 3 addresses, 3 logins, 2 passwords and 2 notes allow 720 different accounts,
        // so 2000 rows have to repeat some.
        csv += (QStringLiteral("n%1,https://u%2.example,l%3,p%4,%5,%6\n")
                    .arg(pick(20), pick(3), pick(3), pick(2), random() % 3 == 0 ? QString() : QStringLiteral("note"),
                         QStringLiteral("F%1/G%2").arg(pick(3), pick(3))))
                   .toUtf8();
    }
    // A stored account has two addresses, perhaps equal, and a row matches on either, so the index
    // has to find the account under both.
    for (int i = 0; i < 500; ++i) {
        vault.accounts.push_back(std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
            .id = QStringLiteral("3_%1").arg(i), .name = "n" + pick(20), .parentID = "0_0",
            .urls = {"https://u" + pick(3) + ".example", "https://u" + pick(3) + ".example"}, .login = "l" + pick(3),
            .password = "p" + pick(2), .note = random() % 2 ? std::optional<QString>() : QStringLiteral("note")}));
    }
    // The G2 under 3_9001 must not be taken for one under 3_9003.
    vault.folders = {folder("3_9001", "F1"), folder("3_9002", "G2", "3_9001"), folder("3_9003", "F1")};
    const int64_t count = runImport(helper, vault, csv);

    // The same answers, rule by rule, through the lists.
    const std::vector<CSVParseResult> rows = parseImportFile(csv, ImportType::csv);
    int64_t expected = 0;
    // Searches the stored accounts alone, so equal rows count separately, as in the import. The
    // import left vault.accounts unchanged, its own accounts being in events.
    for (const CSVParseResult& row : rows) {
        const auto& a = std::get<CSVParseResultInternetAccount>(row);
        const CandidateInternetAccountState candidate{a.name, a.urls, a.username, a.password,
                                                      a.note.isEmpty() ? std::nullopt : std::optional(a.note),
                                                      std::nullopt};
        if (!findExactSameAccount(vault.accounts, candidate)) ++expected;
    }
    EXPECT_EQ(count, expected);
    // Both outcomes have to occur; 0 or 2000 would also fit a rule that always or never matches.
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 2000);
    // F1 is the last listed root folder F1 (3_9003), which has no G2 yet.
    const auto folders = eventsOf<FolderCreationEvent>(vault.events);
    int g2UnderF1 = 0;
    for (const FolderCreationEvent& f : folders) {
        EXPECT_NE(f.name, QStringLiteral("F1"));
        // Folders under the new F0 and F2 fall through both branches; the second branch checks
        // that F0 and F2 themselves lie in the root.
        if (f.parentID == QStringLiteral("3_9003")) {
            ++g2UnderF1;
        } else if (f.name.startsWith(u'F')) {
            EXPECT_EQ(f.parentID, QStringLiteral("0_0"));
        }
    }
    EXPECT_EQ(g2UnderF1, 3) << "G0, G1 and G2 under the reused F1";
}

}  // namespace importhelpertest
