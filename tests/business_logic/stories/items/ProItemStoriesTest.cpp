// The item, folder and sharing stories on the Pro engine against the fake Pro
// server: the synchronisation a story runs, an unreachable server that leaves
// the indicator at failure, a one-element shared vault, and the split of
// errors of a folder's sharing.

#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoriesTestFixture.h"

#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/stories/items/CredentialStories.h"
#include "business_logic/stories/items/FolderStories.h"
#include "business_logic/stories/items/ItemStories.h"
#include "business_logic/stories/items/SelectionStories.h"

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"

#include "support/FailingWrites.h"
#include "support/FakePersonalServer.h"
#include "support/FakeProConfigRoutes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace proitemstoriestest {

using namespace sharedstoriestest;
using testsupport::FakeReply;
using testsupport::runTask;

// Extends the Pro fixture with a fake personal server and two measures that tests compare around a
// story: the update-vault-data requests the Pro server received, and the runs of the browser
// preferences hook, which stand for full synchronisations.
class ProItemStoriesTest : public sharedstoriestest::ProStoriesTest {
public:
    void SetUp() override {
        sharedstoriestest::ProStoriesTest::SetUp();
        personal = std::make_unique<testsupport::FakePersonalServer>();
        // The redirections and the API service below both need the personal server, so it is
        // created first.
        moves = std::make_unique<testsupport::FakeProServerRedirections>(*personal);
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), personal->origin()));
        // The hook is replaced by a coroutine that only counts its run and ends, so a test can
        // tell a full synchronisation from the shorter one a story makes.
        ProSynchroHooks::getProVaultBrowserSetupPreferences = [this](std::shared_ptr<ProVaultEngine>) -> QCoro::Task<> {
            ++fullSynchros;
            co_return;
        };
    }
    void TearDown() override {
        // Taken down in the reverse order: the service that points at the personal server goes
        // first, the base fixture next, and the fakes last, with the redirections before the
        // server they were built on.
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        sharedstoriestest::ProStoriesTest::TearDown();
        moves.reset();
        personal.reset();
    }
    // A running total since the fake server started, which includes the uploads of a test's own
    // preparation. Tests therefore keep the value from before the story and compare the
    // difference.
    std::size_t uploads() const { return pro->countOf(QStringLiteral("update-vault-data")); }
    // Drops the connection on the next `times` uploads of the main vault. The fault is set before
    // the effect, so the server must not have taken the change, unlike the afterEffect fault used
    // for the shared vault further down.
    void unreachableNext(int times) {
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                                FakeReply::dropConnection(), testsupport::FaultTiming::beforeEffect, times);
    }

    std::unique_ptr<testsupport::FakePersonalServer> personal;
    std::unique_ptr<testsupport::FakeProServerRedirections> moves;
    int fullSynchros = 0;
};

TEST_F(ProItemStoriesTest, ACardExpiryDifferingOnlyInItsUtcFlagIsOneEditAndTheMainVaultsSynchronisation) {
    const DateTimeValue expiry = *DateTimeValue::fromUtcFields(2030, 1, 31);
    wait(engine->createCreditCard("4111111111111111", "Visa", QStringLiteral("123"), expiry, "Me", "75001"));
    ASSERT_EQ(engine->unlockedState()->creditCards.size(), 1u);
    const CreditCardDTO card = engine->unlockedState()->creditCards[0];
    const std::size_t before = uploads();
    // Creating the card may already have run the hook, so the count starts again here and covers
    // the edit alone.
    fullSynchros = 0;

    // The form is copied field by field from the stored card, so that the flag flipped on the next
    // line is the only difference the story can find. The date fields stay at 31 January 2030.
    CreditCardForm form{card.cardNumber, card.cardTitle, card.cvv, card.expiryDate, card.nameOnCard, card.postalCode};
    form.expiryDate.isUtc = !form.expiryDate.isUtc;
    bool changed = false;
    runTask(ItemStories::storyEditCreditCard(card.id, form, [&](bool c) { changed = c; trail << "onSuccess"; },
                                             record("onError")));
    EXPECT_EQ(trail, kStorySucceeded);
    EXPECT_TRUE(changed);
    EXPECT_EQ(uploads(), before + 1);
    EXPECT_EQ(fullSynchros, 0) << "not the full synchronisation";
    EXPECT_EQ(engine->unlockedState()->creditCards[0].expiryDate, form.expiryDate);

    // The same form again: nothing changed, nothing sent.
    clear();
    runTask(ItemStories::storyEditCreditCard(card.id, form, [&](bool c) { changed = c; trail << "onSuccess"; },
                                             record("onError")));
    // `changed` still holds true from the first run, so false here also proves that onSuccess was
    // called a second time. The upload count stays at before + 1, the one request of the first
    // edit.
    EXPECT_FALSE(changed);
    EXPECT_EQ(uploads(), before + 1);
}

