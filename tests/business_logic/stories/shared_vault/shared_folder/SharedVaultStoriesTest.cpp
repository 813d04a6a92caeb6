// The shared-folder and shared-item stories in a personal vault: the steps
// that end a story before its change (one-time-password keys, confirmations,
// target folders, missing vault, unexpected kinds), the order of report and
// callback on failure, the ownership a personal shared vault's renaming
// needs, the access-level hook, and one shared folder's and one shared item's
// life through the stories against the fake personal server.

#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoriesTestFixture.h"

#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_to_ui_model/EmptyListElementState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/recipients/ProSharedVaultRecipientStories.h"
#include "business_logic/stories/shared_vault/shared_credential/SharedCredentialStories.h"
#include "business_logic/stories/shared_vault/shared_folder/SharedFolderStories.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace sharedstoriestest;
using testsupport::runTask;

// "3_2" is the shared vault and "0_0" the root folder inside it. Being at namespace scope, it can
// be used in the tables' lambdas without a capture.
const QString kRoot = QStringLiteral("3_2/0_0");

// Only the id and the parent vary. The key is the part that matters: it is what makes a deletion
// stop with onTotpInside.
TessarynEvent withTotp(const QString& id, const QString& parent) {
    return InternetAccountCreationEvent{id,           QStringLiteral("Bank"), {QStringLiteral("https://bank.example")},
                                        "me",         "pw",                   std::nullopt,
                                        TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV")),
                                        parent,       enginetest::kEngineTestDate};
}

class SharedVaultStoriesTest : public PersoStoriesTest {
public:
    // Nothing logged, sent or reported.
    void expectNothingHappened() {
        // The trail is left out on purpose: the story may already have asked the user something,
        // and each test states what that was.
        EXPECT_TRUE(storyLogs().empty());
        EXPECT_TRUE(sentTags().empty());
        EXPECT_TRUE(sharedSentTags().empty());
        EXPECT_TRUE(m_reporter->reports.empty());
    }
    // Looks through the accounts first and the secure codes after them, by full id such as
    // "3_2/1_3_0". An unknown id gives null, which callers assert against before they pass the
    // element to a story.
    CredentialElementStatePtr stateElement(const PersoVaultEngine& engine, const QString& id) {
        const auto state = engine.unlockedState();
        for (const auto& a : state->internetAccounts) {
            if (a->id() == id) return a;
        }
        for (const auto& c : state->secureCodes) {
            if (c->id() == id) return c;
        }
        return nullptr;
    }
};

// ---- steps that end a story before its change ------------------------------------------------

TEST_F(SharedVaultStoriesTest, AOneTimePasswordKeyBelowTheSharedFolderStopsItsDeletionBeforeTheConfirmation) {
    // The account lies two folders deep: the root holds "1_3_0", that holds "1_3_1", and the
    // account is inside it. The search for keys therefore has to go through all levels and not
    // just the root's own children.
    auto engine = currentEngine({}, {FolderCreationEvent{"1_3_0", "Bank", "0_0"},
                                     FolderCreationEvent{"1_3_1", "Accounts", "1_3_0"}, withTotp("1_3_2", "1_3_1")});
    runTask(SharedFolderStories::storyDeleteSharedFolder(kRoot, record("onTotpInside"), answer(true),
                                                         record("onSuccess"), recordTyped(),
                                                         record("onUnexpectedError")));
    // answer(true) would have accepted the deletion, so the missing "askConfirmation" shows that
    // the key stopped the story before the question.
    EXPECT_EQ(trail, QStringList{"onTotpInside"});
    expectNothingHappened();
    EXPECT_EQ(engine->sharedVaults.size(), 1u);
}

