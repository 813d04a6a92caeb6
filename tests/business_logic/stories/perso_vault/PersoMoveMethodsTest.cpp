// Moves of the personal engine against the fake personal server: one move
// event inside a log, copies then deletions across logs (with and without
// synchronisation), folder trees, shared vaults placed in the tree, and the
// refusals and failures that keep the source, and the moves across logs
// whose copy's upload fails: finished with the next synchronisations, or the
// source kept, each element left once.

#include "business_logic/stories/perso_vault/PersoItemTestFixture.h"

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoSharedVaultPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"

#include "support/FailingWrites.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

using namespace itemtest;
using testsupport::FakeReply;
using testsupport::FaultTiming;
using testsupport::runTask;

namespace {

// Runs moves, sharings and unsharings of an unlocked engine against a fake server, then compares
// the events each server log holds, the queues still waiting in the engine and the state it shows.
// Inside one log a move is a single event that keeps the id. Across two logs the element is
// created again under a new id in the target, and deleted from the source only once that copy is
// uploaded. The fault tests arm one failure before the move, check the exception, run two full
// synchronisations and count the element by name, since its id may have changed.
const QString kMoveRoot = QStringLiteral("0_0");
// Root of the shared vault as the personal vault names it. Calls to the engine and ids in the
// state carry the vault's id and a slash in front; inside the shared log the same root is the bare
// "0_0", which is what expected shared events use.
const QString kMoveSharedRoot = QStringLiteral("3_2/0_0");

// The name is built from the id ("3_10" gives "Folder 3_10"), so a copy can still be recognised
// after it has received another id.
TessarynEvent moveFolderOf(const QString& id, const QString& parent = QStringLiteral("0_0")) {
    return FolderCreationEvent{id, QStringLiteral("Folder ") + id, parent};
}

// Without an expiry or any other varying data, so an expected copy can be written out in full and
// compared as a whole event.
TessarynEvent moveCode(const QString& id, const QString& parent) {
    return SecureCodeCreationEvent{id, QStringLiteral("Code ") + id, QStringLiteral("1234"), parent, std::nullopt};
}

// Returns the first element with that id, or null when there is none, so the result also serves as
// a presence check. A duplicate goes unnoticed here; tests that care about one compare the list's
// size or count by name.
template <class List>
auto moveFind(const List& list, const QString& id) -> typename List::value_type {
    for (const auto& e : list) {
        if (e->id() == id) return e;
    }
    return nullptr;
}

// Adds to the item fixture the order in which the two logs were uploaded, and the removal of the
// engine that some tests register in the vault list.
class PersoMoveTest : public PersoItemTest {
protected:
    void TearDown() override {
        // The list is shared by the tests, so an engine left in it would be met by the next one.
        // Tests that registered nothing pass here too: erasing an absent key does nothing.
        vaultListOrchestrator().persoVaultOrchestrators.erase(1);
        PersoItemTest::TearDown();
    }
    // The update routes called so far, personal ("P") and shared ("S"), in order.
    QString updateOrder() {
        // One letter stands for one upload request, however many events it carries: a folder of
        // four elements moved into a shared vault gives "SP", not one letter per event.
        QString order;
        for (const auto& request : fake.http().requests()) {
            if (request.path.endsWith(kSyncUpdateRoute)) order += u'P';
            if (request.path.endsWith(QStringLiteral("update-shared-vault-events"))) order += u'S';
        }
        return order;
    }
};

// ---- items -------------------------------------------------------------------------------

TEST_F(PersoMoveTest, InsideOneLogAMoveKeepsTheId) {
    // The second argument holds the events of the shared vault 3_2. An empty list still opens that
    // vault, as other tests do; leaving the argument out gives an engine without one.
    auto engine = itemEngine({moveFolderOf(QStringLiteral("3_10")), account(QStringLiteral("3_11"), "pw")},
                             std::vector<TessarynEvent>{moveFolderOf(QStringLiteral("1_3_0")),
                                                        moveCode(QStringLiteral("1_3_1"), "0_0")});
    runTask(engine->moveInternetAccount(QStringLiteral("3_11"), QStringLiteral("3_10"), true));
    runTask(engine->moveSecureCode(QStringLiteral("3_2/1_3_1"), QStringLiteral("3_2/1_3_0"), true));

    // Comparing the whole log also proves that no creation or deletion went along with the move
    // event.
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{InternetAccountMoveEvent{"3_11", "3_10", kItemClock}}));
    // The engine was called with "3_2/1_3_1" and "3_2/1_3_0", but the shared log stores the bare
    // ids; the state read below puts the prefix back.
    EXPECT_EQ(sharedServerEvents(), (std::vector<TessarynEvent>{SecureCodeMoveEvent{"1_3_1", "1_3_0", kItemClock}}));
    const auto state = engine->unlockedState();
    EXPECT_EQ(moveFind(state->internetAccounts, QStringLiteral("3_11"))->parentID(), QStringLiteral("3_10"));
    EXPECT_EQ(moveFind(state->secureCodes, QStringLiteral("3_2/1_3_1"))->parentID(), QStringLiteral("3_2/1_3_0"));
}