TEST_F(ProItemStoriesTest, AnUnreachableServerLeavesTheIndicatorAtFailure) {
    wait(engine->createSecureCode("1234", "Door", std::nullopt, "0_0"));
    ASSERT_EQ(engine->unlockedState()->secureCodes.size(), 1u);
    const QString id = engine->unlockedState()->secureCodes[0]->id();
    unreachableNext(2);
    runTask(ItemStories::storyEditSecureCode(id, SecureCodeForm{"4321", "Door", std::nullopt},
                                             [this](bool) { trail << "onSuccess"; }, record("onError")));
    // The story ends in onSuccess and not onError because the edit is kept in the event queue.
    // Only the indicator tells of the lost connection, and it reaches failure before the loader is
    // hidden.
    EXPECT_EQ(trail, (QStringList{"loader shown", "SyncState.syncing", "SyncState.failure", "loader hidden",
                                  "onSuccess"}));
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_FALSE(engine->eventQueue.empty()) << "the edit waits for the next synchronisation";
}

// The offline cache is written once the server took the change: when that
// write fails (a full disk, a read-only file system), the change itself
// succeeded. The story ends with success, the server got it once, and
// nothing stays queued to be sent again.
TEST_F(ProItemStoriesTest, AChangeTheServerTookIsNotFailedByTheOfflineCacheWrite) {
    // The name has to match the file the offline cache really writes, since the write failure is
    // attached to it. With another name no write would fail, and the check on `disk.failed` below
    // would catch it.
    const QString cacheFile = QStringLiteral("v6-vault%1.OFFLINE_CACHE.json").arg(proenginetest::kVaultIndex);
    // Written while the disk still works, so that every run below starts with a cache already in
    // place.
    wait(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("cached-stamp"),
                                                      QStringLiteral("cached-blob"), {}, proenginetest::kVaultIndex));
    struct Case {
        const char* name;
        // The fixture comes in as a parameter, so the lambdas capture nothing and reach `record`
        // through `t`. They return the story's task without awaiting it; `runTask` drives it.
        std::function<QCoro::Task<>(ProItemStoriesTest& t)> story;
    };
    const std::vector<Case> cases{
        {"credit card",
         [](ProItemStoriesTest& t) {
             return ItemStories::storyAddCreditCard(
                 {"4970101122334455", "Visa", "123", *DateTimeValue::fromLocalFields(2030, 1, 1, 0, 0, 0, 0), "Me", "75001"},
                 t.record("onSuccess"), t.record("onError"));
         }},
        {"secure code",
         [](ProItemStoriesTest& t) {
             return ItemStories::storyAddSecureCode({"1234", "Door", std::nullopt}, "0_0", t.record("onSuccess"),
                                                    t.record("onError"));
         }},
    };
    // Two stories and two errors make four runs on one engine, and the added elements stay. If the
    // first run starts with n elements, the second starts with n + 1, which is why the counts are
    // taken afresh inside the loop.
    for (const Case& c : cases) {
        for (const int error : {ENOSPC, EROFS}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(error));
            clear();
            const std::size_t before = uploads();
            const std::size_t elements = engine->unlockedState()->creditCards.size() +
                                         engine->unlockedState()->secureCodes.size();
            // A new object for each run, so that the failed writes counted below belong to this
            // run. Without that count the test would also pass if the story never tried to write
            // the cache.
            testsupport::FailingWrites disk;
            disk.fail(cacheFile, error);
            runTask(c.story(*this));
            EXPECT_GE(disk.failed(cacheFile), 1) << "the cache write was tried";
            EXPECT_EQ(trail, kStorySucceeded);
            EXPECT_EQ(uploads(), before + 1);
            EXPECT_TRUE(engine->eventQueue.empty()) << "nothing left to send again";
            // Cards and codes are summed so that the same check serves both stories: whichever
            // list grows, the total rises by one.
            EXPECT_EQ(engine->unlockedState()->creditCards.size() + engine->unlockedState()->secureCodes.size(),
                      elements + 1);
        }
    }
}