// The cases share one engine because none of them may change it; the checks after the loop confirm
// this. Each story must stop at its question, with no loader, no log line and no callback.
TEST_F(SharedVaultStoriesTest, ADeclinedConfirmationOrNoTargetFolderEndsTheStoryWithNothingDone) {
    auto engine = currentEngine({FolderCreationEvent{"3_10", "Target", "0_0"}},
                                {SharedVaultUniqueElementSet{}, itemtest::account(QStringLiteral("1_3_0"), "pw")});
    // The account's id in the shared log is "1_3_0"; in the vault's state it carries the shared
    // vault in front.
    const CredentialElementStatePtr item = stateElement(*engine, QStringLiteral("3_2/1_3_0"));
    ASSERT_TRUE(item);
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> run;
        // The one entry the trail may hold. Anything after it would mean that the story went on
        // after the refusal.
        const char* asked;
    };
    const std::vector<Case> cases = {
        {"storyDeleteSharedFolder",
         [&] {
             return SharedFolderStories::storyDeleteSharedFolder(
                 // The one-element vault shows no root folder: a folder of the vault stands for it.
                 QStringLiteral("3_10"), record("onTotpInside"), answer(false), record("onSuccess"), recordTyped(),
                 record("onUnexpectedError"));
         },
         "askConfirmation"},
        {"storyDeleteSharedCredential",
         [&] {
             return SharedCredentialStories::storyDeleteSharedCredential(item, record("onTotpInside"), answer(false),
                                                                         record("onSuccess"), recordTyped(),
                                                                         record("onUnexpectedError"));
         },
         "askConfirmation"},
        {"storyUnshareCredential",
         [&] {
             return SharedCredentialStories::storyUnshareCredential(item, answer(false), record("onSuccess"),
                                                                    recordTyped(), record("onUnexpectedError"));
         },
         "askConfirmation"},
        {"storyMoveSharedVault",
         [&] {
             // A null folder stands for a choice that was closed without an answer.
             return SharedFolderStories::storyMoveSharedVault(kRoot, "Team", choose(nullptr), record("onSuccess"),
                                                              record("onError"));
         },
         "askTargetFolder"},
        {"storyMoveSharedCredential",
         [&] {
             return SharedCredentialStories::storyMoveSharedCredential(item, choose(nullptr), record("onSuccess"),
                                                                       record("onError"));
         },
         "askTargetFolder"},
        {"storyCreatePersoSharedVaultFolder",
         [&] {
             return SharedFolderStories::storyCreatePersoSharedVaultFolder(
                 [this](QString vaultName) -> QCoro::Task<std::optional<SharedFolderStories::PersoSharedFolderForm>> {
                     trail << QStringLiteral("askForm ") + vaultName;
                     // No form ends the creation in the same way as a declined confirmation. The
                     // proposed name is recorded with the entry, so the expected text covers it
                     // too.
                     co_return std::nullopt;
                 },
                 record("onSuccess"), recordTyped(), record("onUnexpectedError"));
         },
         "askForm "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before recorded, so that one entry can be compared as the whole
        // trail.
        clear();
        runTask(c.run());
        EXPECT_EQ(trail, QStringList{QString::fromLatin1(c.asked)});
        expectNothingHappened();
    }
    EXPECT_EQ(engine->sharedVaults.size(), 1u);
    // Counted on the fake server as well, since a creation that failed halfway could have asked
    // for a shared vault without adding it to the engine.
    EXPECT_EQ(fake.countOf(QStringLiteral("create-shared-vault")), 0u);
}

