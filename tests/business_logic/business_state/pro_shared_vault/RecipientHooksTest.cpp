/*
 * Exercises the hooks that load the recipients, the recipient candidates and the recipient count
 * of a shared vault, using scripted orchestrators in place of real ones. The fixture installs a
 * personal vault at index 2 and Pro vaults at 5 and 6; a test then chooses the current one, and
 * the hooks turn to that vault's orchestrator. An answer, failure or gate has to be set before the
 * step that starts a request, because an ungated request finishes within that step. A gate holds a
 * request open, which makes the loading state and late answers observable.
 */
#include "business_logic/business_state/devices/ScriptedOrchestrators.h"

#include "business_logic/business_state/pro_shared_vault/RecipientHooks.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace scriptedtest;

namespace {

ProSharedVaultRecipientWithEmail recipientHooksRecipient(int64_t id, const QString& email) {
    return {id, email, ReaderAccess};
}

class RecipientHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        perso = ScriptedPersoOrchestrator::make(2, QStringLiteral("Perso"));
        pro = ScriptedProOrchestrator::make(5, QStringLiteral("Bank"), QStringLiteral("a@bank.example"));
        otherPro = ScriptedProOrchestrator::make(6, QStringLiteral("Other"), QStringLiteral("b@other.example"));
        installVaults({perso}, {pro, otherPro});
    }
    // The vault list and the current vault outlive a fixture object, so they are reset here;
    // otherwise the next test would start with this test's vaults.
    void TearDown() override { vaultlisttest::resetVaultListValues(); }

    ScopedRecordingReporter reporter;
    std::shared_ptr<ScriptedPersoOrchestrator> perso;
    std::shared_ptr<ScriptedProOrchestrator> pro;
    std::shared_ptr<ScriptedProOrchestrator> otherPro;
};

TEST_F(RecipientHooksTest, RecipientListLoadsThenShowsTheListAndReloadsAfterAnError) {
    pro->recipients.failure = std::make_exception_ptr(std::runtime_error("server down"));
    UseProSharedVaultRecipientList hook(12);
    EXPECT_TRUE(hook.result().is<RecipientListLoading>());  // no current vault: nothing asked
    EXPECT_EQ(pro->recipients.calls, 0);

    // Making vault 5 current is what starts the request. Nothing gates it, so the scripted failure
    // has already become the hook's result on the next line.
    setCurrentVault(5, true);
    EXPECT_TRUE(hook.result().is<RecipientListError>());
    // A single entry of 12 shows both that the id given to the constructor reached the
    // orchestrator and that it was asked once.
    EXPECT_EQ(pro->askedSharedVaults, std::vector<int64_t>{12});
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("useProSharedVaultRecipientList"));

    pro->recipients.failure = nullptr;
    pro->recipients.answer = {recipientHooksRecipient(1, "a@bank.example"), recipientHooksRecipient(2, "c@bank.example")};
    testsupport::Gate gate;
    // Without the gate the reload would finish inside reload() and the loading state could not be
    // seen.
    pro->recipients.gate = &gate;
    // The error result is copied by value, so reload() is called on an object that stays as it is
    // while the hook moves on to its loading result.
    const RecipientListResult failed = hook.result();
    failed.reload();
    EXPECT_TRUE(hook.result().is<RecipientListLoading>());
    gate.open();
    ASSERT_TRUE(hook.result().is<RecipientList>());
    EXPECT_EQ(std::get<RecipientList>(hook.result().kind).recipients, pro->recipients.answer);
}

TEST_F(RecipientHooksTest, RecipientsOfAVaultNoLongerCurrentAreDropped) {
    testsupport::Gate slow;
    pro->recipients.gate = &slow;
    pro->recipients.answer = {recipientHooksRecipient(1, "old@bank.example")};
    otherPro->recipients.answer = {recipientHooksRecipient(2, "new@other.example")};
    setCurrentVault(5, true);
    UseProSharedVaultRecipientList hook(12);
    setCurrentVault(6, true);
    // By now vault 6 has answered without a gate, so the held answer of vault 5 arrives last. It
    // must not overwrite the newer list: the hook has to show recipient 2, not recipient 1.
    slow.open();
    ASSERT_TRUE(hook.result().is<RecipientList>());
    EXPECT_EQ(std::get<RecipientList>(hook.result().kind).recipients, otherPro->recipients.answer);
}

