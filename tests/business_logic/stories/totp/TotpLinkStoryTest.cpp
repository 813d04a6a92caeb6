// A one-time-password link handled in a personal vault on the fake personal
// server, with the shell's slots filled by recording fakes: which accounts
// match, what is asked, where the key is stored (read back from the server),
// the loader, the indicator and the reports.

#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoriesTestFixture.h"

#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/stories/totp/TotpLinkStory.h"

#include <gtest/gtest.h>

namespace totplinkstorytest {

using testsupport::runTask;

// The same secret goes into each link, so the tests can look for it on the account, and can check
// that no log line or report message holds it.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");

// The event's fields are given by position. Just these four differ between the test accounts.
TessarynEvent account(const QString& id, const QString& name, const QString& login, QStringList urls) {
    return InternetAccountCreationEvent{id,           name,         std::move(urls), login, "pw",
                                        std::nullopt, std::nullopt, "0_0",           enginetest::kEngineTestDate};
}

// The label goes in as written, with or without a colon, so splitting it into issuer and login is
// left to the story.
QUrl totpLink(const QString& label) {
    return QUrl(QStringLiteral("otpauth://totp/") + label + QStringLiteral("?secret=") + kSecret);
}

// Each slot of the story writes its name to the inherited trail and answers from a field of this
// fixture. Loader and indicator entries land in the same trail, so one list comparison checks what
// was asked, what was shown and in which order. The answers are read when a slot is called, so a
// test changes a field and need not set the slot again.
class TotpLinkStoryTest : public sharedstoriestest::PersoStoriesTest {
public:
    void SetUp() override {
        PersoStoriesTest::SetUp();
        // The logins decide the cases below: one alice, two bobs, and no "nobody". The second bob
        // is named Other and has acme in its URL alone.
        engine = currentEngineWithoutSharedVault({account("3_7", "Acme Mail", "alice", {"https://acme.example"}),
                                                  account("3_8", "ACME", "bob", {}),
                                                  account("3_9", "Other", "bob", {"https://www.acme.example/login"}),
                                                  account("3_10", "Zed", "carol", {})});
        // The slots are static and these closures capture the fixture. A coroutine lambda reaches
        // its captures through the closure object, so the closure has to stay in its slot until
        // the coroutine has ended.
        TotpLinkStory::requestChooseVault = [this]() -> QCoro::Task<story::ChosenVault> {
            trail << "requestChooseVault";
            co_return chosen;
        };
        TotpLinkStory::requestConfirmationToEditAccount = [this](QString name, QString login) -> QCoro::Task<bool> {
            trail << QStringLiteral("confirmEdit %1 %2").arg(name, login);
            co_return confirmEdit;
        };
        TotpLinkStory::requestConfirmationToCreateAccount = [this]() -> QCoro::Task<bool> {
            trail << "confirmCreate";
            co_return confirmCreate;
        };
        TotpLinkStory::onRequestConfirmationToEditAnExistingAccount = [this](QString labels) -> QCoro::Task<bool> {
            trail << "confirmSeveral";
            shownLabels = labels;
            co_return confirmSeveral;
        };
        TotpLinkStory::onRequestToPickAnAccount =
            [this](std::vector<InternetAccountStatePtr> accounts) -> QCoro::Task<std::optional<QString>> {
            trail << QStringLiteral("pick among %1").arg(accounts.size());
            co_return pick;
        };
        TotpLinkStory::onStartInternetAccountCreation = [this](TotpInitialData data) {
            trail << "creation";
            created = data;
        };
        TotpLinkStory::onAccountEdited = [this](QString name) { trail << QStringLiteral("edited %1").arg(name); };
        TotpLinkStory::onAccountUpdateError = [this] { trail << "onAccountUpdateError"; };
    }
    void TearDown() override {
        // Clears the slots while the fixture they capture still exists. The search text is emptied
        // too, since a successful edit sets it to the account's name and the next test would
        // inherit it.
        TotpLinkStory::reset();
        setSearch(QString());
        PersoStoriesTest::TearDown();
    }

    // The accounts whose key the server received, in order.
    QStringList keyedOnServer() {
        QStringList ids;
        for (const Json& object : serverJson()) {
            if (object.at("T") == "editInternetAccountTotp") ids << QString::fromStdString(object.at("elId"));
        }
        return ids;
    }
    // Contexts alone, so a test can compare where failures were reported without fixing the
    // wording of the messages.
    QStringList reportContexts() const {
        QStringList contexts;
        for (const auto& report : m_reporter->reports) contexts << report.context;
        return contexts;
    }

