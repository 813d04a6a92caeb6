// Stories of a personal vault whose personal server is stopped: a change the
// vault keeps on this device ends as a success with the indicator at failure
// and is sent by each later synchronisation; a failure before the change was
// written, and a refusal of the server, stay the story's.

#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoriesTestFixture.h"

#include "business_logic/stories/force_sync/ForceSyncStory.h"
#include "business_logic/stories/items/FolderStories.h"
#include "business_logic/stories/items/ItemStories.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace storyrunnertest {

using namespace sharedstoriestest;
using testsupport::runTask;

// Loader and indicator of a story whose synchronisation was postponed.
const QStringList kKeptOffline = {"loader shown", "SyncState.syncing", "SyncState.failure", "loader hidden",
                                  "onSuccess"};
const QStringList kFailed = {"loader shown", "SyncState.syncing", "loader hidden", "SyncState.failure"};

const TessarynEvent kMail = InternetAccountCreationEvent{
    "3_7", "Mail", {"https://mail.example"}, "me", "pw", std::nullopt, std::nullopt, "0_0", enginetest::kEngineTestDate};
const TessarynEvent kBanks = FolderCreationEvent{"3_10", "Banks", "0_0"};

class StoryRunnerTest : public PersoStoriesTest {
public:
    // The names of the folders of the vault's state.
    static QStringList folderNames(const PersoVaultEngine& engine) {
        QStringList names;
        for (const auto& folder : engine.unlockedState()->folders) names << folder->name();
        return names;
    }
    // The names the server received in "createFolder" events of the vault's own log.
    QStringList foldersSent() {
        QStringList names;
        for (const Json& object : serverJson()) {
            if (object.at("T") == "createFolder") names << QString::fromStdString(object.at("name").get<std::string>());
        }
        return names;
    }
    // The contexts of the reports, in order.
    QStringList reportContexts() const {
        QStringList contexts;
        for (const auto& report : m_reporter->reports) contexts << report.context;
        return contexts;
    }
    // The vault locked, then opened again from this device's files, and made current.
    void reopen(PersoVaultEngine& engine) {
        runTask(engine.lockAndWait());
        runTask(engine.authWithPassword(QStringLiteral("correct horse")));
        setCurrentVault(1, false);
    }
};