TEST_F(RecipientHooksTest, CandidatesAreSearchedFromTheThirdCharacter) {
    setCurrentVault(5, true);
    pro->candidates.answer = {QStringLiteral("alice@bank.example")};
    UseProSharedVaultRecipientCandidateList hook(12, QString());
    hook.setTypedText(QStringLiteral("a"));
    hook.setTypedText(QStringLiteral("al"));
    EXPECT_TRUE(pro->searchedTexts.isEmpty());
    // With one or two characters typed the hook holds a candidate list rather than a loading
    // result, since no search is under way.
    ASSERT_TRUE(hook.result().is<RecipientCandidateList>());
    hook.setTypedText(QStringLiteral("ali"));
    EXPECT_EQ(pro->searchedTexts, QStringList{"ali"});
    EXPECT_EQ(std::get<RecipientCandidateList>(hook.result().kind).candidates, pro->candidates.answer);

    // Going back under three characters keeps the last candidates.
    hook.setTypedText(QStringLiteral("al"));
    EXPECT_EQ(std::get<RecipientCandidateList>(hook.result().kind).candidates, pro->candidates.answer);
    // The count is still 1 after "ali" became "al", so shortening the text started no second
    // search.
    EXPECT_EQ(pro->searchedTexts.size(), 1);
}

TEST_F(RecipientHooksTest, AFailedSearchFollowedByASuccessfulOneShowsTheCandidates) {
    setCurrentVault(5, true);
    pro->candidates.failure = std::make_exception_ptr(std::runtime_error("server down"));
    // The initial text already has three characters, so the constructor itself starts the search
    // and the failure must be scripted before it.
    UseProSharedVaultRecipientCandidateList hook(12, QStringLiteral("bob"));
    EXPECT_TRUE(hook.result().is<RecipientCandidateListError>());
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("useProSharedVaultRecipientCandidateList"));
    pro->candidates.failure = nullptr;
    pro->candidates.answer = {QStringLiteral("bob@bank.example")};
    // A fourth character makes a new search text, and its success has to replace the error left by
    // "bob".
    hook.setTypedText(QStringLiteral("bob@"));
    ASSERT_TRUE(hook.result().is<RecipientCandidateList>());
    EXPECT_EQ(std::get<RecipientCandidateList>(hook.result().kind).candidates, pro->candidates.answer);
}

TEST_F(RecipientHooksTest, ASearchForTextNoLongerTypedIsDropped) {
    setCurrentVault(5, true);
    testsupport::Gate slow;
    pro->candidates.gate = &slow;
    pro->candidates.answer = {QStringLiteral("old@bank.example")};
    UseProSharedVaultRecipientCandidateList hook(12, QStringLiteral("old"));
    EXPECT_TRUE(hook.result().is<RecipientCandidateListLoading>());
    hook.setTypedText(QStringLiteral("ol"));  // no new search: nothing loads any more
    EXPECT_TRUE(hook.result().is<RecipientCandidateList>());
    slow.open();
    // The answer for "old" arrives while "ol" is typed, so its candidate is discarded and the list
    // remains empty.
    EXPECT_TRUE(std::get<RecipientCandidateList>(hook.result().kind).candidates.isEmpty());
}

TEST_F(RecipientHooksTest, RecipientCountOfTheSharedVaultHoldingTheElement) {
    // The part of the element id before the slash selects the shared vault: "1_4" is the key
    // published below, and "sv12/7" further down leads to the Pro shared vault 12.
    UseSharedVaultRecipientCount personal(QStringLiteral("1_4/2_1_7"));
    EXPECT_EQ(personal.count(), 0);  // no current vault

    setCurrentVault(2, false);
    EXPECT_FALSE(personal.count().has_value());  // locked
    InsertionOrderedMap<SharedVaultDTO> sharedVaults;
    sharedVaults.set(QStringLiteral("1_4"),
                     SharedVaultDTO{QStringLiteral("Family"),
                                    {PersoSharedVaultRecipient{0, QStringLiteral("Me"), QStringLiteral("srv-me")},
                                     PersoSharedVaultRecipient{1, QStringLiteral("Bob"), QStringLiteral("srv-1")}}});
    // Publishing a state ends the locked phase. The count covers each listed recipient, "Me"
    // included, which gives 2.
    perso->publish(persoState({}, {}, std::move(sharedVaults)));
    EXPECT_EQ(personal.count(), 2);
    UseSharedVaultRecipientCount unknown(QStringLiteral("9_9/2_1_7"));
    // A shared vault missing from the published state gives no value, which differs from the 0
    // returned when no vault is current.
    EXPECT_FALSE(unknown.count().has_value());

    UseSharedVaultRecipientCount proElement(QStringLiteral("sv12/7"));
    setCurrentVault(5, true);
    // Vault 5 is current but its recipient counts have not been set yet, so the result is unknown
    // rather than 0.
    EXPECT_FALSE(proElement.count().has_value());
    pro->nbRecipients.setValue(std::make_shared<const std::map<int64_t, int64_t>>(std::map<int64_t, int64_t>{{12, 3}}));
    EXPECT_EQ(proElement.count(), 3);
}

}  // namespace