// Two deletions of single items: a secure code reaches the confirmation, an account with a key
// does not. The first is declined so that nothing has been changed when the second runs.
TEST_F(SharedVaultStoriesTest, OnlyAnInternetAccountWithAKeyIsHeldBackFromDeletion) {
    auto engine = currentEngine(
        {}, {SharedVaultUniqueElementSet{}, SecureCodeCreationEvent{"1_3_0", "Door", "1234", "0_0", std::nullopt}});
    const CredentialElementStatePtr code = stateElement(*engine, QStringLiteral("3_2/1_3_0"));
    ASSERT_TRUE(code);
    runTask(SharedCredentialStories::storyDeleteSharedCredential(code, record("onTotpInside"), answer(false),
                                                                 record("onSuccess"), recordTyped(),
                                                                 record("onUnexpectedError")));
    EXPECT_EQ(trail, QStringList{"askConfirmation"});

    clear();
    // This account is built by hand and is not in the vault. The story still stops for its key, so
    // the check reads the element it was given and comes before any search in the vault.
    const auto keyed = std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
        "3_2/1_3_1", "Bank", "0_0", {}, "me", "pw", std::nullopt, TotpUrlDescriptor::fromSecret("JBFHX9CSUMMI2IFV")});
    // Accepting here makes the check strict: if the key were overlooked, the story would go on to
    // the change and the trail would show it.
    runTask(SharedCredentialStories::storyDeleteSharedCredential(keyed, record("onTotpInside"), answer(true),
                                                                 record("onSuccess"), recordTyped(),
                                                                 record("onUnexpectedError")));
    EXPECT_EQ(trail, QStringList{"onTotpInside"});
    expectNothingHappened();
}

// With no vault chosen these three stories end quietly after their log line: no loader, no report,
// no callback. This differs from a current vault that cannot do the change, where they show the
// loader and call onError.
TEST_F(SharedVaultStoriesTest, WithoutACurrentVaultTheProAccessStoriesOnlyWriteTheirLogLine) {
    using Stories = ProSharedVaultRecipientStories;
    runTask(Stories::storyProSharedVaultLeave(12, 1, record("onSuccess"), record("onError")));
    runTask(Stories::storyProSharedVaultExcludeRecipients({7}, 12, record("onSuccess"), record("onError")));
    runTask(Stories::storyProSharedVaultUpdateRecipientsAccessLevel({7}, 12, OwnerAccess, record("onSuccess"),
                                                                    recordTypedOrNone()));
    EXPECT_EQ(storyLogs(), (QStringList{"storyProSharedVaultLeave", "storyProSharedVaultExcludeRecipient",
                                        "storyProSharedVaultUpdateRecipientsAccessLevel"}));
    EXPECT_TRUE(trail.empty());
}

TEST_F(SharedVaultStoriesTest, ACredentialOfAnUnexpectedKindIsNotUnsharedAndEndsInOnError) {
    // An empty unlocked vault is current, so the failure comes from the kind of element and not
    // from a missing vault.
    currentEngine({}, {});
    runTask(SharedCredentialStories::storyUnshareCredential(std::make_shared<const EmptyListElementState>(),
                                                            answer(true), record("onSuccess"), recordTyped(),
                                                            record("onUnexpectedError")));
    // The kind is refused before the confirmation, which is why "askConfirmation" is missing
    // although answer(true) was passed. The error is one of the system's types and so goes to
    // onError, not to onUnexpectedError.
    EXPECT_EQ(trail, (QStringList{"report storyUnshareCredential", "onError"}));
    EXPECT_EQ(errorType, typeid(UnexpectedCredentialKindException).name());
    EXPECT_TRUE(storyLogs().empty());
}

// ---- report and callback on failure ---------------------------------------------------------

struct FailureOrderRow {
    // Used as the trace text when a row fails. The report's context is written out in end, so its
    // place before or after onError is part of what a row states.
    const char* story;
    std::function<QCoro::Task<>(StoryTrail&)> run;
    // Before the loader; then the loader and indicator, then the end.
    QStringList asks;
    // Holds the report and the callback in the order expected of this story; the loop puts the
    // entries of kFailedChange in front of them.
    QStringList end;
    // The class of the error given to the callback, "" for null, none when it gets none.
    std::optional<std::string> error;
};

// The part of the trail that all failing changes share. The change fails while the loader is
// shown, so the loader is hidden before the indicator turns to failure.
const QStringList kFailedChange = {"loader shown", "SyncState.syncing", "loader hidden", "SyncState.failure"};

