// The shared-vault stories in a Pro vault against the fake Pro server: the
// loop of the recipients' invitations, the ownership an unsharing needs, the
// access-level hook, bad shared-vault ids, and one shared folder's life.

#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoriesTestFixture.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/recipients/ProSharedVaultRecipientStories.h"
#include "business_logic/stories/shared_vault/shared_credential/SharedCredentialStories.h"
#include "business_logic/stories/shared_vault/shared_folder/SharedFolderStories.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace sharedstoriestest;
using Recipients = ProSharedVaultRecipientStories;
using testsupport::runTask;

// Both helpers build on the fixture: addRecipients() writes what the story tells its callbacks
// into the fixture's trail, in call order, and changingRequests() reads the fake server's
// counters.
class ProSharedVaultStoriesTest : public ProStoriesTest {
public:
    // The two recipient callbacks capture this, so the returned task has to finish while the test
    // object lives; runTask runs it inside the test's own statement. A recipient's outcome goes to
    // these callbacks with the address, while the end of the whole story goes to the two recorded
    // ones.
    QCoro::Task<> addRecipients(QStringList emails, int64_t sharedVaultId) {
        return Recipients::storyProSharedVaultAddRecipients(
            std::move(emails), sharedVaultId,
            [this](const QString& email) { trail << QStringLiteral("onRecipientSuccess ") + email; },
            [this](const QString& email, const TessarynException& error) {
                trail << QStringLiteral("onRecipientError ") + email;
                // typeid on the reference gives the class of the object that was thrown, not
                // TessarynException, so a test can compare the name with that of a derived class
                // such as UnexpectedApiResult.
                errorType = typeid(error).name();
            },
            record("onSuccess"), record("onError"));
    }
    // The sum covers six routes that change data. Preparing a test uses some of them too, so a
    // test takes the sum after its setup and compares it again later. Removing recipients is not
    // among the six and has to be counted separately.
    std::size_t changingRequests() const {
        std::size_t n = 0;
        for (const char* route : {"update-vault-data", "update-shared-vault-data", "delete-shared-vault",
                                  "rename-shared-vault", "add-recipient-to-shared-vault", "create-shared-vault"}) {
            n += pro->countOf(QString::fromLatin1(route));
        }
        return n;
    }
};

// Bob is listed twice and appears once in the trail, so the duplicate brings no second callback.
// The unknown address is told and reported, then the loop goes on to Carol. The indicator still
// ends in success, but with one recipient failed the story calls neither onSuccess nor onError.
TEST_F(ProSharedVaultStoriesTest, ARecipientThatFailsIsToldAndTheOthersAreStillInvited) {
    const int64_t id = sharedFolder();
    runTask(addRecipients({"bob@company.example", "nobody@company.example", "carol@company.example",
                           "bob@company.example"},
                          id));
    EXPECT_EQ(trail, (QStringList{"loader shown", "SyncState.syncing", "onRecipientSuccess bob@company.example",
                                  "onRecipientError nobody@company.example",
                                  "report storyProSharedVaultAddRecipients",
                                  "onRecipientSuccess carol@company.example", "loader hidden", "SyncState.success"}));
    EXPECT_EQ(errorType, typeid(UnexpectedApiResult).name());
    // 7 is Bob and 8 is Carol on the fake server. Finding both shows that the failure between them
    // neither undid the first invitation nor skipped the last.
    EXPECT_NE(sharing->recipientOf(id, 7), nullptr);
    EXPECT_NE(sharing->recipientOf(id, 8), nullptr);
    // One log line stands for the whole story, however many addresses it was given.
    EXPECT_EQ(storyLogs(), QStringList{"storyProSharedVaultAddRecipients"});
}