TEST_F(StoryRunnerTest, AChangeKeptWhileTheServerIsStoppedEndsAsASuccessWithTheIndicatorAtFailure) {
    auto engine = currentEngine({kMail});
    fake.http().stop();
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> story;
        QStringList trail;
        QString synchroContext;
    };
    const std::vector<Case> cases{
        {"a folder at the root",
         [&] { return FolderStories::storyCreateFolder("Kept", "0_0", record("onSuccess"), record("onError")); },
         kKeptOffline, synchrotest::kSyncContext},
        {"a folder of the shared folder",
         [&] {
             return FolderStories::storyCreateFolder("Kept inside", "3_2/0_0", record("onSuccess"), record("onError"));
         },
         kKeptOffline, QStringLiteral("synchronizeSharedVault")},
        {"an account's edition",
         [&] {
             const InternetAccountForm form{"me", "Renamed", std::nullopt, "pw", std::nullopt, {"https://mail.example"}};
             return ItemStories::storyEditInternetAccount(
                 "3_7", form, record("onChangesQueued"), [this](bool changed) { trail << (changed ? "edited" : "same"); },
                 record("onError"));
         },
         {"loader shown", "SyncState.syncing", "onChangesQueued", "SyncState.failure", "loader hidden", "edited"},
         synchrotest::kSyncContext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        runTask(c.story());
        EXPECT_EQ(trail, c.trail) << "no error, no report under the story's name";
        EXPECT_EQ(synchronizationState().value(), SyncState::failure);
        EXPECT_EQ(reportContexts(), QStringList{c.synchroContext}) << "the engine's report only";
    }
    EXPECT_TRUE(sentTags().empty());
    EXPECT_TRUE(sharedSentTags().empty());

    // Everything is on this device's disk: the vault opened again holds it.
    reopen(*engine);
    EXPECT_TRUE(folderNames(*engine).contains("Kept"));
    EXPECT_TRUE(folderNames(*engine).contains("Kept inside"));
    ASSERT_EQ(engine->unlockedState()->internetAccounts.size(), 1u);
    EXPECT_EQ(engine->unlockedState()->internetAccounts[0]->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(queueOf(*engine).size(), 2u);
    EXPECT_EQ(sharedQueueOf(*engine).size(), 1u);
}

TEST_F(StoryRunnerTest, AFailureBeforeTheChangeIsWrittenOrARefusalOfTheServerStaysTheStorys) {
    auto engine = currentEngine({kBanks});
    const auto shareBanks = [&] {
        return FolderStories::storyShareFolder(
            folderForDisplay("3_10", "Banks"), answer(true),
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("Me"); },
            record("onSuccess"), recordTyped("onUserError"), record("onError"));
    };
    const auto createFolder = [&] {
        return FolderStories::storyCreateFolder("Lost", "0_0", record("onSuccess"), record("onError"));
    };
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<QCoro::Task<>()> story;
        QStringList trail;
    };
    const std::vector<Case> cases{
        {"a folder shared: the server is asked before anything is queued", [&] { fake.http().stop(); }, shareBanks,
         QStringList{"askConfirmation"} + kFailed + QStringList{"report storyShareFolder", "onError"}},
        {"a server error", [&] { fake.serverErrorNext(synchrotest::kSyncGetRoute, testsupport::FaultTiming::beforeEffect); },
         createFolder, kFailed + QStringList{"report storyCreateFolder", "onError"}},
        {"the vault's file cannot be written",
         [&] {
             fake.http().stop();
             // The file's name names a directory: the atomic write cannot land.
             QFile::remove(pathOf("vault1.DATA.txt"));
             ASSERT_TRUE(QDir().mkdir(pathOf("vault1.DATA.txt")));
         },
         createFolder, kFailed + QStringList{"report storyCreateFolder", "onError"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.http().restart();
        clear();
        c.fault();
        runTask(c.story());
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    }
    EXPECT_EQ(engine->sharedVaults.size(), 1u) << "no shared vault was made";
    ASSERT_TRUE(QDir(pathOf("vault1.DATA.txt")).removeRecursively());
}

// Each synchronisation that follows sends what was kept, once: the next
// change, the synchronisation button, and the synchronisation the vault
// screen starts when the vault is opened again.
TEST_F(StoryRunnerTest, AChangeKeptOfflineIsSentOnceByEachLaterSynchronisation) {
    auto engine = currentEngineWithoutSharedVault({});
    const auto forceSync = [this] {
        return storyForceSync([this](std::exception_ptr) { trail << "onSyncError"; });
    };
    struct Case {
        const char* name;
        std::function<void()> resend;
        QStringList sent;
    };
    const std::vector<Case> cases{
        {"the next change",
         [&] { runTask(FolderStories::storyCreateFolder("Next", "0_0", record("onSuccess"), record("onError"))); },
         {"Kept 0", "Next"}},
        {"the synchronisation button", [&] { runTask(forceSync()); }, {"Kept 1"}},
        {"the vault opened again",
         [&] {
             reopen(*engine);
             runTask(forceSync());
         },
         {"Kept 2"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const qsizetype before = foldersSent().size();
        fake.http().stop();
        runTask(FolderStories::storyCreateFolder(QStringLiteral("Kept %1").arg(i), "0_0", record("onSuccess"),
                                                 record("onError")));
        fake.http().restart();
        clear();
        c.resend();
        EXPECT_FALSE(trail.contains("onError") || trail.contains("onSyncError"));
        EXPECT_EQ(foldersSent().mid(before), c.sent);
        EXPECT_TRUE(queueOf(*engine).empty());
        EXPECT_EQ(synchronizationState().value(), SyncState::success);
    }
}

}  // namespace storyrunnertest