// A locked vault has no state to take an item from, so one is made by hand. A secure code is
// chosen because it cannot carry a one-time-password key: the deletion then gets past its key
// check and reaches the confirmation and the change.
CredentialElementStatePtr lockedVaultCode() {
    return std::make_shared<const SecureCodeState>(
        SecureCodeState::Fields{"3_2/1_3_0", "Door", "0_0", "1234", std::nullopt, true});
}

// The table fixes an order that differs between stories: the exclusion, the access level and the
// leaving by number call onError before the report, and the other rows report first. A story
// changed to the other order fails its row.
TEST_F(SharedVaultStoriesTest, EachStoryReportsAndCallsBackInItsOwnOrder) {
    // A locked vault is current: every change fails with VaultLockedException
    // (the deletion of a folder finds no folder in the tree).
    vaultListOrchestrator().persoVaultOrchestrators[1] = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    // Makes the engine created just above the current one. It was not unlocked, which is the cause
    // of every failure in the table.
    setCurrentVault(1, false);
    // The recorders keep the class of an error as its typeid name, so the expected value is taken
    // in the same form.
    const std::string locked = typeid(VaultLockedException).name();
    const auto target = folderForDisplay(QStringLiteral("3_10"), "Target");
    using P = ProSharedVaultRecipientStories;
    const std::vector<FailureOrderRow> rows = {
        {"storyCreatePersoSharedVaultFolder",
         [](StoryTrail& t) {
             return SharedFolderStories::storyCreatePersoSharedVaultFolder(
                 [](QString) -> QCoro::Task<std::optional<SharedFolderStories::PersoSharedFolderForm>> {
                     // The form is given at once and leaves no entry, so this row has no asks. An
                     // empty form would end the story before the change and hide the failure.
                     co_return SharedFolderStories::PersoSharedFolderForm{"F", "Me"};
                 },
                 t.record("onSuccess"), t.recordTyped(), t.record("onUnexpectedError"));
         },
         {}, {"report storyCreatePersoSharedVaultFolder", "onError"}, locked},
        {"storyCreateProSharedVaultFolder",
         [](StoryTrail& t) {
             // No question comes first, so the trail starts with the loader. The lock is an error
             // of the system's own types and reaches onError; onUnexpectedError is passed as well
             // and must stay silent.
             return SharedFolderStories::storyCreateProSharedVaultFolder("F", t.record("onSuccess"), t.recordTyped(),
                                                                         t.record("onUnexpectedError"));
         },
         {}, {"report storyCreateProSharedVaultFolder", "onError"}, locked},
        {"storyRenameSharedVault",
         [](StoryTrail& t) {
             // The rename's onError is a plain callback that receives no error, hence std::nullopt
             // as the expected class.
             return SharedFolderStories::storyRenameSharedVault(kRoot, "N", t.record("onSuccess"), t.record("onError"));
         },
         {}, {"report storyRenameSharedVault", "onError"}, std::nullopt},
        {"storyMoveSharedVault",
         [target](StoryTrail& t) {
             // target is captured by value and so belongs to the row's own function.
             return SharedFolderStories::storyMoveSharedVault(kRoot, "Team", t.choose(target), t.record("onSuccess"),
                                                              t.record("onError"));
         },
         {"askTargetFolder"}, {"report storyMoveSharedVault", "onError"}, std::nullopt},
        {"storyLeaveSharedVault",
         [](StoryTrail& t) {
             return SharedFolderStories::storyLeaveSharedVault(kRoot, "Team", t.record("onSuccess"), t.record("onError"));
         },
         {}, {"report storyLeaveSharedVault", "onError"}, std::nullopt},
        {"storyMoveSharedCredential",
         [target](StoryTrail& t) {
             return SharedCredentialStories::storyMoveSharedCredential(lockedVaultCode(), t.choose(target),
                                                                       t.record("onSuccess"), t.record("onError"));
         },
         {"askTargetFolder"}, {"report storyMoveSharedCredential", "onError"}, std::nullopt},
        {"storyLeaveSharedCredential",
         [](StoryTrail& t) {
             return SharedCredentialStories::storyLeaveSharedCredential(lockedVaultCode(), t.record("onSuccess"),
                                                                        t.record("onError"));
         },
         {}, {"report storyLeaveSharedCredential", "onError"}, std::nullopt},
        {"storyDeleteSharedCredential",
         [](StoryTrail& t) {
             // The confirmation is accepted and stands before the loader in the trail, so the lock
             // is met only after the user has agreed.
             return SharedCredentialStories::storyDeleteSharedCredential(
                 lockedVaultCode(), t.record("onTotpInside"), t.answer(true), t.record("onSuccess"), t.recordTyped(),
                 t.record("onUnexpectedError"));
         },
         {"askConfirmation"}, {"report storyDeleteSharedCredential", "onError"}, locked},
        {"storyUnshareCredential",
         [](StoryTrail& t) {
             return SharedCredentialStories::storyUnshareCredential(lockedVaultCode(), t.answer(true),
                                                                    t.record("onSuccess"), t.recordTyped(),
                                                                    t.record("onUnexpectedError"));
         },
         {"askConfirmation"}, {"report storyUnshareCredential", "onError"}, locked},
        {"storyProSharedVaultAddRecipients",
         [](StoryTrail& t) {
             // Both recipient callbacks are null, which works here because the story fails before
             // it has an outcome to tell for any address.
             return P::storyProSharedVaultAddRecipients({"bob@company.example"}, 12, nullptr, nullptr,
                                                        t.record("onSuccess"), t.record("onError"));
         },
         {}, {"report storyProSharedVaultAddRecipients", "onError"}, std::nullopt},
        {"storyProSharedVaultExcludeRecipients",
         [](StoryTrail& t) {
             return P::storyProSharedVaultExcludeRecipients({7}, 12, t.record("onSuccess"), t.record("onError"));
         },
         {}, {"onError", "report storyProSharedVaultExcludeRecipients"}, std::nullopt},
        {"storyProSharedVaultUpdateRecipientsAccessLevel",
         [](StoryTrail& t) {
             // The callback gets the VaultLockedException itself. Further down the same story is
             // run again with a callback that gets no error, and the two results must stay
             // distinguishable.
             return P::storyProSharedVaultUpdateRecipientsAccessLevel({7}, 12, ReaderAccess, t.record("onSuccess"),
                                                                      t.recordTypedOrNone());
         },
         {}, {"onError", "report storyProSharedVaultUpdateRecipientsAccessLevel"}, locked},
        {"storyProSharedVaultLeave",
         [](StoryTrail& t) { return P::storyProSharedVaultLeave(12, 1, t.record("onSuccess"), t.record("onError")); },
         {}, {"onError", "report storyProSharedVaultLeave"}, std::nullopt},
    };
    for (const FailureOrderRow& row : rows) {
        SCOPED_TRACE(row.story);
        clear();
        runTask(row.run(*this));
        // For storyMoveSharedVault this gives "askTargetFolder", the four entries of
        // kFailedChange, "report storyMoveSharedVault" and "onError".
        EXPECT_EQ(trail, row.asks + kFailedChange + row.end);
        // Rows that expect no class follow rows that recorded one, so this relies on clear()
        // having reset errorType before each run.
        EXPECT_EQ(errorType, row.error);
    }

    // The deletion of a folder the tree does not show fails before its confirmation and loader.
    clear();
    runTask(SharedFolderStories::storyDeleteSharedFolder(kRoot, record("onTotpInside"), answer(true),
                                                         record("onSuccess"), recordTyped(),
                                                         record("onUnexpectedError")));
    // No loader entries are expected: the folder is looked up in the tree first, and a locked
    // vault shows none.
    EXPECT_EQ(trail, (QStringList{"report storyDeleteSharedFolder", "onError"}));

    // No current vault: an error of no type of the system's.
    currentVault().setValue(std::nullopt);
    clear();
    runTask(SharedFolderStories::storyCreateProSharedVaultFolder("F", record("onSuccess"), recordTyped(),
                                                                 record("onUnexpectedError")));
    // The same story ended in onError with the locked vault. Without a vault the error is not of
    // the system's types, so it goes to onUnexpectedError instead.
    EXPECT_EQ(trail, (kFailedChange + QStringList{"report storyCreateProSharedVaultFolder", "onUnexpectedError"}));
    vaultListOrchestrator().persoVaultOrchestrators.erase(1);
    // Without a current vault the access-level story would end after its log line, as an earlier
    // test shows. To make it fail, a vault has to be current whose engine is missing, so the
    // engine is erased first and the vault chosen after that.
    setCurrentVault(1, true);
    clear();
    runTask(ProSharedVaultRecipientStories::storyProSharedVaultUpdateRecipientsAccessLevel(
        {7}, 12, ReaderAccess, record("onSuccess"), recordTypedOrNone()));
    EXPECT_EQ(trail, (kFailedChange + QStringList{"onError", "report storyProSharedVaultUpdateRecipientsAccessLevel"}));
    // The empty text means that the callback was called with a null error. std::nullopt would mean
    // that no class was recorded at all.
    EXPECT_EQ(errorType, std::optional<std::string>(""));
}