TEST_F(ProItemStoriesTest, AnElementIsSharedAloneWithoutLoader) {
    // The lambda is called on the spot, so the account can be created first and `item` still be
    // const. The cast gives the base type that the sharing story takes.
    const CredentialElementStatePtr item = [&] {
        wait(engine->createInternetAccount("me", "Mail", std::nullopt, "0_0", "pw", std::nullopt, {}, true));
        return std::static_pointer_cast<const CredentialElementState>(accountNamed("Mail"));
    }();
    runTask(CredentialStories::storyShareCredential(
        item, answer(true),
        [this](QString) -> QCoro::Task<std::optional<QString>> {
            // Should the story ask after all, this entry would break the expected trail. The empty
            // answer would matter too: in the personal vault test at the end of the file it stops
            // the sharing.
            trail << "askMyName";
            co_return std::nullopt;
        },
        record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, (QStringList{"askConfirmation", "SyncState.syncing", "SyncState.success", "onSuccess"}))
        << "a Pro vault asks no name";
    EXPECT_EQ(engine->sharedVaults.size(), 1u);
    // Looked up again because `item` is the state from before the sharing and does not show the
    // new shared vault.
    ASSERT_TRUE(accountNamed("Mail"));
    EXPECT_TRUE(accountNamed("Mail")->isOneElementSharedVault());
}

TEST_F(ProItemStoriesTest, SharingAFolderGivesTheSystemsOwnErrorsToOnUserError) {
    const auto folder = mainFolder("Team");
    // Goes offline only once the folder is there, so that the sharing is the step that meets the
    // missing connection.
    engine->onlineCheck = [] { return false; };
    runTask(FolderStories::storyShareFolder(folder, answer(true),
                                            [](QString) -> QCoro::Task<std::optional<QString>> { co_return "Me"; },
                                            record("onSuccess"), recordTyped("onUserError"), record("onError")));
    // Here the loader is hidden before the indicator turns to failure, the other way round from
    // the unreachable server above. The error is reported before the callback gets it, and onError
    // is not called as well.
    EXPECT_EQ(trail, (QStringList{"askConfirmation", "loader shown", "SyncState.syncing", "loader hidden",
                                  "SyncState.failure", "report storyShareFolder", "onUserError"}));
    EXPECT_EQ(errorType, std::optional<std::string>(typeid(ForbiddenOperationWhenOffline).name()));
    EXPECT_TRUE(engine->sharedVaults.empty());
}

// ---- multiple selection ----------------------------------------------------------------------

// The copy's upload fails: the source goes all the same, the message says the
// move ends with the next synchronisation, which leaves the account once.
TEST_F(ProItemStoriesTest, ASelectionMovedWhileTheCopyFailsToUploadEndsOnceInTheSharedVault) {
    const int64_t team = sharedFolder(QStringLiteral("Team"));
    wait(engine->createInternetAccount("me", "Out", std::nullopt, "0_0", "pw", std::nullopt, {}, true));
    selectedCredentials().selectAll({accountNamed("Out")});
    const QString targetId = stateID(team, "0_0");
    // The fault comes after the effect: the server has taken the copy but answers 500, so the
    // engine must treat the upload as failed. Sending it again is what could leave the account
    // twice, hence the counts at the end.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-shared-vault-data")),
                            FakeReply::status(500), testsupport::FaultTiming::afterEffect);
    clear();
    runTask(SelectionStories::storyMoveSelected(
        [&](std::vector<CredentialElementStatePtr>) -> QCoro::Task<std::shared_ptr<const FolderForDisplay>> {
            trail << "pickTargetFolder";
            co_return folderForDisplay(targetId, "Team");
        },
        record("onSuccess"), record("onError"), recordTyped("onMoveUnfinished")));
    // Stops the test on an empty trail, since `back()` on an empty list is undefined.
    ASSERT_FALSE(trail.isEmpty());
    EXPECT_EQ(trail.back(), "onMoveUnfinished");
    EXPECT_EQ(errorType, typeid(MoveFinishedAtNextSynchronisationException).name());
    EXPECT_EQ(selectedCredentials().valueNotifier.value(), nullptr) << "the selection mode left";
    ASSERT_TRUE(accountNamed("Out"));
    // In the engine's state the account is already in the target folder, before the
    // synchronisation that finishes the move.
    EXPECT_EQ(accountNamed("Out")->parentID(), targetId);

    wait(engine->launchFullSynchro());
    int outs = 0;
    // Each match adds one, as a bool counts as 0 or 1. A lookup by name would not show a
    // duplicate, so the whole list is counted.
    for (const auto& account : engine->unlockedState()->internetAccounts) outs += account->name() == "Out";
    EXPECT_EQ(outs, 1);
    EXPECT_TRUE(engine->eventQueue.empty());
    // The main vault and each shared vault keep their own queue. An event left in either would be
    // sent again at a later synchronisation.
    EXPECT_TRUE(engine->sharedVaults.at(team)->pendingEvents.empty());
    // Reads what the server really holds: its encrypted data, opened with the engine's key, which
    // is kept as base64 text and must be turned back into bytes. From here on `clear` is this
    // result and hides the fixture's `clear()`.
    const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(
        sharing->state().sharedVaults.at(team).encryptedData,
        QByteArray::fromBase64(engine->sharedVaults.at(team)->secretKey.toLatin1()));
    ASSERT_TRUE(clear.isSuccess);
    const RawProSharedVaultContent onServer = RawProSharedVaultContent::fromJson(parseJson(clear.decryptedText->toStdString()));
    ASSERT_EQ(onServer.internetAccountList.size(), 1u);
    EXPECT_EQ(onServer.internetAccountList[0].name, QStringLiteral("Out"));
}

