// Folders of the personal engine against the fake personal server: creation,
// renaming, the deletion of a whole tree with one synchronisation, and the
// sharing of a folder as a new shared vault (refusals, failures of the
// copies' upload).

#include "business_logic/stories/perso_vault/PersoItemTestFixture.h"

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"

#include <functional>
#include <memory>

using namespace itemtest;
using testsupport::FakeReply;
using testsupport::FaultTiming;
using testsupport::runTask;

namespace {

// Id of the top level. The same text names the root inside a shared vault's own log, which the
// engine's state shows with the shared vault's id in front, as in "3_2/0_0".
const QString kFolderRoot = QStringLiteral("0_0");

// Builds the event as a log stores it, so a folder of a shared vault is given without the "3_2/"
// prefix that the state adds. An empty name falls back to one made from the id: 3_10 becomes
// "Folder 3_10".
TessarynEvent folderOf(const QString& id, const QString& parent = QStringLiteral("0_0"),
                       const QString& name = QString()) {
    return FolderCreationEvent{id, name.isEmpty() ? QStringLiteral("Folder ") + id : name, parent};
}

TessarynEvent folderCode(const QString& id, const QString& parent) {
    return SecureCodeCreationEvent{id, QStringLiteral("Code ") + id, QStringLiteral("1234"), parent, std::nullopt};
}

// The partner argument is the base address of the partner's server, without a closing slash: the
// tests that use it register their fake answers at that address followed by
// "/delete-account-and-data".
TessarynEvent folderConnector(const QString& id, const QString& parent, const QString& partner) {
    return ConnectorAccountCreationEvent{id,           QStringLiteral("Shop"), partner, QStringLiteral("user-7"),
                                         QStringLiteral("partner pw"), std::nullopt, parent, kEngineTestDate,
                                         {}};
}

// Works on any list of pointers whose elements have an id(). The comparison is on the whole id, so
// an element of a shared vault has to be asked for with its prefix, as "3_2/1_3_0".
template <class List>
bool folderStateHolds(const List& list, const QString& id) {
    return std::any_of(list.begin(), list.end(), [&id](const auto& e) { return e->id() == id; });
}

// Gives null when no folder has the id, which the tests use to check both presence and absence.
// The state is read again at each call, so the answer reflects the last rebuild and not what is
// merely queued.
FolderStatePtr folderInState(const PersoVaultEngine& engine, const QString& id) {
    for (const FolderStatePtr& f : engine.unlockedState()->folders) {
        if (f->id() == id) return f;
    }
    return nullptr;
}

class PersoFolderTest : public PersoItemTest {
protected:
    // A running total that includes the synchronisations made before the step under test. Take a
    // reading first and compare the difference.
    std::size_t deviceSyncs() const { return fake.countOf(kSyncGetRoute); }
};

// ---- creation and renaming ----------------------------------------------------------------

TEST_F(PersoFolderTest, APersonalFolderGetsAFullIdASharedOneItsIdInsideTheSharedVault) {
    // Passing a second list, even an empty one, is what puts the shared vault 3_2 in the engine.
    // Tests that leave it out start with no shared vault.
    auto engine = itemEngine({}, std::vector<TessarynEvent>{});
    // The id joins 3 and the next value of the vault's element counter, which stands at 41 once
    // this call is done.
    EXPECT_EQ(runTask(engine->createFolder(QStringLiteral("Mail"), kFolderRoot)), QStringLiteral("3_41"));
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{FolderCreationEvent{"3_41", "Mail", "0_0"}}));

    // The parent is addressed with its full id, but the returned id has no prefix. A caller that
    // wants to find the folder in the state has to put "3_2/" in front, as the lookup below does.
    const QString inShared = runTask(engine->createFolder(QStringLiteral("Team mail"), QStringLiteral("3_2/0_0")));
    EXPECT_FALSE(inShared.contains(u'/')) << inShared.toStdString();
    EXPECT_EQ(sharedServerEvents(), (std::vector<TessarynEvent>{FolderCreationEvent{inShared, "Team mail", "0_0"}}));
    ASSERT_TRUE(folderInState(*engine, QStringLiteral("3_2/") + inShared)) << "rebuilt";

    // An unknown parent: nothing queued, no id spent.
    EXPECT_THROW(runTask(engine->createFolder(QStringLiteral("x"), QStringLiteral("3_99"))), UnknownElementException);
    // Here the part before the slash matches no shared vault, which is a different error from an
    // unknown folder in the personal vault.
    EXPECT_THROW(runTask(engine->createFolder(QStringLiteral("x"), QStringLiteral("9_9/0_0"))),
                 UnknownSharedVaultException);
    EXPECT_TRUE(queueOf(*engine).empty());
    // Still the value used for "3_41": the folder made in the shared vault took its id from
    // elsewhere, and neither refused call moved the counter.
    EXPECT_EQ(engine->rawContent->metadata.lastElementIndex, 41);
}