    std::shared_ptr<PersoVaultEngine> engine;
    // An empty index stands for a chooser closed without a choice. The flag is false for this
    // personal vault and true for the Pro vault further down.
    story::ChosenVault chosen{1, false};
    bool confirmEdit = true;
    bool confirmCreate = false;
    bool confirmSeveral = true;
    // Empty means that the user picked no account.
    std::optional<QString> pick;
    QString shownLabels;
    std::optional<TotpInitialData> created;
};

// The entries before and after the "edited" callback: the screen hears of the edit while the
// loader is still up. A failed edit starts with the same two entries but closes differently.
const QStringList kEdited = {"loader shown", "SyncState.syncing"};
const QStringList kEditClosed = {"loader hidden", "SyncState.success"};

TEST_F(TotpLinkStoryTest, TheLinkGoesToTheMatchingAccountOrToACreation) {
    struct Case {
        const char* name;
        QString label;
        bool confirmEdit;
        bool confirmCreate;
        bool confirmSeveral;
        std::optional<QString> pick;
        QStringList trail;
        QStringList keyed;
    };
    const QStringList ask = {"requestChooseVault"};
    // One match asks confirmEdit and, if declined, confirmCreate. Several matches ask
    // confirmSeveral and then for a pick. The last two cases have confirmCreate set to true, and
    // their trails show that declining there ends the story without offering a creation.
    const std::vector<Case> cases = {
        {"no account of that login", "Acme:nobody", true, false, true, {}, ask + QStringList{"creation"}, {}},
        {"a label without an account name", "Acme", true, false, true, {}, ask + QStringList{"creation"}, {}},
        {"one match accepted", "Acme:alice", true, false, true, {},
         ask + QStringList{"confirmEdit Acme Mail alice"} + kEdited + QStringList{"edited Acme Mail"} + kEditClosed,
         {"3_7"}},
        {"one match declined, creation accepted", "Acme:alice", false, true, true, {},
         ask + QStringList{"confirmEdit Acme Mail alice", "confirmCreate", "creation"}, {}},
        {"one match declined, creation declined", "Acme:alice", false, false, true, {},
         ask + QStringList{"confirmEdit Acme Mail alice", "confirmCreate"}, {}},
        {"two matches, the second picked", "acme:bob", true, false, true, QStringLiteral("3_9"),
         ask + QStringList{"confirmSeveral", "pick among 2"} + kEdited + QStringList{"edited Other"} + kEditClosed,
         {"3_9"}},
        {"two matches declined", "acme:bob", true, true, false, QStringLiteral("3_9"),
         ask + QStringList{"confirmSeveral"}, {}},
        {"two matches, none picked", "acme:bob", true, true, true, std::nullopt,
         ask + QStringList{"confirmSeveral", "pick among 2"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        created.reset();
        // The cases share one vault, so the server still has the keys of earlier ones. When the
        // second bob is picked, the list already holds 3_7, and mid() leaves 3_9.
        const QStringList before = keyedOnServer();
        confirmEdit = c.confirmEdit;
        confirmCreate = c.confirmCreate;
        confirmSeveral = c.confirmSeveral;
        pick = c.pick;
        runTask(TotpLinkStory::handleTotpLink(totpLink(c.label)));
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(keyedOnServer().mid(before.size()), c.keyed);
        EXPECT_TRUE(m_reporter->reports.empty());
        // Set in the cases that end in a creation, including the label "Acme" without a colon,
        // whose whole text becomes the issuer.
        if (created) {
            EXPECT_EQ(created->totp, TotpUrlDescriptor::fromSecret(kSecret));
            EXPECT_EQ(created->issuer, QStringLiteral("Acme"));
        }
        if (!c.keyed.isEmpty()) {
            // An empty queue means that the edit was sent and is not waiting for a later
            // synchronisation.
            EXPECT_EQ(queueOf(*engine).size(), 0u) << "one full synchronisation sent it";
            for (const auto& a : engine->unlockedState()->internetAccounts) {
                if (a->id() == c.keyed.front()) {
                    ASSERT_TRUE(a->totp());
                    EXPECT_EQ(a->totp()->secret, kSecret);
                    // After the edit the search holds the account's name, so the list shows the
                    // account that got the key.
                    EXPECT_EQ(searchState().value(), a->name());
                }
            }
        }
        for (const QString& line : m_reporter->logs) EXPECT_FALSE(line.contains(kSecret)) << line.toStdString();
    }
    // One line for each match, as name and login in brackets, left from the last case that had
    // several.
    EXPECT_EQ(shownLabels, QStringLiteral("ACME (bob)\nOther (bob)"));
}

TEST_F(TotpLinkStoryTest, FailuresAreReportedUnderTheirContexts) {
    // The edit fails at the server: the screen is told, the loader closed with failure.
    fake.serverErrorNext(QStringLiteral("update-perso-vault-events"), testsupport::FaultTiming::beforeEffect, 5);
    runTask(TotpLinkStory::handleTotpLink(totpLink("Acme:alice")));
    // Here the loader closes first and the screen is told afterwards, the reverse of a successful
    // edit.
    EXPECT_EQ(trail, (QStringList{"requestChooseVault", "confirmEdit Acme Mail alice"} + kEdited +
                      QStringList{"loader hidden", "SyncState.failure", "onAccountUpdateError"}));
    // (After the engine's own reports of the server's answer.)
    ASSERT_FALSE(reportContexts().isEmpty());
    // A failed edit is reported as "handleTotpLink", while the failures below, which stop the
    // story before an edit, carry the longer "TotpLinkStory.handleTotpLink".
    EXPECT_EQ(reportContexts().last(), QStringLiteral("handleTotpLink"));
    EXPECT_EQ(reportContexts().count(QStringLiteral("handleTotpLink")), 1);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        QUrl link;
        QStringList trail;
        QStringList reports;
    };
    const QString storyContext = QStringLiteral("TotpLinkStory.handleTotpLink");
    // The order matters because each arrangement stays in force for the later rows. The third puts
    // back the vault that the first two took away, the callback removed in the fourth stays unset,
    // and the lock comes last because it would stop the others. Closing the chooser is a choice of
    // the user and reports nothing.
    const std::vector<Case> cases = {
        {"the chooser closed", [this] { chosen = {std::nullopt, false}; }, totpLink("Acme:alice"),
         {"requestChooseVault"}, {}},
        {"a vault that holds no engine", [this] { chosen = {9, false}; }, totpLink("Acme:alice"),
         {"requestChooseVault"}, {storyContext}},
        {"a link that is not one", [this] { chosen = {1, false}; },
         QUrl(QStringLiteral("otpauth://hotp/Acme:alice?secret=") + kSecret), {"requestChooseVault"}, {storyContext}},
        {"a slot never set", [] { TotpLinkStory::onAccountEdited = nullptr; }, totpLink("Acme:alice"),
         {"requestChooseVault", "confirmEdit Acme Mail alice"}, {storyContext}},
        {"the vault locked", [this] { runTask(engine->lock()); }, totpLink("Acme:alice"), {"requestChooseVault"},
         {storyContext}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        c.arrange();
        runTask(TotpLinkStory::handleTotpLink(c.link));
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(reportContexts(), c.reports);
        for (const auto& report : m_reporter->reports) EXPECT_FALSE(report.message.contains(kSecret));
    }
}

// A Pro vault chosen while no vault is current: the key goes to the chosen
// vault's engine and through its full synchronisation to the Pro server.
class TotpLinkProStoryTest : public sharedstoriestest::ProStoriesTest {
public:
    // This fixture fills the same static slots, so it has to empty them and the search as well.
    void TearDown() override {
        TotpLinkStory::reset();
        setSearch(QString());
        ProStoriesTest::TearDown();
    }
};

TEST_F(TotpLinkProStoryTest, TheKeyIsStoredInTheChosenVault) {
    // Name and login fit the label "Acme:alice", so the link finds this one account and asks for a
    // single confirmation.
    wait(engine->createInternetAccount(QStringLiteral("alice"), QStringLiteral("Acme"), std::nullopt,
                                       QStringLiteral("0_0"), QStringLiteral("pw"), std::nullopt, {}, true));
    // With no current vault, the story can't fall back on it and has to find the engine through
    // the chosen index.
    currentVault().setValue(std::nullopt);
    // This slot and the confirmation below answer without recording, so the trail expected here
    // starts at the loader.
    TotpLinkStory::requestChooseVault = []() -> QCoro::Task<story::ChosenVault> {
        co_return story::ChosenVault{proapitest::kVaultIndex, true};
    };
    TotpLinkStory::requestConfirmationToEditAccount = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
    TotpLinkStory::onAccountEdited = [this](QString) { trail << "onAccountEdited"; };
    TotpLinkStory::onAccountUpdateError = record("onAccountUpdateError");
    runTask(TotpLinkStory::handleTotpLink(totpLink("Acme:alice")));
    EXPECT_EQ(trail, (QStringList{"loader shown", "SyncState.syncing", "onAccountEdited", "loader hidden",
                                  "SyncState.success"}));
    EXPECT_TRUE(m_reporter->reports.empty());
    const auto account = accountNamed(QStringLiteral("Acme"));
    ASSERT_TRUE(account && account->totp());
    EXPECT_EQ(account->totp()->secret, kSecret);
    // Together with the key on the account this shows that the change was both applied locally and
    // sent.
    EXPECT_TRUE(engine->eventQueue.empty()) << "the edit reached the Pro server";
}

}  // namespace totplinkstorytest