TEST_F(PersoMoveTest, IntoASharedVaultWithSyncTheCopyIsSentBeforeTheSourceIsDeleted) {
    auto engine = itemEngine({account(QStringLiteral("3_11"), "old pw")}, std::vector<TessarynEvent>{});
    // The creation in the log says "old pw" and only this later edit says "current pw", so the
    // copy checked below must come from the current state and not from the original creation
    // event.
    runTask(engine->editInternetAccountPassword(QStringLiteral("3_11"), QStringLiteral("current pw"), true));
    // The edit has already uploaded to the personal log. Its letters are cut off below, so that
    // only the order of the move's own requests is compared.
    const QString before = updateOrder();
    runTask(engine->moveInternetAccount(QStringLiteral("3_11"), kMoveSharedRoot, true));

    const std::vector<TessarynEvent> copied = sharedServerEvents();
    ASSERT_EQ(copied.size(), 1u);
    const auto* created = copied[0].getIf<InternetAccountCreationEvent>();
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->elId.startsWith(QStringLiteral("1_3_")));
    // The parent is written as the shared log knows it, "0_0", and not as the "3_2/0_0" given to
    // the call.
    EXPECT_EQ(created->parentID, kMoveRoot);
    EXPECT_EQ(created->pwd, QStringLiteral("current pw"));
    EXPECT_EQ(created->date, kItemClock);
    // Only the last event is compared, since the personal log also holds the password edit made
    // before the move.
    EXPECT_EQ(serverEvents().back(), TessarynEvent(InternetAccountDeletionEvent{"3_11"}));
    // The copy goes up before the deletion. An interruption between the two requests then leaves
    // the element twice for a while, where the opposite order could lose it.
    EXPECT_EQ(updateOrder().mid(before.size()), QStringLiteral("SP"));

    // Rebuilds the id the state uses from the bare one in the shared log.
    const QString newId = QStringLiteral("3_2/") + created->elId;
    const auto state = engine->unlockedState();
    EXPECT_FALSE(moveFind(state->internetAccounts, QStringLiteral("3_11")));
    ASSERT_TRUE(moveFind(state->internetAccounts, newId));
    // The history starts again with the copy.
    const std::vector<PasswordHistoryEntry> history = engine->getPasswordEditionHistory(newId);
    // The source had known two passwords, "old pw" and "current pw", but a single creation event
    // carries over only the second.
    ASSERT_EQ(history.size(), 1u);
}

// A copy the machine refuses to write (a full disk, a read-only file system)
// keeps the element where it was, and the move's failure gives the system's
// reason.
TEST_F(PersoMoveTest, ACopyTheMachineRefusesToWriteTellsTheSystemsReason) {
    // One engine serves both errors, so the second round also shows that the first failure left
    // the account in place and still movable.
    auto engine = itemEngine({account(QStringLiteral("3_11"), "pw")}, std::vector<TessarynEvent>{});
    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        testsupport::FailingWrites disk;
        // Only the shared vault's own file is named, because that is where the queued copy has to
        // be written before anything is sent.
        disk.fail(QStringLiteral("v6-") + PersoSharedVaultPersistor::fileName(1, kItemShared), error);
        try {
            runTask(engine->moveInternetAccount(QStringLiteral("3_11"), kMoveSharedRoot, true));
            // Without this line a move that succeeded would leave the try block silently. An
            // exception of another type is not caught below and fails the test by itself.
            ADD_FAILURE() << "the move went through";
        } catch (const MoveNotSavedElementKeptException& notSaved) {
            // The expected text comes from the same system call as the reason, so the check does
            // not depend on the wording or language of the machine.
            EXPECT_EQ(notSaved.reason(), std::optional<QString>(QString::fromLocal8Bit(std::strerror(error))));
        }
        // A copy left in this queue would be uploaded by a later synchronisation, and the account
        // would then exist in both logs.
        EXPECT_TRUE(sharedQueueOf(*engine).empty()) << "the copy taken back";
        EXPECT_TRUE(moveFind(engine->unlockedState()->internetAccounts, QStringLiteral("3_11")));
    }
}

TEST_F(PersoMoveTest, AcrossLogsWithoutSyncOnlyTheCopyIsQueued) {
    auto engine = itemEngine({account(QStringLiteral("3_11"), "pw")},
                             std::vector<TessarynEvent>{moveCode(QStringLiteral("1_3_1"), "0_0")});
    // The last argument turns synchronisation off. The two calls go in opposite directions, so
    // each queue can be checked both for the copy it must receive and for the deletion it must
    // not.
    runTask(engine->moveInternetAccount(QStringLiteral("3_11"), kMoveSharedRoot, false));
    runTask(engine->moveSecureCode(QStringLiteral("3_2/1_3_1"), kMoveRoot, false));

    // A size of one means that the code moved out of this vault has no deletion queued here: a
    // deletion must not go ahead of a copy that has not been uploaded.
    ASSERT_EQ(sharedQueueOf(*engine).size(), 1u);
    EXPECT_TRUE(sharedQueueOf(*engine)[0].getIf<InternetAccountCreationEvent>());
    // The fixture's last element index is 40, so the copy takes 3_41. Its name still says 1_3_1,
    // because the name is copied as data. No deletion of account 3_11 stands beside it.
    EXPECT_EQ(queueOf(*engine),
              (std::vector<TessarynEvent>{SecureCodeCreationEvent{"3_41", "Code 1_3_1", "1234", "0_0", std::nullopt}}));
    EXPECT_EQ(fake.countOf(kSyncUpdateRoute) + fake.countOf(QStringLiteral("update-shared-vault-events")), 0u);
    const auto state = engine->unlockedState();
    EXPECT_TRUE(moveFind(state->internetAccounts, QStringLiteral("3_11"))) << "the source stays";
    EXPECT_TRUE(moveFind(state->secureCodes, QStringLiteral("3_2/1_3_1")));
    // The source 3_11 and its copy in the shared vault are both shown as long as the move is not
    // finished.
    EXPECT_EQ(state->internetAccounts.size(), 2u);
}