// The id alone decides both the event and the log it goes to. "3_2/0_0" gives a vault renaming in
// the shared log, "3_2/1_3_0" a folder edit in the same log, and "3_10" a folder edit in the
// personal log.
TEST_F(PersoFolderTest, RenamingASharedRootRenamesTheSharedVaultOtherFoldersGetAnEdit) {
    auto engine = itemEngine({folderOf(QStringLiteral("3_10"))},
                             std::vector<TessarynEvent>{folderOf(QStringLiteral("1_3_0"))});
    runTask(engine->editFolderName(QStringLiteral("3_2/0_0"), QStringLiteral("Family")));
    runTask(engine->editFolderName(QStringLiteral("3_2/1_3_0"), QStringLiteral("Bills")));
    runTask(engine->editFolderName(QStringLiteral("3_10"), QStringLiteral("Mine")));

    // Ids lose their "3_2/" prefix on the way into the shared log. The renaming of the vault
    // carries neither an id nor a time, while a folder edit carries both.
    EXPECT_EQ(sharedServerEvents(), (std::vector<TessarynEvent>{SharedVaultNameEditionEvent{"Family"},
                                                                FolderEditionEvent{"1_3_0", "Bills", kItemClock}}));
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{FolderEditionEvent{"3_10", "Mine", kItemClock}}));
    // The root folder has no name of its own to edit: its name in the state follows the renaming
    // event of the shared vault.
    EXPECT_EQ(folderInState(*engine, QStringLiteral("3_2/0_0"))->name(), QStringLiteral("Family"));
    EXPECT_THROW(runTask(engine->editFolderName(QStringLiteral("3_99"), "x")), UnknownElementException);
}

TEST_F(PersoFolderTest, AMemberWhoDoesNotOwnASharedVaultCannotRenameItButRenamesItsFolders) {
    // This vault is recipient 2, a reader: recipient 1 owns the shared vault.
    auto engine = itemEngine({}, std::vector<TessarynEvent>{folderOf(QStringLiteral("1_3_0"))}, 2);
    // A try block instead of EXPECT_THROW, because the text of the refusal is checked as well as
    // its type. An exception of another type is not caught here and fails the test.
    try {
        runTask(engine->editFolderName(QStringLiteral("3_2/0_0"), QStringLiteral("Mine now")));
        ADD_FAILURE() << "renamed by a reader";
    } catch (const NotSharedVaultOwnerException& refused) {
        EXPECT_EQ(refused.text(), QStringLiteral("You must be owner to rename a shared vault."));
    }
    // The refusal has to come before anything is queued. An event left in the queue would go out
    // with a later synchronisation, and the name in the state would change at the next rebuild.
    EXPECT_TRUE(sharedQueueOf(*engine).empty());
    EXPECT_EQ(folderInState(*engine, QStringLiteral("3_2/0_0"))->name(), QStringLiteral("Team"));

    // Ownership guards the root alone. The same recipient 2 may edit a folder below it, and that
    // edit reaches the server.
    runTask(engine->editFolderName(QStringLiteral("3_2/1_3_0"), QStringLiteral("Bills")));
    EXPECT_EQ(sharedServerEvents(), (std::vector<TessarynEvent>{FolderEditionEvent{"1_3_0", "Bills", kItemClock}}));
}

// ---- deletion ---------------------------------------------------------------------------------