// Two shared folders, "Team" holding the account "In" and the folder
// "Inside", and "Other", the user at the case's level in both; the account
// "Out" in the main vault. Pro element ids name their shared vault "sv12/...":
// elements of one shared vault compare by the number alone.
struct ProMoveCase {
    const char* name;
    AccessLevel level;
    const char* selected;  // "In" or "Out"
    // `insideTeam` is the folder "Inside", `root` the top of the main vault, and `teamRoot` and
    // `otherRoot` the top of each shared vault.
    enum Target { insideTeam, root, otherRoot, teamRoot } target;
    // The two flags give three outcomes: true, false is a move; false, false is an element skipped
    // while the story still succeeds; false, true is a refusal that ends in onError.
    bool moves;            // the selected account ends in the target
    bool refused;          // "User selected a folder he does not own."
};

class ProSelectionMoveTest : public ProItemStoriesTest, public ::testing::WithParamInterface<ProMoveCase> {
public:
    void TearDown() override {
        // A refused move keeps its selection, which must not reach the next test.
        selectedCredentials().reset();
        ProItemStoriesTest::TearDown();
    }
    // The account named `name` as the shared vault `id` on the server holds it (none when absent).
    std::optional<InternetAccountDTO> onServer(int64_t id, const QString& name) const {
        const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(
            sharing->state().sharedVaults.at(id).encryptedData,
            QByteArray::fromBase64(engine->sharedVaults.at(id)->secretKey.toLatin1()));
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // and the function left by hand. The caller then sees the same result as for an absent
        // account, but the test has already failed.
        EXPECT_TRUE(clear.isSuccess);
        if (!clear.isSuccess) return std::nullopt;
        for (const InternetAccountDTO& account :
             RawProSharedVaultContent::fromJson(parseJson(clear.decryptedText->toStdString())).internetAccountList) {
            if (account.name == name) return account;
        }
        return std::nullopt;
    }
};