TEST_F(PersoMoveTest, AConnectorAccountMovedOutOfASharedVaultNeverCallsItsPartner) {
    // A real local server stands in for the partner. The connector's address points at it, so that
    // any request made during the move would be counted.
    testsupport::FakeHttpServer partnerServer;
    auto engine = itemEngine({}, std::vector<TessarynEvent>{ConnectorAccountCreationEvent{
                                     "1_3_0", "Shop", partnerServer.origin() + "/partner", "user-7", "partner pw",
                                     std::nullopt, "0_0", kEngineTestDate, {}}});
    runTask(engine->moveConnectorAccount(QStringLiteral("3_2/1_3_0"), kMoveRoot, true));

    // Moving changes only where the account is stored. The copy and the deletion are plain log
    // events, and the partner must hear of neither.
    EXPECT_EQ(partnerServer.requestCount(), 0u);
    ASSERT_EQ(serverEvents().size(), 1u);
    EXPECT_EQ(serverEvents()[0].getIf<ConnectorAccountCreationEvent>()->elId, QStringLiteral("3_41"));
    EXPECT_EQ(sharedServerEvents(), (std::vector<TessarynEvent>{ConnectorAccountDeletionEvent{"1_3_0"}}));
    // Here the personal log is the target, so it is uploaded first: the rule is target before
    // source, not shared before personal.
    EXPECT_EQ(updateOrder(), QStringLiteral("PS"));
}

TEST_F(PersoMoveTest, UnknownSourcesAndTargetsAreRefusedBeforeAnythingIsQueued) {
    auto engine = itemEngine({account(QStringLiteral("3_11"), "pw"), moveFolderOf(QStringLiteral("3_10"))},
                             std::vector<TessarynEvent>{});
    // Each case has one wrong id and is otherwise valid. The second gives the existing account
    // 3_11 to the move of secure codes, so an id known under another kind must be refused as well.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>(PersoVaultEngine&)>>> cases{
        {"unknown account", [](PersoVaultEngine& e) { return e.moveInternetAccount("3_99", "0_0", true); }},
        {"a code id for an account", [](PersoVaultEngine& e) { return e.moveSecureCode("3_11", "0_0", true); }},
        {"unknown folder", [](PersoVaultEngine& e) { return e.moveInternetAccount("3_11", "3_98", true); }},
        {"unknown shared vault", [](PersoVaultEngine& e) { return e.moveInternetAccount("3_11", "9_9/0_0", true); }},
        {"unknown moved folder", [](PersoVaultEngine& e) { return e.moveFolder("3_98", "0_0", true, true); }},
        {"unknown shared vault placed", [](PersoVaultEngine& e) { return e.moveSharedVaultIntoFolder("9_9/0_0", "0_0"); }},
    };
    for (const auto& [name, call] : cases) {
        // Any exception counts as a refusal here; only the absence of one, an empty type name,
        // fails the case.
        EXPECT_FALSE(errorTypeOf(call(*engine)).empty()) << name;
    }
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_TRUE(sharedQueueOf(*engine).empty());
    // The counter still stands at its starting value, so no id was taken for a copy: the checks
    // come before the first allocation, and the next element would still be 3_41.
    EXPECT_EQ(engine->rawContent->metadata.lastElementIndex, 40);
}