TEST_F(PersoFolderTest, ATreeIsDeletedContentFirstDepthFirstWithOneSynchronisation) {
    // Two levels: 3_10 holds accounts 3_11 and 3_12, code 3_13 and folder 3_14, which in turn
    // holds account 3_15. Account 3_16 lies outside the tree and shows that the deletion stays
    // within it.
    auto engine = itemEngine({folderOf(QStringLiteral("3_10")), account(QStringLiteral("3_11"), "a", "3_10"),
                              account(QStringLiteral("3_12"), "b", "3_10"), folderCode(QStringLiteral("3_13"), "3_10"),
                              folderOf(QStringLiteral("3_14"), "3_10"), account(QStringLiteral("3_15"), "c", "3_14"),
                              account(QStringLiteral("3_16"), "kept")});
    // Read after the engine is set up, so that only the synchronisations of the deletion are
    // counted.
    const std::size_t before = deviceSyncs();
    runTask(engine->deleteFolder(QStringLiteral("3_10"), true, true, true));

    // Within a folder its own items go first, then its subfolders with their content, then the
    // folder itself. So 3_15 comes before 3_14, and 3_14 before 3_10: at no point does the log
    // hold an element whose folder is already deleted.
    EXPECT_EQ(serverEvents(),
              (std::vector<TessarynEvent>{InternetAccountDeletionEvent{"3_11"}, InternetAccountDeletionEvent{"3_12"},
                                          SecureCodeDeletionEvent{"3_13"}, InternetAccountDeletionEvent{"3_15"},
                                          FolderDeletionEvent{"3_14"}, FolderDeletionEvent{"3_10"}}));
    // Six events, one synchronisation: the deletions are queued together and sent at the end. A
    // synchronisation for each element would make this difference 6.
    EXPECT_EQ(deviceSyncs() - before, 1u);
    const auto state = engine->unlockedState();
    EXPECT_TRUE(state->folders.empty());
    ASSERT_EQ(state->internetAccounts.size(), 1u);
    EXPECT_EQ(state->internetAccounts[0]->id(), QStringLiteral("3_16"));
}

TEST_F(PersoFolderTest, AConnectorAccountItsPartnerKeepsMovesToTheRootAndSurvives) {
    testsupport::FakeHttpServer partnerServer;
    // PENDING means the partner has not deleted its side yet, so the account must survive the
    // deletion of its folder. It is moved out instead of being deleted.
    partnerServer.reply("POST", QStringLiteral("/partner/delete-account-and-data"),
                        FakeReply::jsonText(200, R"({"deletionStatus":"PENDING"})"));
    const QString partner = partnerServer.origin() + QStringLiteral("/partner");
    auto engine = itemEngine({folderOf(QStringLiteral("3_10")), folderConnector(QStringLiteral("3_11"), "3_10", partner),
                              account(QStringLiteral("3_12"), "a", "3_10")});
    runTask(engine->deleteFolder(QStringLiteral("3_10"), true, true, true));

    EXPECT_EQ(partnerServer.requestCount(), 1u);
    // The order goes by kind of element and not by id: account 3_12 is deleted before connector
    // account 3_11 is moved. The move still comes before the deletion of 3_10, otherwise the
    // account would hang below a folder that is gone.
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{InternetAccountDeletionEvent{"3_12"},
                                                          ConnectorAccountMoveEvent{"3_11", "0_0", kItemClock},
                                                          FolderDeletionEvent{"3_10"}}));
    ASSERT_EQ(engine->unlockedState()->connectorAccounts.size(), 1u);
    EXPECT_EQ(engine->unlockedState()->connectorAccounts[0]->parentID(), kFolderRoot);
}