// Unlike an unknown address, this failure is not handed to onRecipientError: it leaves the loop,
// turns the indicator to failure and ends in one onError. Carol comes after Mallory in the list,
// so she is not invited.
TEST_F(ProSharedVaultStoriesTest, AnErrorOfNoTypeOfTheSystemsStopsTheInvitations) {
    const int64_t id = sharedFolder();
    // Mallory's public key is not a box key: the sealing refuses it.
    runTask(addRecipients({"bob@company.example", "mallory@company.example", "carol@company.example"}, id));
    EXPECT_EQ(trail, (QStringList{"loader shown", "SyncState.syncing", "onRecipientSuccess bob@company.example",
                                  "loader hidden", "SyncState.failure", "report storyProSharedVaultAddRecipients",
                                  "onError"}));
    EXPECT_EQ(sharing->recipientOf(id, 8), nullptr);

    // A shared vault the vault does not hold: nothing asked of the server.
    clear();
    // Taken just before the second run, so that only a lookup made by that run could change the
    // count.
    const std::size_t lookups = pro->countOf(QStringLiteral("get-recipient-public-key"));
    // Bob's address was accepted in the first run, which leaves the unknown id 999 as the reason
    // for the failure.
    runTask(addRecipients({"bob@company.example"}, 999));
    EXPECT_EQ(trail, (QStringList{"loader shown", "SyncState.syncing", "loader hidden", "SyncState.failure",
                                  "report storyProSharedVaultAddRecipients", "onError"}));
    EXPECT_EQ(pro->countOf(QStringLiteral("get-recipient-public-key")), lookups);
}

TEST_F(ProSharedVaultStoriesTest, AnEditorCannotUnshareAndBadIdsAreRefusedBeforeTheServer) {
    const CredentialElementStatePtr item = sharedItem(QStringLiteral("Wifi"));
    // The item's id carries its shared vault's id before the "/". The optional is read without a
    // check, which is right only for an item in a Pro shared vault, as sharedItem() returns here.
    const int64_t id = *elementid::parentSharedVaultServerId(item->id());
    // The right is lowered twice, in the engine's copy and in the fake server's member record, so
    // that both sides agree that the user is an editor.
    engine->sharedVaults.at(id)->accessLevel = EditorAccess;
    sharing->recipientOf(id, sharing->state().myUserId)->accessLevel = QStringLiteral("editor");
    // Sharing the item above already sent changing requests, so the baseline is taken after it.
    const std::size_t before = changingRequests();
    runTask(SharedCredentialStories::storyUnshareCredential(item, answer(true), record("onSuccess"), recordTyped(),
                                                            record("onUnexpectedError")));
    EXPECT_EQ(trail, (QStringList{"report storyUnshareCredential", "onError"})) << "refused before the confirmation";
    EXPECT_EQ(errorType, typeid(NotSharedVaultOwnerException).name());
    EXPECT_EQ(errorText, QStringLiteral("You must be owner to revoke recipients from a vault."));
    // Both queues are checked because an event left in either could be sent by a later
    // synchronisation, even though no request has gone out yet.
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_TRUE(engine->sharedVaults.at(id)->pendingEvents.empty());
    EXPECT_EQ(changingRequests(), before);

    // Folder ids whose part before "/" is not "sv" and a decimal number, or
    // that name a shared vault the vault does not hold.
    for (const QString& bad : {QStringLiteral("12/0_0"), QStringLiteral("sv/0_0"), QStringLiteral("sv+12/0_0"),
                               QStringLiteral("sv 12/0_0"), QStringLiteral("xsv12/0_0"), QStringLiteral("sv12x/0_0"),
                               QStringLiteral("sv99999999999999999999/0_0"), QStringLiteral("sv999/0_0"),
                               QStringLiteral("sv12")}) {
        // Twenty nines do not fit an int64_t, whose largest value is 9223372036854775807, so that
        // id fails as a number. "sv999/0_0" is well formed and fails because the vault has no such
        // shared vault, and "sv12" has no "/" part.
        SCOPED_TRACE(bad.toStdString());
        clear();
        runTask(SharedFolderStories::storyLeaveSharedVault(bad, "Team", record("onSuccess"), record("onError")));
        runTask(SharedFolderStories::storyDeleteSharedFolder(bad, record("onTotpInside"), answer(true),
                                                             record("onSuccess"), recordTyped(),
                                                             record("onUnexpectedError")));
        // The trail holds both stories, one after the other. Only its last entry is compared,
        // which is the end of the deletion.
        EXPECT_TRUE(trail.endsWith(QStringLiteral("onError")));
        EXPECT_EQ(changingRequests(), before);
        // changingRequests() leaves this route out, so it is checked by itself. Zero can be
        // expected because nothing earlier in the test removes a recipient.
        EXPECT_EQ(pro->countOf(QStringLiteral("remove-recipients-from-shared-vault")), 0u);
    }
}