TEST_F(PersoMoveTest, EveryFolderMoveAndSharingOperationRefusesALockedVault) {
    using Op = std::function<QCoro::Task<>(PersoVaultEngine&)>;
    const QString id = QStringLiteral("3_1");
    const QString shared = QStringLiteral("3_2/1_3_1");
    // Every entry is brought to the one signature Op. createFolder gives back a value, so it is
    // awaited in a small coroutine that drops the result; the others return their task directly. A
    // new operation that needs an unlocked vault belongs in this table.
    const std::vector<std::pair<const char*, Op>> operations = {
        {"createFolder", [](PersoVaultEngine& e) -> QCoro::Task<> { (void)co_await e.createFolder("n", "0_0"); }},
        {"editFolderName", [id](PersoVaultEngine& e) { return e.editFolderName(id, "n"); }},
        {"deleteFolder", [id](PersoVaultEngine& e) { return e.deleteFolder(id, true, true, true); }},
        {"makeFolderShared", [id](PersoVaultEngine& e) { return e.makeFolderShared(id, "n", "me", "0_0"); }},
        {"moveInternetAccount", [id](PersoVaultEngine& e) { return e.moveInternetAccount(id, "0_0", true); }},
        {"moveSecureCode", [id](PersoVaultEngine& e) { return e.moveSecureCode(id, "0_0", true); }},
        {"moveConnectorAccount", [id](PersoVaultEngine& e) { return e.moveConnectorAccount(id, "0_0", true); }},
        {"moveFolder", [id](PersoVaultEngine& e) { return e.moveFolder(id, "0_0", true, true); }},
        {"moveSharedVaultIntoFolder", [shared](PersoVaultEngine& e) { return e.moveSharedVaultIntoFolder(shared, "0_0"); }},
        {"setupSharedVaultWithUniqueInternetAccount",
         [id](PersoVaultEngine& e) { return e.setupSharedVaultWithUniqueInternetAccount(id, "0_0", "me"); }},
        {"setupSharedVaultWithUniqueSecureCode",
         [id](PersoVaultEngine& e) { return e.setupSharedVaultWithUniqueSecureCode(id, "0_0", "me"); }},
        {"setupSharedVaultWithUniqueConnectorAccount",
         [id](PersoVaultEngine& e) { return e.setupSharedVaultWithUniqueConnectorAccount(id, "0_0", "me"); }},
        {"unshareFolder", [](PersoVaultEngine& e) { return e.unshareFolder("3_2/0_0", "0_0"); }},
        {"unshareSharedInternetAccount",
         [shared](PersoVaultEngine& e) { return e.unshareSharedInternetAccount(shared, "0_0"); }},
        {"unshareSharedSecureCode", [shared](PersoVaultEngine& e) { return e.unshareSharedSecureCode(shared, "0_0"); }},
        {"unshareSharedConnectorAccount",
         [shared](PersoVaultEngine& e) { return e.unshareSharedConnectorAccount(shared, "0_0"); }},
    };
    // Created but never unlocked. The ids above name nothing in it, so the lock has to be checked
    // before the elements are looked up, or another exception would come out.
    auto engine = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        EXPECT_THROW(runTask(operation(*engine)), VaultLockedException);
    }
    // Some of these operations create a shared vault on the server, so a lock checked too late
    // would show up here or in the list below.
    EXPECT_EQ(fake.http().requestCount(), 0u);
    EXPECT_TRUE(sharing.sharedVaults.empty());
}

// ---- a move across logs whose copy's upload fails ----------------------------------------

// What happens to the upload of the copy (or before it).
enum class CopyFault { serverErrorBefore, serverErrorAfter, answerLost, sharedVaultRevoked, fileNotWritten };
// Chooses both the events that build the source and the engine method that moves it. The folder is
// the one kind that brings a second element along.
enum class MovedKind { account, code, connectorAccount, folder };

// One row of the table below: what is moved, in which direction, and what goes wrong.
struct CopyFaultCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and made of
    // characters GoogleTest accepts there, without spaces or hyphens.
    const char* name;
    MovedKind kind;
    bool intoSharedVault;  // otherwise out of it, into the vault's own root
    // The revoked vault and the unwritten file both strike the shared vault as target, so the
    // table pairs them only with intoSharedVault set.
    CopyFault fault;
};

// Names of the elements the state shows, with whether each lies in a shared vault.
std::vector<std::pair<QString, bool>> moveShownNames(const PersoVaultStateUnlocked& state) {
    // A list and not a set, so that an element shown twice stays visible as two entries.
    std::vector<std::pair<QString, bool>> names;
    const auto add = [&names](const auto& list) {
        for (const auto& e : list) names.emplace_back(e->name(), elementid::isShared(e->id()));
    };
    add(state.internetAccounts);
    add(state.secureCodes);
    add(state.connectorAccounts);
    for (const FolderStatePtr& folder : state.folders) {
        // The root folder of a shared vault belongs to the vault itself and is not a moved
        // element, so it is left out.
        if (!folder->isSharedVault()) names.emplace_back(folder->name(), elementid::isShared(folder->id()));
    }
    return names;
}

// The names the creations among events give.
QStringList moveCreatedNames(const std::vector<TessarynEvent>& events) {
    // Deletions are not subtracted. A copy that was uploaded twice and then cleaned up would still
    // count as two, which is how a careless retry is noticed.
    QStringList names;
    for (const TessarynEvent& event : events) {
        if (const auto* a = event.getIf<InternetAccountCreationEvent>()) names << a->name;
        if (const auto* c = event.getIf<SecureCodeCreationEvent>()) names << c->name;
        if (const auto* k = event.getIf<ConnectorAccountCreationEvent>()) names << k->name;
        if (const auto* f = event.getIf<FolderCreationEvent>()) names << f->name;
    }
    return names;
}

class PersoCopyFaultTest : public PersoMoveTest, public ::testing::WithParamInterface<CopyFaultCase> {
protected:
    void TearDown() override {
        // Also cleans up when an assertion ends the test early. The check for an empty path is
        // essential: QDir takes an empty path as the working directory, which would then be
        // deleted with everything in it.
        if (!blockedPath.isEmpty()) QDir(blockedPath).removeRecursively();
        PersoMoveTest::TearDown();
    }
    // Set only by the fileNotWritten fault; empty in the other cases.
    QString blockedPath;
};