// Connector accounts of a shared vault whose partners do not delete them when
// their folder is deleted: each is kept in the shared vault's own root (never
// copied into the vault, never left below the deleted folder) and the partner's
// answer is reported. Deleting the shared vault's root then keeps them there.
TEST_F(PersoFolderTest, ConnectorAccountsTheirPartnersKeepStayAtTheRootOfTheirSharedVault) {
    testsupport::FakeHttpServer partners;
    // Four outcomes for the four accounts below. PENDING, DENIED and a server that answers 503
    // each keep the account; DONE is the one answer that lets it be deleted.
    const std::vector<std::pair<QString, FakeReply>> answers = {
        {QStringLiteral("pending"), FakeReply::jsonText(200, R"({"deletionStatus":"PENDING"})")},
        {QStringLiteral("denied"), FakeReply::jsonText(200, R"({"deletionStatus":"DENIED"})")},
        {QStringLiteral("unreachable"), FakeReply::status(503)},
        {QStringLiteral("done"), FakeReply::jsonText(200, R"({"deletionStatus":"DONE"})")},
    };
    for (const auto& [name, answer] : answers) {
        partners.reply("POST", QStringLiteral("/") + name + QStringLiteral("/delete-account-and-data"), answer);
    }
    // Each account gets an address ending in its own case name, so its request meets the answer
    // registered for that name in the loop above.
    const auto partner = [&partners](const QString& name) { return partners.origin() + QStringLiteral("/") + name; };
    auto engine = itemEngine({}, std::vector<TessarynEvent>{folderOf(QStringLiteral("1_3_5")),
                                                            folderConnector(QStringLiteral("1_3_6"), "1_3_5", partner("pending")),
                                                            folderConnector(QStringLiteral("1_3_7"), "1_3_5", partner("denied")),
                                                            folderConnector(QStringLiteral("1_3_8"), "1_3_5", partner("unreachable")),
                                                            folderConnector(QStringLiteral("1_3_9"), "1_3_5", partner("done"))});
    // Pairs each connector account left in the state with its parent. It reads the state when
    // called, so the same helper serves after both deletions.
    const auto keptAccounts = [&engine] {
        std::vector<std::pair<QString, QString>> kept;
        for (const ConnectorAccountStatePtr& a : engine->unlockedState()->connectorAccounts) kept.emplace_back(a->id(), a->parentID());
        return kept;
    };
    const std::vector<std::pair<QString, QString>> atSharedRoot = {{QStringLiteral("3_2/1_3_6"), QStringLiteral("3_2/0_0")},
                                                                   {QStringLiteral("3_2/1_3_7"), QStringLiteral("3_2/0_0")},
                                                                   {QStringLiteral("3_2/1_3_8"), QStringLiteral("3_2/0_0")}};
    // Other parts of the engine write to the same reporter, so the messages are picked by context.
    // The order of reporting is kept, which makes the comparison with the list below exact.
    const auto reportedAnswers = [this] {
        QStringList messages;
        for (const auto& report : m_reporter->reports) {
            if (report.context == QStringLiteral("PersoEventMethods.deleteFolder")) messages << report.message;
        }
        return messages;
    };
    // One message for each account that was kept. The 503 has no status in its body and is
    // reported as "error"; the account that was deleted leaves no message.
    const QStringList reported = {QStringLiteral("ConnectorAccountKeptByPartnerException DeletionStatus.pending"),
                                  QStringLiteral("ConnectorAccountKeptByPartnerException DeletionStatus.denied"),
                                  QStringLiteral("ConnectorAccountKeptByPartnerException DeletionStatus.error")};

    runTask(engine->deleteFolder(QStringLiteral("3_2/1_3_5"), true, true, true));

    EXPECT_EQ(partners.requestCount(), 4u);
    // The moves name "0_0", the root as the shared log knows it, and not "3_2/0_0". Sending them
    // to the personal root would mean copying the accounts out of the shared vault, which the
    // empty personal queue and log below rule out.
    EXPECT_EQ(sharedServerEvents(),
              (std::vector<TessarynEvent>{ConnectorAccountMoveEvent{"1_3_6", "0_0", kItemClock},
                                          ConnectorAccountMoveEvent{"1_3_7", "0_0", kItemClock},
                                          ConnectorAccountMoveEvent{"1_3_8", "0_0", kItemClock},
                                          ConnectorAccountDeletionEvent{"1_3_9"}, FolderDeletionEvent{"1_3_5"}}));
    EXPECT_TRUE(queueOf(*engine).empty()) << "no copy in the vault";
    EXPECT_TRUE(serverEvents().empty());
    EXPECT_EQ(keptAccounts(), atSharedRoot);
    EXPECT_EQ(reportedAnswers(), reported);

    // The shared vault's root itself: the partners asked again, the accounts stay where they are.
    m_reporter->reports.clear();
    // The reports were cleared first because the reporter accumulates them; the same three
    // messages are expected again.
    runTask(engine->deleteFolder(QStringLiteral("3_2/0_0"), true, true, true));
    // The 4 requests of the first deletion plus 3 now: the account whose partner answered DONE no
    // longer exists and is not asked about.
    EXPECT_EQ(partners.requestCount(), 7u);
    const std::vector<TessarynEvent> shared = sharedServerEvents();
    // The 5 events of the first deletion and one more, the deletion of the root. The kept accounts
    // already sit at the root, so no second move is written for them.
    ASSERT_EQ(shared.size(), 6u);
    EXPECT_EQ(shared.back(), TessarynEvent(FolderDeletionEvent{"0_0"}));
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_TRUE(serverEvents().empty());
    EXPECT_EQ(keptAccounts(), atSharedRoot);
    EXPECT_EQ(reportedAnswers(), reported);
}