// ---- ownership ------------------------------------------------------------------------------

TEST_F(SharedVaultStoriesTest, AMemberWhoDoesNotOwnThePersonalSharedVaultCannotRenameIt) {
    // The last argument makes someone else the owner of the shared vault, so the user is a plain
    // member of it.
    auto engine = currentEngine({}, {}, 2);
    runTask(SharedFolderStories::storyRenameSharedVault(kRoot, QStringLiteral("Mine"), record("onSuccess"),
                                                        record("onError")));
    // The refusal comes from inside the change, so the loader is shown and hidden again. The log
    // line and the attempt itself are not held back by the missing ownership.
    EXPECT_EQ(trail, (kFailedChange + QStringList{"report storyRenameSharedVault", "onError"}));
    // Asserted and not just expected, because the next line reads the first report.
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].message, QStringLiteral("You must be owner to rename a shared vault."));
    // Nothing is queued and nothing sent, so the refused name cannot reach the other members with
    // a later synchronisation either.
    EXPECT_TRUE(sharedQueueOf(*engine).empty());
    EXPECT_TRUE(sharedSentTags().empty());
}

// ---- the access level -----------------------------------------------------------------------

TEST_F(SharedVaultStoriesTest, TheAccessLevelFollowsTheCurrentPersonalVault) {
    EXPECT_EQ(useAccessLevel(QStringLiteral("3_5")), BlindAccess) << "no current vault";
    // Both hooks are made before a vault is current. The first follows the vault from then on; the
    // second keeps what it read now, which the "read once" check below relies on.
    UseAccessLevel hook(kRoot, true);
    UseAccessLevel once(kRoot, false);
    QSignalSpy changed(&hook, &UseAccessLevel::changed);
    EXPECT_EQ(hook.level(), BlindAccess);

    auto engine = currentEngine({}, {}, 2);
    // An id without "/" belongs to the user's own vault, so the user is its owner even while being
    // a mere member of the shared vault.
    EXPECT_EQ(useAccessLevel(QStringLiteral("3_5")), OwnerAccess);
    // The fallback of a personal vault is ReaderAccess, where a Pro vault answers BlindAccess.
    EXPECT_EQ(useAccessLevel(QStringLiteral("9_9/1_3_1")), ReaderAccess) << "a shared vault the vault does not hold";
    EXPECT_EQ(useAccessLevel(kRoot), ReaderAccess);
    EXPECT_EQ(hook.level(), ReaderAccess);
    // One signal for the step from blind to reader. Making the engine current may touch the state
    // several times, but the level changes once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(once.level(), BlindAccess) << "read once";

    // After leaving, the id names a shared vault the vault no longer holds. The answer stays
    // ReaderAccess, now from the fallback and not from a membership.
    runTask(SharedFolderStories::storyLeaveSharedVault(kRoot, "Team", record("onSuccess"), record("onError")));
    EXPECT_EQ(useAccessLevel(kRoot), ReaderAccess) << "gone: the personal fallback";
    currentVault().setValue(std::nullopt);
    EXPECT_EQ(hook.level(), BlindAccess);
}