TEST_P(PersoCopyFaultTest, TheElementEndsOnceWhereTheMessageSays) {
    const CopyFaultCase& c = GetParam();
    // The element (ids of the log it starts in), and its name(s).
    const QString id = c.intoSharedVault ? QStringLiteral("3_11") : QStringLiteral("1_3_1");
    // Used by the folder kind only, for the account inside the folder.
    const QString inner = c.intoSharedVault ? QStringLiteral("3_12") : QStringLiteral("1_3_2");
    std::vector<TessarynEvent> element;
    QStringList names;
    // The names must match what the builders derive from the ids, because the final checks find
    // the elements by name alone. For an account going into the shared vault that is "Account
    // 3_11".
    switch (c.kind) {
        case MovedKind::account: element = {account(id, "pw")}; names = {"Account " + id}; break;
        case MovedKind::code: element = {moveCode(id, "0_0")}; names = {"Code " + id}; break;
        case MovedKind::connectorAccount:
            element = {ConnectorAccountCreationEvent{id, "Shop " + id, "https://shop.example", "user-7", "partner pw",
                                                     std::nullopt, "0_0", kEngineTestDate, {}}};
            names = {"Shop " + id};
            break;
        // Two names are expected here, so a folder that moved without its content, or the reverse,
        // fails the checks at the end.
        case MovedKind::folder:
            element = {moveFolderOf(id), account(inner, "pw", id)};
            names = {"Folder " + id, "Account " + inner};
            break;
    }
    // The element is put in the log it leaves. The shared vault is opened in both directions,
    // empty when it is the target.
    auto engine = c.intoSharedVault ? itemEngine(element, std::vector<TessarynEvent>{})
                                    : itemEngine({}, element);
    // A revoked shared vault is dropped through its owning vault, which is looked up in this list.
    // TearDown takes the entry out again.
    vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
    const QString source = c.intoSharedVault ? id : kItemShared + "/" + id;
    const QString target = c.intoSharedVault ? kMoveSharedRoot : kMoveRoot;
    // The route that uploads the target's log. The copy is sent before the deletion, so a fault
    // armed on this route hits the copy.
    const QString route = c.intoSharedVault ? QStringLiteral("update-shared-vault-events") : kSyncUpdateRoute;

    // The outcome of the three upload faults: the copy stays queued and the source is not deleted
    // yet. The two other faults replace this value below.
    const char* expected = typeid(MoveFinishedAtNextSynchronisationException).name();
    // With serverErrorBefore the copy is not stored. With serverErrorAfter and answerLost it is
    // stored but the engine is not told, so it must report all three alike and find out at the
    // next synchronisation.
    switch (c.fault) {
        case CopyFault::serverErrorBefore: fake.serverErrorNext(route, FaultTiming::beforeEffect); break;
        case CopyFault::serverErrorAfter: fake.serverErrorNext(route, FaultTiming::afterEffect); break;
        case CopyFault::answerLost: fake.dropConnectionAfterEffectNext(route); break;
        case CopyFault::sharedVaultRevoked:
            // Done before the move starts, so the copy is refused for good and repeating the
            // upload could not help: the element has to stay in the personal log.
            sharing.removeMember(sharedServerId, vaultId);
            expected = typeid(MoveRefusedElementKeptException).name();
            break;
        case CopyFault::fileNotWritten:
            // A directory where the shared vault's file goes: its writes fail.
            blockedPath = TessarynFiles::getFile(PersoSharedVaultPersistor::fileName(1, kItemShared));
            // mkpath fails if a regular file already has this name. The test must stop then, since
            // the fault would not take place.
            ASSERT_TRUE(QDir().mkpath(blockedPath));
            expected = typeid(MoveNotSavedElementKeptException).name();
            break;
    }
    // A plain lambda that hands back the engine's task. The folder case leaves the switch and
    // reaches the last return, so every path gives a task.
    const auto moving = [&]() -> QCoro::Task<> {
        switch (c.kind) {
            case MovedKind::account: return engine->moveInternetAccount(source, target, true);
            case MovedKind::code: return engine->moveSecureCode(source, target, true);
            case MovedKind::connectorAccount: return engine->moveConnectorAccount(source, target, true);
            case MovedKind::folder: break;
        }
        return engine->moveFolder(source, target, true, true);
    };
    EXPECT_EQ(errorTypeOf(moving()), expected);
    // Tells whether the element must end in the target. The upload faults only delay the move; the
    // two others cancel it.
    const bool moved = c.fault != CopyFault::sharedVaultRevoked && c.fault != CopyFault::fileNotWritten;
    if (c.fault == CopyFault::fileNotWritten) {
        EXPECT_TRUE(sharedQueueOf(*engine).empty()) << "the copy taken back";
        // The obstacle has to go before the synchronisations below, or the shared vault could
        // still not write its file.
        QDir(blockedPath).removeRecursively();
    }

    // The next synchronisations.
    for (int round = 0; round < 2; ++round) runTask(engine->launchFullSynchro());
    // Nothing may be left after the two rounds, neither a copy nor a deletion: a leftover event
    // would change the result at some later synchronisation.
    EXPECT_TRUE(queueOf(*engine).empty());
    for (const auto& [sharedId, vault] : engine->sharedVaults) EXPECT_TRUE(vault->content().eventQueue.empty());

    const std::vector<std::pair<QString, bool>> shown = moveShownNames(*engine->unlockedState());
    // Moved into the shared vault gives true, and kept there after a cancelled move out would too;
    // moved out, or kept personal after a cancelled move in, gives false.
    const bool landsShared = moved == c.intoSharedVault;
    // Read from the server and not from the engine, because a copy stored twice could be hidden in
    // the state.
    const QStringList targetLog = moveCreatedNames(c.intoSharedVault ? sharedServerEvents() : serverEvents());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Counts the name wherever it lies, so a source left beside its copy fails. The next check
        // alone would miss that, as it looks at the expected place only.
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [&](const auto& e) { return e.first == name; }), 1);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), std::pair{name, landsShared}), 1)
            << (moved ? "in the target" : "where it was");
        // When the first upload was stored without a good answer, the retry must recognise it: one
        // creation is expected, not two. A cancelled move must leave none.
        EXPECT_EQ(targetLog.count(name), moved ? 1 : 0) << "copies the target's server holds";
    }
}

