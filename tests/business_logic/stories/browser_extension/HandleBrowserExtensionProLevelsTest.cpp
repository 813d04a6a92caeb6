// The access levels of a Pro shared vault against the six account requests of
// the browser extensions, over a real Pro engine on the fake Pro server.

#include "business_logic/stories/browser_extension/HandleBrowserExtensionMessages.h"

#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "business_logic/stories/browser_extension/BrowserExtensionTestSupport.h"
#include "support/FakeProSharedVaults.h"
#include "support/RawSodiumFormats.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace prolevelstest {

using namespace proenginetest;
using bridgetest::ask;

// The same id keys the vault in the engine's sharedVaults and in the fake server's state, so an
// upload made by the engine names a vault the server holds.
constexpr int64_t kSharedId = 12;

// Each test starts from an unlocked Pro engine registered as the one Pro vault of the list, so
// that ask() with kVaultIndex reaches it. The engine's copy and the server's copy are kept in step
// by hand, since no synchronisation has run.
class HandleBrowserExtensionProLevelsTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        // Set after the reset so that it stays in place. The co_return makes the lambda a
        // coroutine that completes at once, without fetching preferences.
        ProSynchroHooks::getProVaultBrowserSetupPreferences = [](std::shared_ptr<ProVaultEngine>) -> QCoro::Task<> {
            co_return;
        };
        sharing = std::make_unique<testsupport::FakeProSharedVaults>(*pro);
        // One account of the vault's own, with lastElementIndex matching its id "1". It is the
        // single child the vault list test expects.
        RawProVaultContent content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("own-pw"))});
        content.lastElementIndex = 1;
        unlockEngine(std::move(content));
        // The engine takes the server's stamp, so both sides start on the same version of the
        // vault.
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        // The server publishes the public halves of the key pairs the engine really holds.
        // Dereferencing signingKeyPair requires that the unlocked content has one.
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
        key = testsupport::FakeProServer::randomBase64(32);

        // The list is process-wide, so it is emptied first. The description, the next free index
        // and the orchestrator must all agree on kVaultIndex before recomputeState runs.
        vaultListOrchestrator().resetForTests();
        PersistableVaultList list = PersistableVaultList::empty();
        list.proVaultList = {engine->description()};
        list.nextVaultIndex = kVaultIndex + 1;
        vaultListOrchestrator().setRawVaultList(list);
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        vaultListOrchestrator().recomputeState();
    }
    // Pending events run while the engine and the server still exist. The list then gives up its
    // reference to the engine, and sharing, built on *pro, goes before the base fixture is torn
    // down.
    void TearDown() override {
        testsupport::drainEvents();
        vaultListOrchestrator().resetForTests();
        ProSynchroHooks::reset();
        engine.reset();
        sharing.reset();
        ProEngineTest::TearDown();
    }

    // Shared vault 12 held at that level, with account 4 (password, code).
    QString shareAt(AccessLevel level) {
        InternetAccountDTO account = proAccount(QStringLiteral("4"), QStringLiteral("team-pw"));
        TotpUrlDescriptor totp;
        totp.secret = QStringLiteral("JBFHX9CSUMMI2IFV");
        account.totpV2 = totp;
        RawProSharedVaultContent content;
        content.lastElementID = 4;
        content.internetAccountList = {account};
        // Assigning by id replaces the vault of an earlier call, so a test can change the level by
        // calling again. The stamp and the sealed key match those given to the server below.
        engine->sharedVaults[kSharedId] = std::make_shared<ProSharedVaultOrchestrator>(
            level, QStringLiteral("sealed-key"), QStringLiteral("stamp-1"), QStringLiteral("Team"), content, kSharedId, key);
        testsupport::FakeProSharedVault vault;
        vault.id = kSharedId;
        vault.name = QStringLiteral("Team");
        // The server gets the same content encrypted. The key is stored as base64 text, which is
        // what the orchestrator takes, and is decoded to its 32 raw bytes here.
        vault.encryptedData = TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(content.toJson().dump()),
                                                                          QByteArray::fromBase64(key.toLatin1()));
        vault.lastUpdatedAt = QStringLiteral("stamp-1");
        vault.recipients = {{sharing->state().myUserId, level.toString(), QStringLiteral("sealed-key")}};
        sharing->state().sharedVaults[kSharedId] = vault;
        // The shared account shows up in the unlocked state after this rebuild. Its id there
        // carries a prefix, so it is found by the ending "/4"; the vault's own account "1" cannot
        // match.
        engine->rebuildFullState();
        for (const auto& state : engine->unlockedState()->internetAccounts) {
            if (state->id().endsWith(QStringLiteral("/4"))) return state->id();
        }
        ADD_FAILURE() << "the shared account is not in the state";
        return QString();
    }

    std::unique_ptr<testsupport::FakeProSharedVaults> sharing;
    QString key;
    ScopedRecordingReporter reporter;
};