TEST_F(ProSharedVaultStoriesTest, TheAccessLevelIsTheSharedVaultsInAProVault) {
    const int64_t id = sharedFolder();
    // Bob owns it too, so that the user can become a reader.
    runTask(engine->inviteRecipientToSharedVault(id, QStringLiteral("bob@company.example")));
    // 7 is Bob, whom the line above has just made a member.
    runTask(engine->updateRecipientsRightsOnSharedVault({7}, id, OwnerAccess));
    UseAccessLevel hook(stateID(id, QStringLiteral("4")), true);
    // The spy is attached after the hook was built, so it counts later changes and not the first
    // reading.
    QSignalSpy changed(&hook, &UseAccessLevel::changed);
    EXPECT_EQ(useAccessLevel(QStringLiteral("5")), OwnerAccess) << "an id without \"/\"";
    // A personal vault answers the same question with ReaderAccess; here the fallback is the
    // lowest level.
    EXPECT_EQ(useAccessLevel(QStringLiteral("sv999/1")), BlindAccess) << "a shared vault the vault does not hold";
    EXPECT_EQ(hook.level(), OwnerAccess);

    runTask(Recipients::storyProSharedVaultUpdateRecipientsAccessLevel({sharing->state().myUserId}, id, ReaderAccess,
                                                                       record("onSuccess"), recordTypedOrNone()));
    EXPECT_EQ(trail, kStorySucceeded);
    // The plain function is asked before the rebuild below and already gives the new level; the
    // hook is checked after it.
    EXPECT_EQ(useAccessLevel(stateID(id, QStringLiteral("4"))), ReaderAccess);
    engine->rebuildFullState();
    EXPECT_EQ(hook.level(), ReaderAccess);
    // The level went from owner to reader once, so one signal is expected, although an update and
    // a full rebuild both took place.
    EXPECT_EQ(changed.count(), 1);

    currentVault().setValue(std::nullopt);
    EXPECT_EQ(hook.level(), BlindAccess);
}

TEST_F(ProSharedVaultStoriesTest, ASharedFolderIsMadeSharedChangedAndDeleted) {
    runTask(SharedFolderStories::storyCreateProSharedVaultFolder(QStringLiteral("Team"), record("onSuccess"),
                                                                 recordTyped(), record("onUnexpectedError")));
    ASSERT_EQ(engine->sharedVaults.size(), 1u);
    // The new id is chosen during the creation, so it is read from the map. The assertion above
    // must come first, since begin() of an empty map cannot be dereferenced.
    const int64_t id = engine->sharedVaults.begin()->first;
    const QString root = stateID(id, QStringLiteral("0_0"));

    runTask(addRecipients({"bob@company.example", "carol@company.example"}, id));
    // Three is the user, Bob and Carol; excluding Bob below brings it to two.
    EXPECT_EQ(engine->nbRecipients.value()->at(id), 3);
    runTask(Recipients::storyProSharedVaultUpdateRecipientsAccessLevel({8}, id, EditorAccess, record("onSuccess"),
                                                                       recordTypedOrNone()));
    EXPECT_EQ(sharing->recipientOf(id, 8)->accessLevel, QStringLiteral("editor"));
    runTask(Recipients::storyProSharedVaultExcludeRecipients({7}, id, record("onSuccess"), record("onError")));
    EXPECT_EQ(sharing->recipientOf(id, 7), nullptr);
    EXPECT_EQ(engine->nbRecipients.value()->at(id), 2);

    runTask(SharedFolderStories::storyDeleteSharedFolder(root, record("onTotpInside"), answer(true),
                                                         record("onSuccess"), recordTyped(),
                                                         record("onUnexpectedError")));
    EXPECT_FALSE(sharing->state().sharedVaults.contains(id));
    EXPECT_TRUE(engine->sharedVaults.empty());
    // The trail is not cleared in this test, so it gathers one onSuccess from each of the five
    // stories: creation, invitation, access level, exclusion and deletion.
    EXPECT_EQ(trail.count(QStringLiteral("onSuccess")), 5);
    EXPECT_TRUE(m_reporter->reports.empty());
    // The deletion gets only the folder's id, yet its line names "Team": the story finds the name
    // itself. The exclusion logs "Recipient" in the singular, unlike its method's name.
    EXPECT_EQ(storyLogs(), (QStringList{"storyCreateProSharedVaultFolder: folderName=Team",
                                        "storyProSharedVaultAddRecipients",
                                        "storyProSharedVaultUpdateRecipientsAccessLevel",
                                        "storyProSharedVaultExcludeRecipient",
                                        "storyDeleteSharedFolder: folderName=Team, folderId=" + root}));
}

}  // namespace