// A selection and not every combination. Each kind is tried in both directions, and both
// cancelling faults are tried on more than one kind.
const CopyFaultCase kCopyFaultCases[] = {
    {"AccountIntoShared500Before", MovedKind::account, true, CopyFault::serverErrorBefore},
    {"AccountIntoShared500After", MovedKind::account, true, CopyFault::serverErrorAfter},
    {"AccountIntoSharedAnswerLost", MovedKind::account, true, CopyFault::answerLost},
    {"AccountIntoSharedRevoked", MovedKind::account, true, CopyFault::sharedVaultRevoked},
    {"AccountIntoSharedNotWritten", MovedKind::account, true, CopyFault::fileNotWritten},
    {"CodeIntoShared500Before", MovedKind::code, true, CopyFault::serverErrorBefore},
    {"CodeIntoSharedAnswerLost", MovedKind::code, true, CopyFault::answerLost},
    {"ConnectorIntoShared500Before", MovedKind::connectorAccount, true, CopyFault::serverErrorBefore},
    {"ConnectorIntoShared500After", MovedKind::connectorAccount, true, CopyFault::serverErrorAfter},
    {"ConnectorIntoSharedAnswerLost", MovedKind::connectorAccount, true, CopyFault::answerLost},
    {"ConnectorIntoSharedRevoked", MovedKind::connectorAccount, true, CopyFault::sharedVaultRevoked},
    {"FolderIntoShared500After", MovedKind::folder, true, CopyFault::serverErrorAfter},
    {"FolderIntoSharedAnswerLost", MovedKind::folder, true, CopyFault::answerLost},
    {"FolderIntoSharedNotWritten", MovedKind::folder, true, CopyFault::fileNotWritten},
    {"AccountOutOfShared500Before", MovedKind::account, false, CopyFault::serverErrorBefore},
    {"AccountOutOfShared500After", MovedKind::account, false, CopyFault::serverErrorAfter},
    {"CodeOutOfSharedAnswerLost", MovedKind::code, false, CopyFault::answerLost},
    {"ConnectorOutOfShared500After", MovedKind::connectorAccount, false, CopyFault::serverErrorAfter},
    {"ConnectorOutOfSharedAnswerLost", MovedKind::connectorAccount, false, CopyFault::answerLost},
    {"FolderOutOfShared500Before", MovedKind::folder, false, CopyFault::serverErrorBefore},
};

INSTANTIATE_TEST_SUITE_P(Moves, PersoCopyFaultTest, ::testing::ValuesIn(kCopyFaultCases),
                         [](const ::testing::TestParamInfo<CopyFaultCase>& info) { return std::string(info.param.name); });

// Sharing one item alone is such a move: its copy kept for the next
// synchronisation does not fail the sharing, and the item ends once, shared.
TEST_F(PersoMoveTest, AnItemSharedAloneWhileItsCopyFailsToUploadIsSharedOnce) {
    // No second argument, so the engine starts without a shared vault and the only one found later
    // is the one made by the sharing.
    auto engine = itemEngine({moveCode(QStringLiteral("3_11"), "0_0")});
    // Registered as in the fault tests above, so that the engine can be found through the vault
    // list while it shares and synchronises.
    vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
    // The new shared vault's first upload, its own first events with the
    // copy, is stored but not answered.
    const QString route = QStringLiteral("update-shared-vault-events");
    fake.serverErrorNext(route, FaultTiming::afterEffect);
    runTask(engine->setupSharedVaultWithUniqueSecureCode(QStringLiteral("3_11"), kMoveRoot, QStringLiteral("Me")));
    // Exactly one upload was tried, so the armed error did strike it and the sharing did not retry
    // on its own.
    ASSERT_EQ(fake.countOf(route), 1u);
    ASSERT_EQ(engine->sharedVaults.size(), 1u);
    // The server has the events, but the engine got an error and cannot know that, so it must keep
    // them queued.
    EXPECT_FALSE(engine->sharedVaults.begin()->second->content().eventQueue.empty()) << "the copy waits";

    runTask(engine->launchFullSynchro());
    const auto codes = engine->unlockedState()->secureCodes;
    // One code in all: the personal source is deleted by now, and the events sent again did not
    // make a second copy.
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_TRUE(codes[0]->isOneElementSharedVault());
    EXPECT_EQ(codes[0]->name(), QStringLiteral("Code 3_11"));
    EXPECT_TRUE(engine->sharedVaults.begin()->second->content().eventQueue.empty());
}