// Deleting a folder must not reach into a shared vault that is merely placed in it, since its
// other members would lose the content too. The shared vault is moved, and its own log stays
// untouched.
TEST_F(PersoFolderTest, ASharedVaultPlacedInTheFolderMovesToTheTopAndKeepsItsContent) {
    auto engine = itemEngine({folderOf(QStringLiteral("3_10")), SharedVaultMoveToFolder{"3_2", "3_10"}},
                             std::vector<TessarynEvent>{account(QStringLiteral("1_3_0"), "team pw")});
    // Checks the starting point: if the placement event had no effect, the shared vault would
    // already be at the top and the assertions on its parent would prove nothing.
    ASSERT_EQ(folderInState(*engine, QStringLiteral("3_2/0_0"))->parentID(), QStringLiteral("3_10"));
    runTask(engine->deleteFolder(QStringLiteral("3_10"), true, false, true));

    // The move goes out before the folder's deletion, so the shared vault is not left pointing to
    // a parent that is gone. It is written in the personal log, as the placement belongs to this
    // vault and not to the shared one.
    EXPECT_EQ(serverEvents(),
              (std::vector<TessarynEvent>{SharedVaultMoveToFolder{"3_2", "0_0"}, FolderDeletionEvent{"3_10"}}));
    EXPECT_TRUE(sharedServerEvents().empty());
    EXPECT_TRUE(sharedQueueOf(*engine).empty());
    EXPECT_EQ(folderInState(*engine, QStringLiteral("3_2/0_0"))->parentID(), kFolderRoot);
    EXPECT_TRUE(folderStateHolds(engine->unlockedState()->internetAccounts, QStringLiteral("3_2/1_3_0")));
}

TEST_F(PersoFolderTest, AOneElementSharedVaultPlacedInTheFolderMovesToTheTopWithItsItem) {
    // The shared vault holds a single item and is marked as such in its log, so the state shows
    // that item directly in the folder where the shared vault is placed. The folder also holds
    // 3_11, an ordinary account that does have to go.
    auto engine = itemEngine({folderOf(QStringLiteral("3_10")), SharedVaultMoveToFolder{"3_2", "3_10"},
                              account(QStringLiteral("3_11"), "own", "3_10")},
                             std::vector<TessarynEvent>{SharedVaultUniqueElementSet{},
                                                        account(QStringLiteral("1_3_0"), "shared pw")});
    runTask(engine->deleteFolder(QStringLiteral("3_10"), true, false, true));

    // Had the shared item been taken for an account of the folder, a deletion would appear in the
    // shared log. Instead the shared vault as a whole is moved, after the folder's own account is
    // deleted.
    EXPECT_EQ(serverEvents(),
              (std::vector<TessarynEvent>{InternetAccountDeletionEvent{"3_11"}, SharedVaultMoveToFolder{"3_2", "0_0"},
                                          FolderDeletionEvent{"3_10"}}));
    EXPECT_TRUE(sharedServerEvents().empty());
    const auto& accounts = engine->unlockedState()->internetAccounts;
    ASSERT_EQ(accounts.size(), 1u);
    // The item keeps its prefixed id, but its parent is the personal root and not "3_2/0_0",
    // because a one element shared vault has no visible root folder.
    EXPECT_EQ(accounts[0]->id(), QStringLiteral("3_2/1_3_0"));
    EXPECT_EQ(accounts[0]->parentID(), kFolderRoot);
}

TEST_F(PersoFolderTest, DeletingAFolderOfACycleEnds) {
    // 3_10 lies in 3_11 and 3_11 lies in 3_10. A walk that simply followed the children would go
    // round without end; it has to stop on meeting 3_10 a second time.
    auto engine = itemEngine({folderOf(QStringLiteral("3_10"), "3_11"), folderOf(QStringLiteral("3_11"), "3_10"),
                              account(QStringLiteral("3_12"), "a", "3_11")});
    runTask(engine->deleteFolder(QStringLiteral("3_10"), true, false, true));
    // Each folder is deleted once, and the one the walk started from comes last, as in a plain
    // tree.
    EXPECT_EQ(serverEvents(),
              (std::vector<TessarynEvent>{InternetAccountDeletionEvent{"3_12"}, FolderDeletionEvent{"3_11"},
                                          FolderDeletionEvent{"3_10"}}));
}

