// One table of the shared-folder, shared-item and Pro recipient stories, run
// over both real engines on their fake servers: each story's log line, the
// loader and indicator around its change, and what the change did on the
// server (a Pro vault) or in the logs sent (a personal vault). The Pro-only
// stories fail in a personal vault without sending anything.

#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoriesTestFixture.h"

#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/recipients/ProSharedVaultRecipientStories.h"
#include "business_logic/stories/shared_vault/shared_credential/SharedCredentialStories.h"
#include "business_logic/stories/shared_vault/shared_folder/SharedFolderStories.h"

#include <gtest/gtest.h>

namespace {

using namespace sharedstoriestest;
using testsupport::runTask;

// What a row acts on, in the vault of the run.
struct DispatchIds {
    // The shared folder ("sv12/0_0", "3_2/0_0") and its Pro id (12 in a personal vault).
    QString sharedRoot;
    // Rows on an item do not use this id: the item lives in a shared vault of its own, whose id
    // proItemVault() reads from the item.
    int64_t proSharedVaultId = 0;
    // An internet account alone in its shared vault (rows on an item only).
    CredentialElementStatePtr sharedItem;
    // A folder of the main vault.
    std::shared_ptr<const FolderForDisplay> target;
};

// The rows are filled by position, so a new field belongs at the end with a default value; placed
// in the middle it would shift the values of every row. The actions and expected texts are
// functions because the ids they need exist only once a test has prepared its vault.
struct SharedVaultStoryRow {
    // It also names the parameterised test and gives the context expected after "report " in a
    // personal vault. The log line is kept apart in log, since the two can differ: the exclusion
    // logs "storyProSharedVaultExcludeRecipient" without the final s.
    const char* story;
    // The row acts on a shared item instead of a shared folder.
    bool onItem;
    // Both fixtures are passed here as a StoryTrail, so one lambda serves the Pro run and the
    // personal run.
    std::function<QCoro::Task<>(StoryTrail&, const DispatchIds&)> run;
    // The story's log line.
    std::function<QString(const DispatchIds&)> log;
    // What the trail holds before the loader is shown.
    QStringList asks;
    // What the change did.
    std::function<void(ProStoriesTest&, const DispatchIds&)> proOutcome;
    // Null in the Pro-only rows. The personal test returns before it would call it; calling an
    // empty std::function throws std::bad_function_call.
    std::function<void(PersoStoriesTest&, const DispatchIds&)> persoOutcome;
    // Pro-only: fails in a personal vault (report, then onError, or the reverse).
    bool proOnly = false;
    // The trail after the asks when the story succeeds, when it is not kStorySucceeded.
    QStringList success = {};
};

// The creations call onSuccess before the loader is hidden.
const QStringList kCreated = {"loader shown", "SyncState.syncing", "onSuccess", "loader hidden", "SyncState.success"};

// Gives, for an item named "Item 2", "storyLeaveSharedCredential: credential=Item 2,
// credentialId=" and the id. The line of storyMoveSharedCredential has no credentialId and is
// therefore written out in its row.
QString itemLog(const char* story, const DispatchIds& ids) {
    return QString::fromLatin1(story) + QStringLiteral(": credential=") + ids.sharedItem->name() +
           QStringLiteral(", credentialId=") + ids.sharedItem->id();
}

// ---- what the changes did ------------------------------------------------------------------

// One new shared vault named "Made", then forgotten (the next creation row looks for its own).
void proCreated(ProStoriesTest& t, const DispatchIds&) {
    // The test has also made a shared folder for the row, so the new vault is looked for by name
    // and not by the number of vaults. The ids are gathered first and the erasing is done after
    // the loop, since erasing inside it would disturb the iteration.
    std::vector<int64_t> made;
    for (const auto& [id, vault] : t.sharing->state().sharedVaults) {
        if (vault.name == u"Made") made.push_back(id);
    }
    // The assertion guards made[0]. A failed ASSERT leaves this helper only; the test that called
    // it goes on with the next row.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(t.engine->sharedVaults.at(made[0])->accessLevel, OwnerAccess);
    // The vault is erased on the fake server and in the engine, so the two still agree when the
    // next row runs.
    t.sharing->state().sharedVaults.erase(made[0]);
    t.engine->sharedVaults.erase(made[0]);
}
void persoCreated(PersoStoriesTest& t, const DispatchIds&) {
    // Exactly one is right because a personal row runs on a fresh engine: no earlier row can have
    // added to the count.
    EXPECT_EQ(t.fake.countOf(QStringLiteral("create-shared-vault")), 1u);
    EXPECT_EQ(t.sentTags(), QStringList{"createSharedVault"});
}
// Checks the user's side: the engine has dropped the vault and the user is no longer a member on
// the server. It does not ask that the vault itself be gone, since a vault that was left still
// exists for Bob. The folder deletion row checks that as well.
void proGone(ProStoriesTest& t, int64_t id) {
    EXPECT_FALSE(t.engine->sharedVaults.contains(id));
    EXPECT_EQ(t.sharing->recipientOf(id, t.sharing->state().myUserId), nullptr);
}
// The optional is read without a check, so this is for rows whose item is set and lies in a Pro
// shared vault.
int64_t proItemVault(const DispatchIds& ids) { return *elementid::parentSharedVaultServerId(ids.sharedItem->id()); }
void proPlaced(ProStoriesTest& t, int64_t id, const DispatchIds& ids) {
    // The Pro vault keeps the place of a shared vault in a map from its id, written as a decimal
    // number, to the id of the folder holding it. A missing map or key gives an empty string here,
    // so the comparison fails instead of the test throwing.
    EXPECT_EQ(t.engine->rawProVaultContent().sharedVaultParentMap.value_or(QMap<QString, QString>())
                  .value(QString::number(id)),
              ids.target->id());
}
// Whole lists are compared, so an extra event or another order fails. Leaving out sharedTags is a
// check too: it says that nothing went to the shared vault's own log.
void persoSent(PersoStoriesTest& t, const QStringList& tags, const QStringList& sharedTags = {}) {
    EXPECT_EQ(t.sentTags(), tags);
    EXPECT_EQ(t.sharedSentTags(), sharedTags);
}

// The static is built at the first call and returned by reference, so the indices of the personal
// suite, its test names and the loop of the Pro test all refer to the same rows.
const std::vector<SharedVaultStoryRow>& sharedVaultStoryRows() {
    static const std::vector<SharedVaultStoryRow> rows = {
        {"storyCreatePersoSharedVaultFolder", false,
         [](StoryTrail& t, const DispatchIds&) {
             return SharedFolderStories::storyCreatePersoSharedVaultFolder(
                 [&t = t](QString) -> QCoro::Task<std::optional<SharedFolderStories::PersoSharedFolderForm>> {
                     // The proposed name is ignored, which keeps the entry a fixed text that the
                     // row's asks can hold.
                     t.trail << QStringLiteral("askForm");
                     // "Made" is the name proCreated() searches for on the server.
                     co_return SharedFolderStories::PersoSharedFolderForm{QStringLiteral("Made"), QStringLiteral("Me")};
                 },
                 t.record("onSuccess"), t.recordTyped(), t.record("onUnexpectedError"));
         },
         [](const DispatchIds&) { return QStringLiteral("storyCreatePersoSharedVaultFolder: vaultName=Made"); },
         {"askForm"}, proCreated, persoCreated, false, kCreated},
        {"storyCreateProSharedVaultFolder", false,
         [](StoryTrail& t, const DispatchIds&) {
             // Despite its name this story is expected to work in a personal vault as well. Both
             // creation rows share the same two outcomes.
             return SharedFolderStories::storyCreateProSharedVaultFolder(
                 QStringLiteral("Made"), t.record("onSuccess"), t.recordTyped(), t.record("onUnexpectedError"));
         },
         [](const DispatchIds&) { return QStringLiteral("storyCreateProSharedVaultFolder: folderName=Made"); },
         {}, proCreated, persoCreated, false, kCreated},
        {"storyRenameSharedVault", false,
         [](StoryTrail& t, const DispatchIds& ids) {
             // In a personal vault the new name goes to the shared vault's own log and nothing
             // goes to the main one, as the row's outcome shows.
             return SharedFolderStories::storyRenameSharedVault(ids.sharedRoot, QStringLiteral("Renamed"),
                                                                t.record("onSuccess"), t.record("onError"));
         },
         [](const DispatchIds& ids) {
             return QStringLiteral("storyRenameSharedVault: folderId=") + ids.sharedRoot + ", newName=Renamed";
         },
         {},
         [](ProStoriesTest& t, const DispatchIds& ids) {
             EXPECT_EQ(t.sharing->state().sharedVaults.at(ids.proSharedVaultId).name, QStringLiteral("Renamed"));
         },
         [](PersoStoriesTest& t, const DispatchIds&) { persoSent(t, {}, {"sharedVaultEditName"}); }},
        {"storyMoveSharedVault", false,
         [](StoryTrail& t, const DispatchIds& ids) {
             // The folder is chosen before the loader is shown. In a personal vault the move is
             // one event of the main log, with nothing in the shared vault's log: where the folder
             // sits is not told to the other members.
             return SharedFolderStories::storyMoveSharedVault(ids.sharedRoot, QStringLiteral("Team"),
                                                              t.choose(ids.target), t.record("onSuccess"),
                                                              t.record("onError"));
         },
         [](const DispatchIds& ids) {
             // The line names the chosen folder, so the story can write it only after the choice
             // was made.
             return QStringLiteral("storyMoveSharedVault: folderName=Team, folderId=") + ids.sharedRoot +
                    ", targetFolderName=Target, targetFolderId=" + ids.target->id();
         },
         {"askTargetFolder"},
         [](ProStoriesTest& t, const DispatchIds& ids) { proPlaced(t, ids.proSharedVaultId, ids); },
         [](PersoStoriesTest& t, const DispatchIds&) { persoSent(t, {"moveSharedVaultIntoFolder"}); }},
        {"storyLeaveSharedVault", false,
         [](StoryTrail& t, const DispatchIds& ids) {
             // In a personal vault leaving takes two events: the main log drops the shared vault,
             // and the shared log records the removed recipient.
             return SharedFolderStories::storyLeaveSharedVault(ids.sharedRoot, QStringLiteral("Team"),
                                                               t.record("onSuccess"), t.record("onError"));
         },
         [](const DispatchIds& ids) {
             return QStringLiteral("storyLeaveSharedVault: folderName=Team, folderId=") + ids.sharedRoot;
         },
         {}, [](ProStoriesTest& t, const DispatchIds& ids) { proGone(t, ids.proSharedVaultId); },
         [](PersoStoriesTest& t, const DispatchIds&) {
             persoSent(t, {"dropSharedVault"}, {"sharedVaultRemoveRecipient"});
         }},
        {"storyDeleteSharedFolder", false,
         [](StoryTrail& t, const DispatchIds& ids) {
             // "onTotpInside" is recorded but not expected, since the folder holds no account with
             // a one-time-password key; its appearance in the trail would fail the row.
             return SharedFolderStories::storyDeleteSharedFolder(ids.sharedRoot, t.record("onTotpInside"),
                                                                 t.answer(true), t.record("onSuccess"),
                                                                 t.recordTyped(), t.record("onUnexpectedError"));
         },
         [](const DispatchIds& ids) {
             return QStringLiteral("storyDeleteSharedFolder: folderName=Team, folderId=") + ids.sharedRoot;
         },
         {"askConfirmation"},
         [](ProStoriesTest& t, const DispatchIds& ids) {
             // This is where a deletion differs from leaving: the vault must be gone from the
             // server, although Bob was a member too. In a personal vault it sends the drop
             // without the sharedVaultRemoveRecipient that leaving adds.
             EXPECT_FALSE(t.sharing->state().sharedVaults.contains(ids.proSharedVaultId));
             proGone(t, ids.proSharedVaultId);
         },
         [](PersoStoriesTest& t, const DispatchIds&) { persoSent(t, {"dropSharedVault"}); }},
        {"storyMoveSharedCredential", true,
         [](StoryTrail& t, const DispatchIds& ids) {
             // Moving a shared item moves the shared vault around it, so the outcome is the same
             // as for a shared folder: an entry in the parent map, or one
             // moveSharedVaultIntoFolder event.
             return SharedCredentialStories::storyMoveSharedCredential(ids.sharedItem, t.choose(ids.target),
                                                                       t.record("onSuccess"), t.record("onError"));
         },
         [](const DispatchIds& ids) {
             return QStringLiteral("storyMoveSharedCredential: credential=") + ids.sharedItem->name() +
                    ", targetFolder=Target";
         },
         {"askTargetFolder"}, [](ProStoriesTest& t, const DispatchIds& ids) { proPlaced(t, proItemVault(ids), ids); },
         [](PersoStoriesTest& t, const DispatchIds&) { persoSent(t, {"moveSharedVaultIntoFolder"}); }},
        {"storyLeaveSharedCredential", true,
         [](StoryTrail& t, const DispatchIds& ids) {
             // The item is alone in its shared vault, so leaving it means leaving that vault, with
             // the same outcomes as for a folder.
             return SharedCredentialStories::storyLeaveSharedCredential(ids.sharedItem, t.record("onSuccess"),
                                                                        t.record("onError"));
         },
         [](const DispatchIds& ids) { return itemLog("storyLeaveSharedCredential", ids); }, {},
         [](ProStoriesTest& t, const DispatchIds& ids) { proGone(t, proItemVault(ids)); },
         [](PersoStoriesTest& t, const DispatchIds&) {
             persoSent(t, {"dropSharedVault"}, {"sharedVaultRemoveRecipient"});
         }},
        {"storyDeleteSharedCredential", true,
         [](StoryTrail& t, const DispatchIds& ids) {
             // The account made for the row has no one-time-password key, so the story reaches the
             // confirmation, which answer(true) accepts.
             return SharedCredentialStories::storyDeleteSharedCredential(
                 ids.sharedItem, t.record("onTotpInside"), t.answer(true), t.record("onSuccess"), t.recordTyped(),
                 t.record("onUnexpectedError"));
         },
         [](const DispatchIds& ids) { return itemLog("storyDeleteSharedCredential", ids); }, {"askConfirmation"},
         [](ProStoriesTest& t, const DispatchIds& ids) {
             EXPECT_FALSE(t.sharing->state().sharedVaults.contains(proItemVault(ids)));
         },
         [](PersoStoriesTest& t, const DispatchIds&) { persoSent(t, {"dropSharedVault"}); }},
        {"storyUnshareCredential", true,
         [](StoryTrail& t, const DispatchIds& ids) {
             // The item has to end up in the main vault before its shared vault disappears. A
             // personal vault shows this in the order of its events: createInternetAccount first,
             // then dropSharedVault.
             return SharedCredentialStories::storyUnshareCredential(ids.sharedItem, t.answer(true),
                                                                    t.record("onSuccess"), t.recordTyped(),
                                                                    t.record("onUnexpectedError"));
         },
         [](const DispatchIds& ids) { return itemLog("storyUnshareCredential", ids); }, {"askConfirmation"},
         [](ProStoriesTest& t, const DispatchIds& ids) {
             EXPECT_FALSE(t.sharing->state().sharedVaults.contains(proItemVault(ids)));
             // The account is looked up by name, since ids.sharedItem still describes the shared
             // item and its id points into the vault that was deleted.
             const auto back = t.accountNamed(ids.sharedItem->name());
             ASSERT_TRUE(back);
             EXPECT_FALSE(back->isShared());
             // An empty queue shows that the account's return was also sent and is not waiting for
             // a later synchronisation.
             EXPECT_TRUE(t.engine->eventQueue.empty());
         },
         [](PersoStoriesTest& t, const DispatchIds&) { persoSent(t, {"createInternetAccount", "dropSharedVault"}); }},
        {"storyProSharedVaultAddRecipients", false,
         [](StoryTrail& t, const DispatchIds& ids) {
             // Carol is invited because the test has already made Bob a member of the folder.
             return ProSharedVaultRecipientStories::storyProSharedVaultAddRecipients(
                 {QStringLiteral("carol@company.example")}, ids.proSharedVaultId,
                 [&t = t](const QString& email) { t.trail << QStringLiteral("onRecipientSuccess ") + email; },
                 [&t = t](const QString& email, const TessarynException&) {
                     t.trail << QStringLiteral("onRecipientError ") + email;
                 },
                 t.record("onSuccess"), t.record("onError"));
         },
         [](const DispatchIds&) { return QStringLiteral("storyProSharedVaultAddRecipients"); }, {},
         [](ProStoriesTest& t, const DispatchIds& ids) {
             const auto* carol = t.sharing->recipientOf(ids.proSharedVaultId, 8);
             ASSERT_NE(carol, nullptr);
             // A new recipient starts at the lowest level. The row also needs a success trail of
             // its own: the recipient's callback comes while the loader is shown, and onSuccess
             // after the indicator, not before the loader is hidden as in a creation.
             EXPECT_EQ(carol->accessLevel, QStringLiteral("blind"));
         },
         nullptr, true,
         {"loader shown", "SyncState.syncing", "onRecipientSuccess carol@company.example", "loader hidden",
          "SyncState.success", "onSuccess"}},
        {"storyProSharedVaultExcludeRecipients", false,
         [](StoryTrail& t, const DispatchIds& ids) {
             // 7 is Bob, invited by the test before the row runs; without that invitation the
             // outcome would hold even if the story did nothing.
             return ProSharedVaultRecipientStories::storyProSharedVaultExcludeRecipients(
                 {7}, ids.proSharedVaultId, t.record("onSuccess"), t.record("onError"));
         },
         [](const DispatchIds&) { return QStringLiteral("storyProSharedVaultExcludeRecipient"); }, {},
         [](ProStoriesTest& t, const DispatchIds& ids) {
             EXPECT_EQ(t.sharing->recipientOf(ids.proSharedVaultId, 7), nullptr);
         },
         nullptr, true},
        {"storyProSharedVaultUpdateRecipientsAccessLevel", false,
         [](StoryTrail& t, const DispatchIds& ids) {
             return ProSharedVaultRecipientStories::storyProSharedVaultUpdateRecipientsAccessLevel(
                 {7}, ids.proSharedVaultId, EditorAccess, t.record("onSuccess"), t.recordTypedOrNone());
         },
         [](const DispatchIds&) { return QStringLiteral("storyProSharedVaultUpdateRecipientsAccessLevel"); }, {},
         [](ProStoriesTest& t, const DispatchIds& ids) {
             // The pointer is read without a check and relies on Bob's invitation. He was not an
             // editor before, so the value shows that the change reached the server.
             EXPECT_EQ(t.sharing->recipientOf(ids.proSharedVaultId, 7)->accessLevel, QStringLiteral("editor"));
         },
         nullptr, true},
        {"storyProSharedVaultLeave", false,
         [](StoryTrail& t, const DispatchIds& ids) {
             // Reaches the same end as storyLeaveSharedVault, but takes the number of the shared
             // vault instead of a folder id and works in a Pro vault only.
             return ProSharedVaultRecipientStories::storyProSharedVaultLeave(ids.proSharedVaultId, 1,
                                                                             t.record("onSuccess"), t.record("onError"));
         },
         [](const DispatchIds&) { return QStringLiteral("storyProSharedVaultLeave"); }, {},
         [](ProStoriesTest& t, const DispatchIds& ids) { proGone(t, ids.proSharedVaultId); }, nullptr, true},
    };
    return rows;
}

// ---- Pro vault: every row on one unlocked engine -------------------------------------------

class ProSharedVaultStoriesDispatchTest : public ProStoriesTest {};

// One engine serves all rows, so each row gets its own shared folder or item and the trail is
// cleared before it runs. What the creation rows make is removed again by proCreated().
TEST_F(ProSharedVaultStoriesDispatchTest, EachStoryCallsItsEngineMethodInAProVault) {
    const std::shared_ptr<const FolderForDisplay> target = mainFolder(QStringLiteral("Target"));
    // Counts up over the item rows, giving "Item 1", "Item 2" and so on. Distinct names let the
    // unsharing row find its own account by name.
    int item = 0;
    for (const SharedVaultStoryRow& row : sharedVaultStoryRows()) {
        SCOPED_TRACE(row.story);
        DispatchIds ids;
        ids.target = target;
        // A fresh shared folder per row, Bob its recipient; or a fresh shared item.
        ids.proSharedVaultId = sharedFolder();
        runTask(engine->inviteRecipientToSharedVault(ids.proSharedVaultId, QStringLiteral("bob@company.example")));
        ids.sharedRoot = stateID(ids.proSharedVaultId, QStringLiteral("0_0"));
        if (row.onItem) ids.sharedItem = sharedItem(QStringLiteral("Item %1").arg(++item));
        // The sharing and inviting above may leave traces of their own; clearing here means that
        // the checks below see the story alone.
        clear();

        runTask(row.run(*this, ids));
        EXPECT_EQ(storyLogs(), QStringList{row.log(ids)});
        // The expected trail is the questions followed by the end. For storyDeleteSharedFolder
        // that is "askConfirmation" and then the entries of kStorySucceeded.
        EXPECT_EQ(trail, row.asks + (row.success.isEmpty() ? kStorySucceeded : row.success));
        // The streamed text is evaluated only when the check fails, so reports[0] is not read from
        // an empty list.
        EXPECT_TRUE(m_reporter->reports.empty()) << m_reporter->reports[0].context.toStdString();
        row.proOutcome(*this, ids);
    }
}

// ---- personal vault: one fresh engine per row ----------------------------------------------

class PersoSharedVaultStoriesDispatchTest : public PersoStoriesTest,
                                            public testing::WithParamInterface<std::size_t> {};

// Each row is a test of its own here, and the fixture is built anew for each, so counts and sent
// tags can be compared exactly without a baseline.
TEST_P(PersoSharedVaultStoriesDispatchTest, EachStoryCallsItsEngineMethodInAPersonalVault) {
    const SharedVaultStoryRow& row = sharedVaultStoryRows().at(GetParam());
    SCOPED_TRACE(row.story);
    const std::vector<TessarynEvent> stored = {FolderCreationEvent{"3_10", "Target", "0_0"}};
    // A shared folder, or one internet account shared alone in the same shared vault.
    std::vector<TessarynEvent> shared;
    // The marker event comes first and turns the shared vault into one that holds a single
    // element. With the list left empty it is an ordinary shared folder, reached through its root
    // "3_2/0_0".
    if (row.onItem) shared = {SharedVaultUniqueElementSet{}, itemtest::account(QStringLiteral("1_3_0"), "pw")};
    auto engine = currentEngine(stored, shared);
    DispatchIds ids{QStringLiteral("3_2/0_0"), 12, nullptr, folderForDisplay(QStringLiteral("3_10"), "Target")};
    // The vault's main log holds only a folder, so the first account in the state is the shared
    // one.
    if (row.onItem) ids.sharedItem = engine->unlockedState()->internetAccounts.at(0);
    clear();

    runTask(row.run(*this, ids));
    EXPECT_EQ(storyLogs(), QStringList{row.log(ids)});
    // The loader and the failing indicator are expected even here: the story starts its change and
    // fails inside it. The log line checked above was written before that.
    if (row.proOnly) {
        // No Pro vault is current: an error of no type of the system's.
        const QString report = QStringLiteral("report ") + QString::fromLatin1(row.story);
        // story is a const char*, so it is turned into a string first; comparing two pointers
        // would not compare the texts. The invitation reports and then calls onError, while the
        // other three Pro-only stories do it the other way round.
        const bool adding = std::string(row.story) == "storyProSharedVaultAddRecipients";
        EXPECT_EQ(trail, (QStringList{"loader shown", "SyncState.syncing", "loader hidden", "SyncState.failure"} +
                          (adding ? QStringList{report, "onError"} : QStringList{"onError", report})));
        // Only the access-level row uses the recorder that notes an error class. An empty text
        // means that its callback was called with no error object.
        if (errorType) {
            EXPECT_EQ(*errorType, "");
        }
        // Both logs are checked, so the failure cannot have left an event with the personal
        // server.
        EXPECT_TRUE(sentTags().empty());
        EXPECT_TRUE(sharedSentTags().empty());
        return;
    }
    EXPECT_EQ(trail, row.asks + (row.success.isEmpty() ? kStorySucceeded : row.success));
    EXPECT_TRUE(m_reporter->reports.empty()) << m_reporter->reports[0].context.toStdString();
    row.persoOutcome(*this, ids);
}

// The range excludes its end, so the 14 rows give the indices 0 to 13 and at() accepts each of
// them. A row added to the table gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(EveryStory, PersoSharedVaultStoriesDispatchTest,
                         testing::Range(std::size_t{0}, sharedVaultStoryRows().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             // The story becomes the last part of the test's name. GoogleTest
                             // needs these to be unique, so two rows cannot share one story text.
                             return std::string(sharedVaultStoryRows().at(info.param).story);
                         });

}  // namespace