// ---- folders ---------------------------------------------------------------------------------

TEST_F(PersoMoveTest, AFolderMovedIntoASharedVaultIsCopiedDepthFirstThenDeletedWithOneDeviceSync) {
    // The tree is 3_10 holding account 3_11 and folder 3_12, which itself holds code 3_13. Two
    // levels are needed to tell a depth-first walk and its parent links from a flat copy.
    auto engine = itemEngine({moveFolderOf(QStringLiteral("3_10")), account(QStringLiteral("3_11"), "pw", "3_10"),
                              moveFolderOf(QStringLiteral("3_12"), "3_10"), moveCode(QStringLiteral("3_13"), "3_12")},
                             std::vector<TessarynEvent>{});
    // Setting up the engine may already have called this route, so only the difference is
    // compared.
    const std::size_t deviceSyncs = fake.countOf(kSyncGetRoute);
    runTask(engine->moveFolder(QStringLiteral("3_10"), kMoveSharedRoot, true, true));

    const std::vector<TessarynEvent> copied = sharedServerEvents();
    ASSERT_EQ(copied.size(), 4u);
    // The four pointers look into the events of copied, which therefore has to stay alive and
    // unchanged until the checks are done.
    const auto* n = copied[0].getIf<FolderCreationEvent>();
    const auto* a = copied[1].getIf<InternetAccountCreationEvent>();
    const auto* m = copied[2].getIf<FolderCreationEvent>();
    const auto* c = copied[3].getIf<SecureCodeCreationEvent>();
    ASSERT_TRUE(n && a && m && c);
    EXPECT_EQ(n->parentID, kMoveRoot);
    EXPECT_EQ(n->name, QStringLiteral("Folder 3_10"));
    // Each copy names the new id of its parent, so a folder must be created before its content. A
    // parent still called 3_10 would point to nothing in the shared log.
    EXPECT_EQ(a->parentID, n->elId);
    EXPECT_EQ(m->parentID, n->elId);
    EXPECT_EQ(c->parentID, m->elId);
    // The items go first, then the folders from the deepest up: 3_12 before 3_10. No folder is
    // deleted while something still lies in it.
    EXPECT_EQ(serverEvents(),
              (std::vector<TessarynEvent>{InternetAccountDeletionEvent{"3_11"}, SecureCodeDeletionEvent{"3_13"},
                                          FolderDeletionEvent{"3_12"}, FolderDeletionEvent{"3_10"}}));
    // The whole tree costs a single synchronisation of the device, not one for each deleted
    // element.
    EXPECT_EQ(fake.countOf(kSyncGetRoute) - deviceSyncs, 1u);
    EXPECT_EQ(updateOrder(), QStringLiteral("SP"));
    EXPECT_EQ(engine->unlockedState()->folders.size(), 3u) << "the shared root and the two copies";
}

TEST_F(PersoMoveTest, AFolderMovedOutOfASharedVaultLandsInThePersonalLogFirst) {
    auto engine = itemEngine({}, std::vector<TessarynEvent>{moveFolderOf(QStringLiteral("1_3_0")),
                                                            moveCode(QStringLiteral("1_3_1"), "1_3_0")});
    runTask(engine->moveFolder(QStringLiteral("3_2/1_3_0"), kMoveRoot, true, true));
    // Ids are given in the order of the walk, 3_41 for the folder and then 3_42 for the code,
    // whose parent 1_3_0 is translated to the new 3_41.
    EXPECT_EQ(serverEvents(),
              (std::vector<TessarynEvent>{FolderCreationEvent{"3_41", "Folder 1_3_0", "0_0"},
                                          SecureCodeCreationEvent{"3_42", "Code 1_3_1", "1234", "3_41", std::nullopt}}));
    // The same order as in the other direction, content before its folder, written with the bare
    // ids of the shared log.
    EXPECT_EQ(sharedServerEvents(),
              (std::vector<TessarynEvent>{SecureCodeDeletionEvent{"1_3_1"}, FolderDeletionEvent{"1_3_0"}}));
    EXPECT_EQ(updateOrder(), QStringLiteral("PS"));
}

TEST_F(PersoMoveTest, AFolderIsNeverMovedIntoItselfOrItsSubtree) {
    // A chain 3_10, 3_12, 3_13 and, apart from it, two folders that are each other's parent. No
    // path leads from that pair to the root, so a search that stops only at the root would not
    // end.
    auto engine = itemEngine({moveFolderOf(QStringLiteral("3_10")), moveFolderOf(QStringLiteral("3_12"), "3_10"),
                              moveFolderOf(QStringLiteral("3_13"), "3_12"),
                              // A cycle made by two devices.
                              moveFolderOf(QStringLiteral("3_20"), "3_21"), moveFolderOf(QStringLiteral("3_21"), "3_20")},
                             std::vector<TessarynEvent>{});
    // The folder itself, its child and its grandchild: comparing the target with the moved folder
    // or its direct children alone would let 3_13 through.
    for (const char* target : {"3_10", "3_12", "3_13"}) {
        EXPECT_THROW(runTask(engine->moveFolder(QStringLiteral("3_10"), target, true, true)),
                     FolderMovedIntoItselfException)
            << target;
    }
    // In the cycle 3_21 is both parent and child of 3_20, and being below it is enough for the
    // refusal.
    EXPECT_THROW(runTask(engine->moveFolder(QStringLiteral("3_20"), QStringLiteral("3_21"), true, true)),
                 FolderMovedIntoItselfException);
    EXPECT_TRUE(queueOf(*engine).empty());

    // A folder of the cycle copied into a shared vault: the walk ends.
    runTask(engine->moveFolder(QStringLiteral("3_20"), kMoveSharedRoot, true, true));
    // Two folders give two copies: 3_21 lists 3_20 as a child again, but a folder already visited
    // is not copied a second time.
    EXPECT_EQ(sharedServerEvents().size(), 2u);
    // The moved folder is deleted last, as in a tree without a cycle.
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{FolderDeletionEvent{"3_21"}, FolderDeletionEvent{"3_20"}}));
}