TEST_F(PersoFolderTest, AFailedLastSyncKeepsTheDeletionsQueuedAndRebuildsWhenAsked) {
    auto engine = itemEngine({folderOf(QStringLiteral("3_10")), account(QStringLiteral("3_11"), "a", "3_10")});
    // The fault strikes before the server applies anything, so the events have not arrived and
    // must remain in the queue for a later attempt.
    fake.serverErrorNext(kSyncUpdateRoute, FaultTiming::beforeEffect);
    EXPECT_FALSE(errorTypeOf(engine->deleteFolder(QStringLiteral("3_10"), true, false, false)).empty());
    // One event for account 3_11 and one for folder 3_10.
    EXPECT_EQ(queueOf(*engine).size(), 2u);
    // The last argument asks for the rebuild of the state. With false the state goes on showing
    // the folder, although its deletion is already queued.
    EXPECT_TRUE(folderInState(*engine, QStringLiteral("3_10"))) << "not rebuilt";

    fake.serverErrorNext(kSyncUpdateRoute, FaultTiming::beforeEffect);
    // Same deletion, this time with a rebuild asked for. The rebuild must take place even though
    // the synchronisation throws.
    EXPECT_FALSE(errorTypeOf(engine->deleteFolder(QStringLiteral("3_10"), true, false, true)).empty());
    // The second call worked from the state that had not been rebuilt, found the folder and its
    // account still there and queued the same two deletions again: 2 + 2 = 4.
    EXPECT_EQ(queueOf(*engine).size(), 4u);
    EXPECT_TRUE(engine->unlockedState()->folders.empty()) << "rebuilt";
}

// ---- sharing a folder --------------------------------------------------------------------------

TEST_F(PersoFolderTest, SharingATopFolderCopiesItsTreeIntoANewSharedVaultAtTheTopThenDeletesIt) {
    // Two levels, so that the copy has to carry over both a direct item, 3_11, and a subfolder
    // with an item of its own, 3_13 in 3_12.
    auto engine = itemEngine({folderOf(QStringLiteral("3_10"), kFolderRoot, QStringLiteral("Home")),
                              account(QStringLiteral("3_11"), "wifi pw", "3_10"),
                              folderOf(QStringLiteral("3_12"), "3_10", QStringLiteral("Alarm")),
                              folderCode(QStringLiteral("3_13"), "3_12")});
    runTask(engine->makeFolderShared(QStringLiteral("3_10"), QStringLiteral("Home"), QStringLiteral("Me"),
                                     kFolderRoot));

    // The personal log: the creation, the placement, then the deletions.
    const std::vector<TessarynEvent> sent = serverEvents();
    // The creation of the shared vault, its placement and four deletions. The deletions come last:
    // the originals go once their copies exist in the new shared vault.
    ASSERT_EQ(sent.size(), 6u);
    const auto* created = sent[0].getIf<SharedVaultCreationEvent>();
    ASSERT_TRUE(created);
    // The engine picks this id during the call, so it is read from the creation event and used to
    // build the expected events and the prefixed ids below.
    const QString id = created->elId;
    EXPECT_EQ(std::vector<TessarynEvent>(sent.begin() + 1, sent.end()),
              (std::vector<TessarynEvent>{SharedVaultMoveToFolder{id, "0_0"}, InternetAccountDeletionEvent{"3_11"},
                                          SecureCodeDeletionEvent{"3_13"}, FolderDeletionEvent{"3_12"},
                                          FolderDeletionEvent{"3_10"}}));

    // The shared vault holds the copies under new ids, depth first.
    const auto state = engine->unlockedState();
    const FolderStatePtr root = folderInState(*engine, id + "/0_0");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), QStringLiteral("Home"));
    EXPECT_EQ(root->parentID(), kFolderRoot);
    ASSERT_EQ(state->internetAccounts.size(), 1u);
    // The copy's parent is the new shared root and no longer 3_10. A parent copied unchanged would
    // leave the account without a folder in the shared vault.
    EXPECT_EQ(state->internetAccounts[0]->parentID(), id + "/0_0");
    EXPECT_EQ(state->internetAccounts[0]->password(), QStringLiteral("wifi pw"));
    const std::vector<FolderStatePtr> subs = state->listFoldersWithParentID(id + "/0_0");
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]->name(), QStringLiteral("Alarm"));
    // The code is looked up under the id its folder has now, which shows that the link between the
    // two copies was carried over along with them.
    ASSERT_EQ(state->listCodesWithParentID(subs[0]->id()).size(), 1u);
    EXPECT_FALSE(folderInState(*engine, QStringLiteral("3_10")));
    // Nothing waits in the shared vault's queue, so the copies reached the server within this
    // call.
    EXPECT_TRUE((*engine->sharedVaults.find(id))->content().eventQueue.empty());
}