TEST_P(ProSelectionMoveTest, OnlyWritersMoveAndNonOwnersOnlyInsideTheirSharedVault) {
    const ProMoveCase& c = GetParam();
    const int64_t team = sharedFolder(QStringLiteral("Team"));
    const int64_t other = sharedFolder(QStringLiteral("Other"));
    const QString inside = stateID(team, wait(engine->createFolder(QStringLiteral("Inside"), stateID(team, "0_0"))));
    wait(engine->createInternetAccount("me", "In", std::nullopt, stateID(team, "0_0"), "pw", std::nullopt, {}, true));
    wait(engine->createInternetAccount("me", "Out", std::nullopt, "0_0", "pw", std::nullopt, {}, true));
    // Brings everything to the server while the user still has the rights from creating the
    // folders. The next line makes sure "In" arrived, so the later checks on the server have
    // something to compare.
    wait(engine->launchFullSynchro());
    ASSERT_TRUE(onServer(team, "In"));
    // Every level other than EditorAccess becomes "reader", so a case with a third level needs its
    // own text here.
    const QString level = c.level == EditorAccess ? QStringLiteral("editor") : QStringLiteral("reader");
    for (const int64_t id : {team, other}) {
        // The level is changed in the engine and for the recipient on the server alike. With the
        // engine alone changed, a synchronisation could bring the former level back.
        engine->sharedVaults.at(id)->accessLevel = c.level;
        sharing->recipientOf(id, sharing->state().myUserId)->accessLevel = level;
    }
    // The state is rebuilt before the account is looked up, so that the selected element comes
    // from a state made with the new level.
    engine->rebuildFullState();
    const auto selected = accountNamed(c.selected);
    ASSERT_TRUE(selected);
    const QString before = selected->parentID();
    selectedCredentials().selectAll({selected});
    const QString targetId = c.target == ProMoveCase::insideTeam ? inside
                             : c.target == ProMoveCase::root     ? QStringLiteral("0_0")
                             : c.target == ProMoveCase::teamRoot ? stateID(team, "0_0")
                                                                 : stateID(other, "0_0");
    clear();
    runTask(SelectionStories::storyMoveSelected(
        [&](std::vector<CredentialElementStatePtr>) -> QCoro::Task<std::shared_ptr<const FolderForDisplay>> {
            trail << "pickTargetFolder";
            co_return folderForDisplay(targetId, "Target");
        },
        record("onSuccess"), record("onError")));

    if (c.refused) {
        // No loader and no indicator entry: the refusal comes before any synchronisation starts.
        EXPECT_EQ(trail, (QStringList{"pickTargetFolder", "report storyMoveSelected", "onError"}));
        ASSERT_EQ(m_reporter->reports.size(), 1u);
        EXPECT_EQ(m_reporter->reports[0].message, QStringLiteral("User selected a folder he does not own."));
        EXPECT_NE(selectedCredentials().valueNotifier.value(), nullptr) << "the selection kept";
    } else {
        // A move and a skipped element leave the same trail, so only the parent checked below
        // tells them apart.
        EXPECT_EQ(trail, QStringList{"pickTargetFolder"} + kStorySucceeded) << "a skipped element says nothing";
        EXPECT_EQ(selectedCredentials().valueNotifier.value(), nullptr);
    }
    ASSERT_TRUE(accountNamed(c.selected));
    EXPECT_EQ(accountNamed(c.selected)->parentID(), c.moves ? targetId : before);
    if (QString(c.selected) == "In") {
        const std::optional<InternetAccountDTO> stored = onServer(team, "In");
        ASSERT_TRUE(stored) << "still in its shared vault";
        // The engine's id names the shared vault, while the server's content holds the id within
        // that vault. The target is therefore reduced to its inner part before comparing; an
        // element not moved keeps "0_0".
        EXPECT_EQ(stored->parentID, c.moves ? elementid::elementIDInSharedVault(targetId) : QStringLiteral("0_0"));
    }
    EXPECT_FALSE(onServer(other, "In"));
    EXPECT_TRUE(engine->eventQueue.empty());
}