// ---- shared vaults in the tree ------------------------------------------------------------

TEST_F(PersoMoveTest, ASharedVaultIsPlacedUnderPersonalFoldersOnly) {
    // The log already places the shared vault under 3_10, so the later move to the root is a real
    // change of parent.
    auto engine = itemEngine({moveFolderOf(QStringLiteral("3_10")), SharedVaultMoveToFolder{"3_2", "3_10"}},
                             std::vector<TessarynEvent>{moveFolderOf(QStringLiteral("1_3_0"))});
    // The placement is an event of the personal log, so its target must be a personal folder; a
    // folder of a shared vault is refused before anything is queued.
    EXPECT_THROW(runTask(engine->moveSharedVaultIntoFolder(kMoveSharedRoot, QStringLiteral("3_2/1_3_0"))),
                 MoveSharedVaultInsideSharedVaultException);
    EXPECT_TRUE(queueOf(*engine).empty());

    runTask(engine->moveSharedVaultIntoFolder(QStringLiteral("3_2/1_3_0"), kMoveRoot));
    // The call named a folder inside the vault, "3_2/1_3_0", yet the event holds only "3_2": the
    // part before the slash is what gets placed, so any element of the vault can stand for it.
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{SharedVaultMoveToFolder{"3_2", "0_0"}}));
    EXPECT_EQ(moveFind(engine->unlockedState()->folders, kMoveSharedRoot)->parentID(), kMoveRoot);

    // Without synchronisation: only queued, no rebuild.
    const auto before = engine->value();
    runTask(engine->moveSharedVaultIntoFolder(kMoveSharedRoot, QStringLiteral("3_10"), false));
    EXPECT_EQ(queueOf(*engine), (std::vector<TessarynEvent>{SharedVaultMoveToFolder{"3_2", "3_10"}}));
    // The state is unchanged although the queue holds an event that would put the vault under
    // 3_10.
    EXPECT_EQ(engine->value(), before);
}

TEST_F(PersoMoveTest, OneItemSharedAloneTakesItsPlaceThenComesBack) {
    auto engine = itemEngine({moveFolderOf(QStringLiteral("3_10")), moveCode(QStringLiteral("3_11"), "3_10")});
    vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
    // The folder given is the one the code already lies in, so sharing it must leave it where the
    // user sees it.
    runTask(engine->setupSharedVaultWithUniqueSecureCode(QStringLiteral("3_11"), QStringLiteral("3_10"),
                                                         QStringLiteral("Me")));
    ASSERT_EQ(engine->sharedVaults.size(), 1u);
    const QString id = engine->sharedVaults.begin()->first;
    auto state = engine->unlockedState();
    ASSERT_EQ(state->secureCodes.size(), 1u);
    // Holds on to the element itself, as state is read again further down and its id is still
    // needed for the unsharing.
    const SecureCodeStatePtr code = state->secureCodes[0];
    EXPECT_TRUE(code->id().startsWith(id + "/"));
    // The item shows the personal folder as its parent, not the shared vault's own root: that root
    // is not displayed for a single item, so a parent pointing to it would leave the item out of
    // the tree.
    EXPECT_EQ(code->parentID(), QStringLiteral("3_10"));
    EXPECT_TRUE(code->isOneElementSharedVault());
    EXPECT_FALSE(moveFind(state->folders, id + "/0_0")) << "no root folder for one item";
    EXPECT_EQ(state->sharedVaults.find(id)->name, QStringLiteral("-"));
    // Both the new shared vault and the deletion of the source 3_11 have been sent by the time the
    // call returns.
    EXPECT_TRUE(queueOf(*engine).empty());

    // Comes back to the root and not to 3_10, which shows that the target given is used and not
    // the former place.
    runTask(engine->unshareSharedSecureCode(code->id(), kMoveRoot));
    EXPECT_TRUE(engine->sharedVaults.empty());
    state = engine->unlockedState();
    ASSERT_EQ(state->secureCodes.size(), 1u);
    // The code is an ordinary personal element again. Its value has been through two copies, into
    // the shared log and back, and must still be "1234".
    EXPECT_FALSE(state->secureCodes[0]->isShared());
    EXPECT_EQ(state->secureCodes[0]->parentID(), kMoveRoot);
    EXPECT_EQ(state->secureCodes[0]->code(), QStringLiteral("1234"));
    EXPECT_TRUE(queueOf(*engine).empty());
}

}  // namespace