TEST_F(HandleBrowserExtensionProLevelsTest, LevelsOfTheVaultAskedDecideWhatTheExtensionGets) {
    struct Row {
        AccessLevel level;
        bool seesPassword;  // copyPassword, getHttpBasicAuthenticatedUrl
        bool changes;       // updateAccountInVault, addUrlToAccount
    };
    // Rights shrink down the table: a reader loses the changes, and a blind recipient also loses
    // the sight of the password.
    const std::vector<Row> rows{{OwnerAccess, true, true}, {EditorAccess, true, true}, {ReaderAccess, true, false},
                                {BlindAccess, false, false}};
    // The recorder wraps the platform in place, so it has to be built before setInstance replaces
    // that platform.
    auto platform = std::make_shared<bridgetest::RecordingClipboardPlatform>(TessarynCorePlatform::instance());
    const auto previous = TessarynCorePlatform::instance();
    TessarynCorePlatform::setInstance(platform);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level.toString().toStdString());
        const std::string id = shareAt(row.level).toStdString();
        const Json credentials = ask({{"request", "getAccountCredentials"}, {"vaultId", kVaultIndex}, {"accountId", id}});
        EXPECT_EQ(credentials.value("password", std::string()), "team-pw") << "every level autofills";
        EXPECT_EQ(ask({{"request", "getAccountTotp"}, {"vaultId", kVaultIndex}, {"accountId", id}}).contains("totp"), true);

        // The recorder is shared by all rows, so the count is compared with its value just before.
        // It goes 0 to 1, 1 to 2, 2 to 3 for the first three levels, and stays at 3 for
        // BlindAccess.
        const std::size_t copiesBefore = platform->copies.size();
        const Json copy = ask({{"request", "copyPassword"}, {"vaultId", kVaultIndex}, {"accountId", id}});
        EXPECT_EQ(copy, (row.seesPassword ? Json::object() : Json{{"error", "contract_error"}}));
        EXPECT_EQ(platform->copies.size(), copiesBefore + (row.seesPassword ? 1 : 0));
        const Json url = ask({{"request", "getHttpBasicAuthenticatedUrl"}, {"vaultId", kVaultIndex}, {"accountId", id},
                              {"url", "https://h.example"}});
        EXPECT_EQ(url.contains("authenticatedUrl"), row.seesPassword);

        // Both changing requests are measured together: at least one upload when the level allows
        // changes, none at all when it does not.
        const std::size_t uploadsBefore = pro->countOf(QStringLiteral("update-shared-vault-data"));
        EXPECT_EQ(ask({{"request", "updateAccountInVault"}, {"vaultId", kVaultIndex}, {"accountId", id}, {"newLogin", "team-login"}}),
                  (Json{{"success", row.changes}}));
        EXPECT_EQ(ask({{"request", "addUrlToAccount"}, {"vaultId", kVaultIndex}, {"accountId", id}, {"url", "https://t.example/x?y"}}),
                  (Json{{"success", row.changes}}));
        EXPECT_EQ(pro->countOf(QStringLiteral("update-shared-vault-data")) > uploadsBefore, row.changes);
    }
    // The checks in the loop are non-fatal, so a failed expectation still gets here and later
    // tests find the earlier platform.
    TessarynCorePlatform::setInstance(previous);
}

TEST_F(HandleBrowserExtensionProLevelsTest, TheProVaultNodeCarriesItsBankAndEmail) {
    const Json reply = ask({{"request", "getVaultListContent"}});
    // Fatal on purpose: indexing an empty array through a const Json is undefined, so the test
    // must stop before the next line.
    ASSERT_EQ(reply.at("proVaults").size(), 1u);
    const Json& node = reply.at("proVaults")[0];
    EXPECT_EQ(node.at("id"), kVaultIndex);
    EXPECT_EQ(node.at("bankName"), engine->description().config().bankName.toStdString());
    EXPECT_EQ(node.at("userEmail"), engine->description().email().toStdString());
    EXPECT_EQ(node.at("isLocked"), false);
    EXPECT_EQ(node.at("children").size(), 1u);
}

TEST_F(HandleBrowserExtensionProLevelsTest, ACreationGoesToTheProVaultAndItsServer) {
    EXPECT_EQ(ask({{"request", "createAccountInVault"}, {"vaultId", kVaultIndex}, {"url", "https://pro.example/a"},
                   {"login", "al"}, {"password", "pw-1"}}),
              (Json{{"success", true}}));
    // What the server holds, opened with the master password.
    const std::optional<QByteArray> clear =
        testsupport::rawsodium::rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8());
    // The engine is not consulted: the server's stored text is opened directly, which shows that
    // the creation was uploaded and not just applied in memory.
    ASSERT_TRUE(clear.has_value());
    const RawProVaultContent stored = RawProVaultContent::fromJson(parseJson(clear->toStdString()));
    // Points into stored, which outlives it. It stays null when no account carries the host name,
    // and the assertion below stops the test before it is dereferenced.
    const InternetAccountDTO* created = nullptr;
    for (const InternetAccountDTO& account : stored.internetAccountList) {
        if (account.name == QStringLiteral("pro.example")) created = &account;
    }
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->urls, QStringList{QStringLiteral("https://pro.example")});
    EXPECT_EQ(created->login, QStringLiteral("al"));
    EXPECT_EQ(created->password, QStringLiteral("pw-1"));
    EXPECT_EQ(created->parentID, QStringLiteral("0_0"));
}

}  // namespace prolevelstest