TEST_F(PersoFolderTest, SharingIsRefusedForASharedFolderAndAFolderHoldingASharedVault) {
    auto engine = itemEngine({folderOf(QStringLiteral("3_10")), SharedVaultMoveToFolder{"3_2", "3_10"}},
                             std::vector<TessarynEvent>{folderOf(QStringLiteral("1_3_0"))});
    // Counted on the server's side, to show that a refusal comes before the request that would
    // create a shared vault there.
    const std::size_t sharedBefore = sharing.sharedVaults.size();
    // This refusal is a plain exception and not one of the typed ones. The typed clause stands
    // first, so that a typed exception fails the test instead of being matched by the general
    // clause.
    try {
        runTask(engine->makeFolderShared(QStringLiteral("3_2/1_3_0"), "F", "Me", QStringLiteral("3_2/0_0")));
        ADD_FAILURE() << "no error";
    } catch (const TessarynException&) {
        ADD_FAILURE() << "a plain error is expected";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot share a folder that is already in a shared vault");
    }
    // 3_10 is a personal folder, but the shared vault 3_2 is placed in it, and a shared vault
    // cannot be put inside another.
    EXPECT_THROW(runTask(engine->makeFolderShared(QStringLiteral("3_10"), "F", "Me", kFolderRoot)),
                 CannotShareAFolderAlreadyContainingASharedFolder);
    EXPECT_EQ(sharing.sharedVaults.size(), sharedBefore);
    EXPECT_TRUE(queueOf(*engine).empty());
    // Still just 3_2, the one the engine was set up with.
    EXPECT_EQ(engine->sharedVaults.size(), 1u);
}

TEST_F(PersoFolderTest, SharingWithTheServerDownQueuesNothingAndLeavesTheFolder) {
    auto engine = itemEngine({folderOf(QStringLiteral("3_10")), account(QStringLiteral("3_11"), "a", "3_10")});
    // The creation on the server is the first step that can fail. Nothing may be queued or deleted
    // before it succeeds, so a failure here leaves the folder as it was.
    fake.serverErrorNext(QStringLiteral("create-shared-vault"), FaultTiming::beforeEffect);
    EXPECT_FALSE(errorTypeOf(engine->makeFolderShared(QStringLiteral("3_10"), "F", "Me", kFolderRoot)).empty());
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_TRUE(engine->sharedVaults.empty());
    EXPECT_TRUE(folderInState(*engine, QStringLiteral("3_10")));
    EXPECT_TRUE(folderStateHolds(engine->unlockedState()->internetAccounts, QStringLiteral("3_11")));
}

// The new shared vault's first upload (its own first events and the copies)
// goes through, then `fault` (given that shared vault's server id) meets what
// follows.
void failAfterTheCopiesUpload(testsupport::FakePersonalServer& fake, std::function<void(const QString&)> fault) {
    // Shared with the hook, which the fake server keeps after this function has returned; a plain
    // local variable would be gone by then.
    auto armed = std::make_shared<bool>(false);
    fake.whenApplied(QStringLiteral("update-shared-vault-events"), [armed, fault](const Json& body) {
        // The fault strikes once. The flag is set before the call, so an upload applied later, or
        // during the fault itself, passes through untouched.
        if (*armed) return;
        *armed = true;
        // The server id does not exist until the sharing is under way, so a test cannot know it
        // beforehand. It is taken from the body of the upload.
        fault(QString::fromStdString(body.at("sharedVaultId").get<std::string>()));
    });
}

