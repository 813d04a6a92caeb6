// The access-screen stories of a personal shared vault against the fake
// personal server: what they change, the loader and synchronisation indicator
// around the change, and which callback ends them.

#include "business_logic/stories/shared_vault/perso_shared_vault/recipients/RecipientStoriesTestFixture.h"

#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"
#include "business_logic/services/foundation/StateError.h"

#include <functional>

namespace {

using namespace recipientstoriestest;

// The tests compare the whole trail with this list, so order matters and an extra entry fails. The
// loader is hidden before the indicator settles, and the callback comes last, when both are
// already in their final state.
const QStringList kRecipientStorySucceeded = {"loader shown", "SyncState.syncing", "loader hidden", "SyncState.success",
                                              "onSuccess"};
// Same order as a success, with only the last two entries different: a failing story must still
// hide the loader before it calls onError.
const QStringList kRecipientStoryFailed = {"loader shown", "SyncState.syncing", "loader hidden", "SyncState.failure",
                                           "onError"};

// Adds to the fixture a shortcut for the add story, which is the only one that asks the user
// something before it acts.
class PersoSharedVaultRecipientStoriesTest : public RecipientStoriesTest {
protected:
    // Runs the add story, answering `answer` when asked and recording the offered contacts' names.
    void addRecipient(std::optional<QString> answer, const QString& elementId = kItemShared + "/1_3_1") {
        // Neither trail nor offered is cleared here, so a test that calls this twice and compares
        // whole lists must clear them in between.
        runTask(Stories::storyPersoSharedVaultAddRecipient(
            elementId,
            [this, answer](std::vector<TrustedContactState> contacts) -> QCoro::Task<std::optional<QString>> {
                // The question goes into the same trail as the loader and the indicator, which
                // lets a test prove that the user is asked before the loader appears.
                trail << QStringLiteral("askContact");
                for (const TrustedContactState& contact : contacts) offered << contact.name;
                co_return answer;
            },
            record("onNoContactToInvite"), record("onContactNotConfirmed"), record("onSuccess"), recordError()));
    }
    // find gives a pointer to the stored shared pointer, hence the two dereferences. The shared
    // vault must still be in the engine: after a leave, find gives null and this must not be
    // called.
    const PersoSharedVaultOrchestrator& shared(const PersoVaultEngine& engine) {
        return **engine.sharedVaults.find(kItemShared);
    }
    QStringList offered;
};

TEST_F(PersoSharedVaultRecipientStoriesTest, AddingAConfirmedContactInvitesIt) {
    auto engine = vaultWithBob();
    addRecipient(bobRelation);
    EXPECT_EQ(offered, QStringList{"Bob"});
    // The contact is chosen first and the loader is shown only afterwards, so it never covers the
    // choice.
    EXPECT_EQ(trail, QStringList{"askContact"} + kRecipientStorySucceeded);
    // This user is recipient 1, so Bob is added under the next index, 2, with the vault id he gave
    // when he accepted the relationship.
    EXPECT_EQ(sharedServerEvents(),
              (std::vector<TessarynEvent>{SharedVaultRecipientAdditionEvent{2, kBobVault, "Bob"}}));
    EXPECT_EQ(engine->unlockedState()->sharedVaults.find(kItemShared)->recipients.size(), 2u);
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(PersoSharedVaultRecipientStoriesTest, AddingEndsWithoutTheLoaderWhenNobodyCanBeInvitedOrChosen) {
    {
        SCOPED_TRACE("every contact already a recipient");
        // Bob's vault id is already among the recipients, as index 2. He is the only trusted
        // contact, so nobody is left to offer and the story ends without asking.
        vaultWithBob({SharedVaultRecipientAdditionEvent{2, kBobVault, "Bob"}});
        addRecipient(bobRelation);
        EXPECT_EQ(trail, QStringList{"onNoContactToInvite"});
    }
    // Each block compares the whole trail, so the entry left by the first one has to go.
    trail.clear();
    {
        SCOPED_TRACE("nobody chosen");
        // The fake server still holds the shared vault of the first block, with Bob in it.
        // Clearing it lets the next vaultWithBob start with this user as sole recipient.
        sharing.sharedVaults.clear();
        vaultWithBob();
        addRecipient(std::nullopt);
        // A choice of none is a cancellation: no loader, no indicator and no callback, neither
        // success nor error.
        EXPECT_EQ(trail, QStringList{"askContact"});
        EXPECT_TRUE(sharedServerEvents().empty());
    }
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(PersoSharedVaultRecipientStoriesTest, AContactThatHasNotConfirmedIsOfferedButNotInvited) {
    // With false, the vault stores Bob's addition but no confirmation, and the fake server has no
    // acceptance from him either.
    auto engine = vaultWithBob({}, false);
    addRecipient(bobRelation);
    EXPECT_EQ(offered, QStringList{"Bob"});
    // Here the loader does run, since Bob was chosen. An unconfirmed contact is not treated as a
    // failure: the indicator ends in success and a callback of its own replaces onSuccess.
    EXPECT_EQ(trail, (QStringList{"askContact", "loader shown", "SyncState.syncing", "loader hidden",
                                  "SyncState.success", "onContactNotConfirmed"}));
    // Nothing is left waiting in the queue, nothing reached the server, and the recipient list
    // still holds this user alone.
    EXPECT_TRUE(shared(*engine).content().eventQueue.empty());
    EXPECT_TRUE(sharedServerEvents().empty());
    EXPECT_EQ(shared(*engine).recipients().size(), 1u);
}

// The five stories, run on the recipient given (its index) and the element.
struct RecipientStoryCase {
    // Must be the story's exact name: it labels the trace and is also compared with the context of
    // the error report.
    const char* name;
    // The fixture is passed in at each run rather than captured, because the list of cases is
    // static and outlives the fixture of a single test.
    std::function<QCoro::Task<>(RecipientStoriesTest&, int64_t, const QString&)> run;
};

const std::vector<RecipientStoryCase>& recipientStoryCases() {
    // Built once and shared by the tests that loop over it. The add story ignores the index, since
    // it takes its recipient from the contact chosen, while the others act on the index they are
    // given.
    static const std::vector<RecipientStoryCase> cases = {
        {"storyPersoSharedVaultAddRecipient",
         [](RecipientStoriesTest& t, int64_t, const QString& id) {
             return Stories::storyPersoSharedVaultAddRecipient(
                 id,
                 [&t](std::vector<TrustedContactState>) -> QCoro::Task<std::optional<QString>> {
                     // Always answers with Bob, read through the fixture when the question is
                     // asked, so the relationship is the one made by the latest vaultWithBob.
                     co_return t.bobRelation;
                 },
                 t.record("onNoContactToInvite"), t.record("onContactNotConfirmed"), t.record("onSuccess"),
                 t.recordError());
         }},
        {"storyPersoSharedVaultGiveOwnership",
         [](RecipientStoriesTest& t, int64_t idx, const QString& id) {
             return Stories::storyPersoSharedVaultGiveOwnership({idx, "B", "vault-b"}, id, t.record("onSuccess"),
                                                                t.recordError());
         }},
        {"storyPersoSharedVaultRemoveOwnership",
         [](RecipientStoriesTest& t, int64_t idx, const QString& id) {
             return Stories::storyPersoSharedVaultRemoveOwnership({idx, "B", "vault-b"}, id, t.record("onSuccess"),
                                                                  t.recordError());
         }},
        {"storyPersoSharedVaultExcludeRecipient",
         [](RecipientStoriesTest& t, int64_t idx, const QString& id) {
             return Stories::storyPersoSharedVaultExcludeRecipient({idx, "B", "vault-b"}, id, t.record("onSuccess"),
                                                                   t.recordError());
         }},
        {"storyPersoSharedVaultLeave",
         [](RecipientStoriesTest& t, int64_t idx, const QString& id) {
             return Stories::storyPersoSharedVaultLeave(idx, id, t.record("onSuccess"), t.recordError());
         }},
    };
    return cases;
}

TEST_F(PersoSharedVaultRecipientStoriesTest, WithoutACurrentVaultNoStoryDoesAnything) {
    // The shared vault has a second recipient, so each story would have a target. The last
    // argument keeps the vault from being current, and that alone must stop them.
    auto engine = vaultWithBob({SharedVaultRecipientAdditionEvent{2, "vault-b", "B"}}, true, 1, false);
    for (const RecipientStoryCase& c : recipientStoryCases()) {
        SCOPED_TRACE(c.name);
        runTask(c.run(*this, 2, kItemShared));
    }
    // An empty trail means that not even onError is called: having no current vault is a silent
    // return, not a failure.
    EXPECT_TRUE(trail.empty());
    EXPECT_TRUE(shared(*engine).content().eventQueue.empty());
    EXPECT_TRUE(sharedServerEvents().empty());
    // The personal vault's own events are checked as well as the shared ones, because leaving
    // would write a drop event there.
    EXPECT_TRUE(serverEvents().empty());
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(PersoSharedVaultRecipientStoriesTest, AnyFailureReachesOnErrorAndIsReportedUnderTheStorysName) {
    // The element names a shared vault the vault does not have: the engine's
    // own error, typed. A Pro vault current instead: an error of no type of
    // the system's, given as null.
    for (const bool proCurrent : {false, true}) {
        for (const RecipientStoryCase& c : recipientStoryCases()) {
            SCOPED_TRACE(std::string(c.name) + (proCurrent ? " (Pro vault current)" : ""));
            // Every pass builds the same shared vault again, so the server's copy from the
            // previous pass is removed first.
            sharing.sharedVaults.clear();
            auto engine = vaultWithBob({SharedVaultRecipientAdditionEvent{2, "vault-b", "B"}});
            // Runs after vaultWithBob, which makes the personal vault current; in the other order
            // the Pro choice would be overwritten.
            if (proCurrent) setCurrentVault(1, true);
            // The previous pass ended in a failure state. Both resets write to the trail through
            // the fixture's subscriptions, so they must come before the trail is cleared.
            hideLoader();
            syncLoaderSuccess();
            trail.clear();
            errorType.reset();
            m_reporter->reports.clear();
            // With the Pro vault current the id is a shared vault that does exist, so the failure
            // can only come from the kind of vault. Otherwise the id itself is the cause.
            runTask(c.run(*this, 2, proCurrent ? kItemShared : QStringLiteral("9_9/1_3_1")));

            // The add story fails before the loader: it cannot list the contacts (StateError).
            const bool adding = std::string(c.name) == "storyPersoSharedVaultAddRecipient";
            // For the add story the trail is just the failed indicator and onError, without
            // askContact or the loader. The other four give the full failed sequence.
            EXPECT_EQ(trail, adding ? QStringList({"SyncState.failure", "onError"}) : kRecipientStoryFailed);
            // Giving ownership on "9_9/1_3_1" expects the name of UnknownSharedVaultException. The
            // add story on the same id expects "", which recordError stores for a null error, and
            // so does every story under the Pro vault.
            EXPECT_EQ(errorType, proCurrent || adding
                                     ? std::optional<std::string>("")
                                     : std::optional<std::string>(typeid(UnknownSharedVaultException).name()));
            // Stops the test unless there is exactly one report, since the next line reads the
            // first.
            ASSERT_EQ(m_reporter->reports.size(), 1u);
            EXPECT_EQ(m_reporter->reports[0].context, QString::fromLatin1(c.name));
            EXPECT_TRUE(shared(*engine).content().eventQueue.empty());
            EXPECT_TRUE(m_reporter->logs.empty());
        }
    }
}

TEST_F(PersoSharedVaultRecipientStoriesTest, AServerFailureGivesTheTypedError) {
    auto engine = vaultWithBob({SharedVaultRecipientAdditionEvent{2, "vault-b", "B"}});
    // Only the next request to this endpoint fails, with status 500, so building the vault above
    // is not affected.
    fake.failNext(QStringLiteral("remove-recipient-from-shared-vault"), testsupport::FakeReply::status(500));
    runTask(Stories::storyPersoSharedVaultExcludeRecipient({2, "B", "vault-b"}, kItemShared, record("onSuccess"),
                                                           recordError()));
    EXPECT_EQ(trail, kRecipientStoryFailed);
    EXPECT_EQ(errorType, std::optional<std::string>(typeid(ServerInternalErrorException).name()));
    // Counts the reports under the story's name only, so a report made elsewhere under another
    // context does not disturb the check.
    EXPECT_EQ(reportsUnder(QStringLiteral("storyPersoSharedVaultExcludeRecipient")), 1u);
    // The removal went out before the server's request failed.
    EXPECT_EQ(shared(*engine).recipients().size(), 1u);
    EXPECT_TRUE(shared(*engine).content().eventQueue.empty());
}

TEST_F(PersoSharedVaultRecipientStoriesTest, AnOwnerGivesAndTakesOwnership) {
    auto engine = vaultWithBob({SharedVaultRecipientAdditionEvent{2, "vault-b", "B"}});
    // Ownership is given through the id of an element inside the shared vault and removed below
    // through the shared vault's own id: both forms must reach the same vault.
    runTask(Stories::storyPersoSharedVaultGiveOwnership({2, "B", "vault-b"}, kItemShared + "/1_3_1",
                                                        record("onSuccess"), recordError()));
    EXPECT_EQ(Stories::storyGetRecipientAccessLevel(kItemShared + "/1_3_1", 2), OwnerAccess);
    EXPECT_EQ(trail, kRecipientStorySucceeded);
    // The second story is compared with a full sequence of its own, so the first one's entries are
    // dropped.
    trail.clear();
    runTask(Stories::storyPersoSharedVaultRemoveOwnership({2, "B", "vault-b"}, kItemShared, record("onSuccess"),
                                                          recordError()));
    EXPECT_EQ(trail, kRecipientStorySucceeded);
    EXPECT_EQ(Stories::storyGetRecipientAccessLevel(kItemShared, 2), ReaderAccess);
    // The level going from owner back to reader could be local only. This proves that both events
    // reached the server, in order and once each.
    EXPECT_EQ(sharedServerEvents(),
              (std::vector<TessarynEvent>{GiveSharedVaultOwnershipEvent{2}, RemoveSharedVaultOwnershipEvent{2}}));
}

TEST_F(PersoSharedVaultRecipientStoriesTest, AReaderLeavesButCannotExclude) {
    // This user is recipient 2 here, and a recipient starts as a reader until ownership is given.
    // Recipient 3 is there to be the target of the refused exclusion.
    auto engine = vaultWithBob({SharedVaultRecipientAdditionEvent{3, "vault-c", "C"}}, true, 2);
    runTask(Stories::storyPersoSharedVaultExcludeRecipient({3, "C", "vault-c"}, kItemShared, record("onSuccess"),
                                                           recordError()));
    EXPECT_EQ(trail, kRecipientStoryFailed);
    EXPECT_EQ(errorType, std::optional<std::string>(typeid(NotSharedVaultOwnerException).name()));
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].message, QStringLiteral("You must be owner to remove a recipient."));
    // The refusal comes before the server is asked to remove anyone.
    EXPECT_TRUE(sharing.sharedVault(sharedServerId).removedRecipients.empty());

    trail.clear();
    runTask(Stories::storyPersoSharedVaultLeave(2, kItemShared, record("onSuccess"), recordError()));
    EXPECT_EQ(trail, kRecipientStorySucceeded);
    // Leaving removes this user's own vault id on the server. The list holds just that one, which
    // also confirms that the refused exclusion left nothing behind.
    EXPECT_EQ(sharing.sharedVault(sharedServerId).removedRecipients, (std::vector<QString>{vaultId}));
    // The personal vault records the drop, so the shared vault disappears from it as well as from
    // the server's recipient list.
    EXPECT_EQ(serverEvents(), (std::vector<TessarynEvent>{SharedVaultDropEvent{kItemShared}}));
    // The shared vault must go both from the engine's live map and from the state published to the
    // screens.
    EXPECT_EQ(engine->sharedVaults.find(kItemShared), nullptr);
    EXPECT_EQ(engine->unlockedState()->sharedVaults.find(kItemShared), nullptr);
}

TEST_F(PersoSharedVaultRecipientStoriesTest, AccessLevelsOfTheCurrentPersonalVault) {
    // Runs before vaultWithBob has made a vault current. Unlike the recipient stories, which then
    // do nothing, this query must return a level and so throws.
    EXPECT_THROW(Stories::storyGetMyAccessLevel(QStringLiteral("1_3")), StateError);
    // This user is recipient 2, recipient 1 the owner; recipient 2 is given ownership later.
    auto engine = vaultWithBob({}, true, 2);
    struct Case {
        QString elementId;
        AccessLevel expected;
    };
    // "1_3" and the bare "3_2" are elements of the personal vault itself, which this user owns.
    // "3_2/1_3_1" lies inside the shared vault, where recipient 2 only reads. An unknown shared
    // vault gives the lowest level instead of an error.
    const std::vector<Case> before = {{"1_3", OwnerAccess}, {kItemShared + "/1_3_1", ReaderAccess},
                                      {kItemShared, OwnerAccess}, {"9_9/1_3_1", ReaderAccess}};
    for (const Case& c : before)
        EXPECT_EQ(Stories::storyGetMyAccessLevel(c.elementId), c.expected) << c.elementId.toStdString();
    EXPECT_EQ(Stories::storyGetRecipientAccessLevel(kItemShared + "/1_3_1", 1), OwnerAccess);
    EXPECT_EQ(Stories::storyGetRecipientAccessLevel(kItemShared + "/1_3_1", 2), ReaderAccess);
    // Asking about a given recipient is stricter than asking about oneself: the same unknown id
    // that gave reader access above throws here.
    EXPECT_THROW(Stories::storyGetRecipientAccessLevel("9_9/1_3_1", 1), UnknownSharedVaultException);

    const PersoSharedVaultOrchestratorPtr& vault = *engine->sharedVaults.find(kItemShared);
    // The event goes straight into the shared vault without a story. The recipient list is derived
    // from the events, so it is refreshed before the level is read again.
    vault->addEvent(GiveSharedVaultOwnershipEvent{2});
    vault->_refreshVaultRecipientList();
    EXPECT_EQ(Stories::storyGetMyAccessLevel(kItemShared + "/1_3_1"), OwnerAccess);
    EXPECT_EQ(Stories::storyGetMyAccessLevel(QStringLiteral("1_3")), OwnerAccess);
}

}  // namespace