// The first field becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Levels, ProSelectionMoveTest,
    ::testing::Values(
        ProMoveCase{"EditorIntoAFolderOfTheSameSharedVault", EditorAccess, "In", ProMoveCase::insideTeam, true, false},
        ProMoveCase{"EditorsElementToTheRootSkipped", EditorAccess, "In", ProMoveCase::root, false, false},
        ProMoveCase{"EditorsElementIntoAnotherSharedVaultSkipped", EditorAccess, "In", ProMoveCase::otherRoot, false,
                    false},
        ProMoveCase{"ReaderTargetRefused", ReaderAccess, "Out", ProMoveCase::teamRoot, false, true}),
    [](const ::testing::TestParamInfo<ProMoveCase>& info) { return std::string(info.param.name); });

}  // namespace proitemstoriestest

// ---- the display name a personal vault asks -------------------------------------------------

namespace proitemstoriestest {

using ItemStoriesPersoSharingTest = sharedstoriestest::PersoStoriesTest;

TEST_F(ItemStoriesPersoSharingTest, APersonalVaultAsksTheDisplayNameAndNoneSharesNothing) {
    auto engine = currentEngineWithoutSharedVault({itemtest::account(QStringLiteral("3_7"), "pw")});
    const CredentialElementStatePtr item = engine->unlockedState()->internetAccounts.at(0);
    QString givenVault;
    std::optional<QString> name;
    // `name` is captured by reference, so the same callback answers nothing in the first run and
    // "Me" in the second, once the variable is set.
    auto askMyName = [&](QString vaultName) -> QCoro::Task<std::optional<QString>> {
        givenVault = vaultName;
        trail << "askMyName";
        co_return name;
    };
    runTask(CredentialStories::storyShareCredential(item, answer(true), askMyName, record("onSuccess"),
                                                    record("onError")));
    // Declining to give a name counts as a cancellation: neither onSuccess nor onError is called,
    // and no synchronisation starts.
    EXPECT_EQ(trail, (QStringList{"askConfirmation", "askMyName"})) << "the indicator untouched";
    EXPECT_TRUE(engine->sharedVaults.empty());

    clear();
    name = QStringLiteral("Me");
    runTask(CredentialStories::storyShareCredential(item, answer(true), askMyName, record("onSuccess"),
                                                    record("onError")));
    EXPECT_EQ(trail, (QStringList{"askConfirmation", "askMyName", "SyncState.syncing", "SyncState.success",
                                  "onSuccess"}));
    EXPECT_EQ(engine->sharedVaults.size(), 1u);
    EXPECT_EQ(givenVault, currentVaultNameState().value());
}

}  // namespace proitemstoriestest