// ---- a shared folder's and a shared item's life ---------------------------------------------

TEST_F(SharedVaultStoriesTest, ASharedFolderIsMadeRenamedAndAnItemSharedAloneComesBack) {
    // The vault starts with one account of its own and no shared vault, so every shared vault seen
    // later was made in this test.
    auto engine = currentEngineWithoutSharedVault({itemtest::account(QStringLiteral("3_7"), "wifi pw")});
    runTask(SharedFolderStories::storyCreatePersoSharedVaultFolder(
        [](QString) -> QCoro::Task<std::optional<SharedFolderStories::PersoSharedFolderForm>> {
            co_return SharedFolderStories::PersoSharedFolderForm{QStringLiteral("Family"), QStringLiteral("Me")};
        },
        record("onSuccess"), recordTyped(), record("onUnexpectedError")));
    // An assertion, because the lines below need the new shared vault. In a creation onSuccess
    // comes while the loader is still shown.
    ASSERT_EQ(trail, (QStringList{"loader shown", "SyncState.syncing", "onSuccess", "loader hidden",
                                  "SyncState.success"}));
    ASSERT_EQ(engine->sharedVaults.size(), 1u);
    // The id is made during the creation, so it is read from the map, whose single entry has just
    // been asserted.
    const QString family = engine->sharedVaults.begin()->first;

    clear();
    // The root folder of a shared vault is its id followed by "/0_0", in the same form as kRoot.
    runTask(SharedFolderStories::storyRenameSharedVault(family + "/0_0", QStringLiteral("Home"), record("onSuccess"),
                                                        record("onError")));
    EXPECT_EQ(trail, kStorySucceeded);
    EXPECT_EQ(engine->unlockedState()->sharedVaults.find(family)->name, QStringLiteral("Home"));

    // Shares the account alone, in a second shared vault beside the folder's. The engine is called
    // directly, since this step only prepares the unsharing.
    runTask(engine->setupSharedVaultWithUniqueInternetAccount(QStringLiteral("3_7"), QStringLiteral("0_0"), "Me"));
    const auto accounts = engine->unlockedState()->internetAccounts;
    // Still one account: sharing moved it into the shared vault and left no copy in the main one.
    ASSERT_EQ(accounts.size(), 1u);
    ASSERT_TRUE(accounts[0]->isShared());
    ASSERT_TRUE(accounts[0]->isOneElementSharedVault());

    clear();
    runTask(SharedCredentialStories::storyUnshareCredential(accounts[0], answer(true), record("onSuccess"),
                                                            recordTyped(), record("onUnexpectedError")));
    EXPECT_EQ(trail, QStringList{"askConfirmation"} + kStorySucceeded);
    const auto back = engine->unlockedState()->internetAccounts;
    // Again exactly one, so the unsharing neither lost the account nor left it in both places.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_FALSE(back[0]->isShared());
    // The account comes back under the main vault's root with its password unchanged, so its
    // content was carried over and not just its name.
    EXPECT_EQ(back[0]->parentID(), QStringLiteral("0_0"));
    EXPECT_EQ(back[0]->password(), QStringLiteral("wifi pw"));
    EXPECT_EQ(engine->sharedVaults.size(), 1u) << "only the folder's shared vault is left";
    // With the queue empty, the recreated account has been sent and does not exist on this device
    // alone.
    EXPECT_TRUE(queueOf(*engine).empty());
    EXPECT_TRUE(m_reporter->reports.empty());
}

}  // namespace