TEST_F(PersoFolderTest, AFailedUploadOfTheCopiesLeavesThemQueuedAndWrittenAndDeletesTheOriginals) {
    auto engine = itemEngine({folderOf(QStringLiteral("3_10")), account(QStringLiteral("3_11"), "a", "3_10")});
    // The new shared vault's first upload carries its own first events (its
    // name, its first member) and the copy: it fails.
    fake.serverErrorNext(QStringLiteral("update-shared-vault-events"), FaultTiming::beforeEffect);
    // No exception although the upload fails: the shared vault exists on the server and the copies
    // are kept on the device, so the failure can be made good by a later synchronisation.
    runTask(engine->makeFolderShared(QStringLiteral("3_10"), "F", "Me", kFolderRoot));

    ASSERT_EQ(engine->sharedVaults.size(), 1u);
    const PersoSharedVaultOrchestratorPtr vault = engine->sharedVaults.begin()->second;
    // Name, first member, then the copy of 3_11, which is therefore at index 2.
    ASSERT_EQ(vault->content().eventQueue.size(), 3u) << "the copy stays queued";
    EXPECT_TRUE(vault->content().eventQueue[2].getIf<InternetAccountCreationEvent>());
    // A second orchestrator with the same ids and keys, filled from the file alone. Comparing its
    // queue with the one in memory shows that the copy would outlive a restart, which is what
    // makes deleting the originals acceptable.
    auto reader = std::make_shared<PersoSharedVaultOrchestrator>(vault->vaultIndex, vault->elId, vault->serverId,
                                                                 vault->secretKey, vault->syncID, vault->syncAuthCode,
                                                                 vault->currentDeviceIndex);
    runTask(reader->initFromFile());
    EXPECT_EQ(reader->content().eventQueue, vault->content().eventQueue) << "and written";

    const std::vector<TessarynEvent> sent = serverEvents();
    // Creation, placement and the two deletions: the personal log is the same as after a
    // successful upload.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(std::vector<TessarynEvent>(sent.begin() + 1, sent.end()),
              (std::vector<TessarynEvent>{SharedVaultMoveToFolder{vault->elId, "0_0"},
                                          InternetAccountDeletionEvent{"3_11"}, FolderDeletionEvent{"3_10"}}));
    EXPECT_FALSE(folderInState(*engine, QStringLiteral("3_10")));
    // Exactly one account: the copy in the shared vault. Two would mean that the original was
    // still there.
    ASSERT_EQ(engine->unlockedState()->internetAccounts.size(), 1u);
    EXPECT_EQ(engine->unlockedState()->internetAccounts[0]->parentID(), vault->elId + "/0_0");
}

TEST_F(PersoFolderTest, ASharedVaultDroppedByTheUploadOfTheCopiesKeepsTheOriginals) {
    auto engine = itemEngine({folderOf(QStringLiteral("3_10")), account(QStringLiteral("3_11"), "a", "3_10")});
    // The drop is recorded in the owning vault, found in the vault list.
    struct Registered {
        // Runs on every way out of the test, an early return from a failed assertion included.
        // Without it the global list would keep this engine for the tests that follow.
        ~Registered() { vaultListOrchestrator().persoVaultOrchestrators.erase(1); }
    } registered;
    vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
    // The copies are accepted first and the membership is withdrawn straight after, so it is the
    // next request about this shared vault that finds the access gone.
    failAfterTheCopiesUpload(fake,
                             [this](const QString& sharedServer) { sharing.removeMember(sharedServer, vaultId); });
    EXPECT_EQ(errorTypeOf(engine->makeFolderShared(QStringLiteral("3_10"), "F", "Me", kFolderRoot)),
              typeid(SharedVaultAccessRevokedException).name());
    fake.whenApplied(QStringLiteral("update-shared-vault-events"), nullptr);

    // Stops the test on an empty queue, since back() on an empty vector is undefined.
    ASSERT_FALSE(queueOf(*engine).empty());
    EXPECT_TRUE(queueOf(*engine).back().getIf<SharedVaultDropEvent>()) << "the shared vault dropped";
    // The copies went away with the dropped shared vault. A deletion queued for 3_11 or 3_10 would
    // destroy the last copy the user has.
    for (const TessarynEvent& event : queueOf(*engine)) {
        EXPECT_FALSE(event.getIf<InternetAccountDeletionEvent>() || event.getIf<FolderDeletionEvent>());
    }
    EXPECT_TRUE(folderInState(*engine, QStringLiteral("3_10")));
    EXPECT_TRUE(folderStateHolds(engine->unlockedState()->internetAccounts, QStringLiteral("3_11")));
}

}  // namespace
