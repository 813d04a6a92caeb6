// Pro shared vaults as wholes (creation, renaming, deletion, invitations, access
// levels) against the fake Pro server's shared-vault routes.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "support/FakeProSharedVaults.h"
#include "support/RawSodiumFormats.h"

using namespace proenginetest;

namespace {

// Runs the engine's whole-vault operations and compares the two places each must agree on, the
// fake server's state and the engine's own sharedVaults map. Every test starts from an unlocked
// engine that holds no shared vault, creates one, then awaits an engine call and reads both sides.
// Sealed vault keys are opened through this helper, which takes the base64 text of both halves of
// a key pair, so a wrong recipient key shows up as an empty optional. Tests that expect a refusal
// also check that the local entry or the server's rows stayed as they were.
std::optional<QByteArray> sharedVaultTestOpenSealed(const QString& sealed, const Base64KeyPair& pair) {
    return testsupport::rawsodium::rawOpenSealed(sealed.toLatin1(), pair.publicKey.toLatin1(), pair.privateKey.toLatin1());
}

class ProSharedVaultMethodsTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        // The shared-vault routes are built on *pro, so the base SetUp has to run first.
        sharing = std::make_unique<testsupport::FakeProSharedVaults>(*pro);
        unlockEngine(proContentOf({}));
        bob = TessarynCryptographyV2::generateEncryptionKeyPair();
        carol = TessarynCryptographyV2::generateEncryptionKeyPair();
        // Users are appended, and the rights test takes users.at(0) for the own account, so that
        // entry has to stay in front. The ids 7, 8 and 9 are the ones the tests pass to
        // recipientOf.
        sharing->state().users.push_back({7, QStringLiteral("bob@company.example"), bob.publicKey});
        sharing->state().users.push_back({8, QStringLiteral("carol@company.example"), carol.publicKey});
        // Twelve base64 characters carry at most 9 bytes, while a box public key has 32, so
        // nothing can be sealed to this key.
        sharing->state().users.push_back({9, QStringLiteral("mallory@company.example"), QStringLiteral("bm90LWEta2V5")});
    }

    void TearDown() override {
        // Events still waiting are run while the engine and the fake routes exist. After that the
        // order is the reverse of SetUp: the engine goes before the routes, and the routes before
        // the base fixture's objects.
        testsupport::drainEvents();
        engine.reset();
        sharing.reset();
        ProEngineTest::TearDown();
    }

    // Returns the id under which both the fake and engine->sharedVaults hold the new vault.
    int64_t createTeam() { return wait(engine->createSharedFolder(QStringLiteral("Team"))); }

    std::unique_ptr<testsupport::FakeProSharedVaults> sharing;
    Base64KeyPair bob;
    Base64KeyPair carol;
};

TEST_F(ProSharedVaultMethodsTest, CreationSealsTheKeyTextToTheOwnSharingKeyAndStoresAnOwnedVault) {
    struct Case {
        std::optional<QString> name;
        QString expectedName;
        bool oneElement;
    };
    // Without a name the vault is stored as "-" and flagged as a one-element vault; with a name it
    // is an ordinary shared folder.
    for (const Case& c : {Case{std::nullopt, QStringLiteral("-"), true}, Case{QStringLiteral("Team"), QStringLiteral("Team"), false}}) {
        SCOPED_TRACE(c.expectedName.toStdString());
        const int64_t id = wait(engine->createSharedFolder(c.name));
        const testsupport::FakeProSharedVault& onServer = sharing->state().sharedVaults.at(id);
        EXPECT_EQ(onServer.name, c.expectedName);

        // The sealed plain text is the key's base64 text, which opens the content.
        const std::optional<QByteArray> keyText = sharedVaultTestOpenSealed(
            onServer.recipients.at(0).encryptedSharedVaultKey, engine->rawProVaultContent().sharingKeyPair);
        ASSERT_TRUE(keyText.has_value());
        // A 32-byte key becomes 44 base64 characters: 11 groups of 4, the last one padded.
        EXPECT_EQ(keyText->size(), 44);
        // The opened text has to be decoded once more before it serves as the content key.
        const std::optional<QByteArray> clear =
            testsupport::rawsodium::rawOpenK002(onServer.encryptedData.toLatin1(), testsupport::rawsodium::rawBase64Decode(*keyText));
        ASSERT_TRUE(clear.has_value());
        EXPECT_EQ(RawProSharedVaultContent::fromJson(parseJson(clear->toStdString())).isOneElementVault, c.oneElement);

        const ProSharedVaultOrchestrator& local = *engine->sharedVaults.at(id);
        EXPECT_EQ(local.name, c.expectedName);
        EXPECT_EQ(local.accessLevel, OwnerAccess);
        // The local entry keeps the base64 text, not the decoded bytes, so it can be compared
        // directly with what was sealed.
        EXPECT_EQ(local.secretKey, QString::fromLatin1(*keyText));
        EXPECT_EQ(local.lastUpdatedAt, onServer.lastUpdatedAt);
        EXPECT_TRUE(local.pendingEvents.empty());
    }
}

TEST_F(ProSharedVaultMethodsTest, RenameAndDeleteChangeTheServerThenTheLocalEntry) {
    const int64_t id = createTeam();
    wait(engine->renameSharedVault(id, QStringLiteral("Team B")));
    EXPECT_EQ(sharing->state().sharedVaults.at(id).name, QStringLiteral("Team B"));
    EXPECT_EQ(engine->sharedVaults.at(id)->name, QStringLiteral("Team B"));

    // The second half runs on the renamed vault, and the id has to vanish from both maps.
    wait(engine->deleteSharedVault(id));
    EXPECT_FALSE(sharing->state().sharedVaults.contains(id));
    EXPECT_FALSE(engine->sharedVaults.contains(id));
}

TEST_F(ProSharedVaultMethodsTest, AFailingServerCallChangesNothingLocally) {
    const int64_t id = createTeam();
    // The user is no longer an owner: the server refuses both.
    sharing->recipientOf(id, sharing->state().myUserId)->accessLevel = QStringLiteral("editor");
    // Only the fake's row was lowered; the local entry still says owner. The exception type shows
    // that the refusal came back as a server answer, and the old name shows that the local change
    // waits for success.
    EXPECT_THROW(wait(engine->renameSharedVault(id, QStringLiteral("Other"))), UnexpectedApiResult);
    EXPECT_EQ(engine->sharedVaults.at(id)->name, QStringLiteral("Team"));
    EXPECT_THROW(wait(engine->deleteSharedVault(id)), UnexpectedApiResult);
    EXPECT_TRUE(engine->sharedVaults.contains(id));
}

TEST_F(ProSharedVaultMethodsTest, InvitationsAddBlindRecipientsHoldingTheKeyAndCountFromOne) {
    const int64_t id = createTeam();
    wait(engine->inviteRecipientToSharedVault(id, QStringLiteral("bob@company.example")));
    // The creator counts as one, so the first invitation gives 1 + 1 = 2 and the next gives 3. A
    // vault without any invitation has no entry in this map, as the refused invitation below
    // shows.
    EXPECT_EQ(engine->nbRecipients.value()->at(id), 2);
    wait(engine->inviteRecipientToSharedVault(id, QStringLiteral("carol@company.example")));
    EXPECT_EQ(engine->nbRecipients.value()->at(id), 3);

    // Each user id is paired with that user's own key pair, so a key sealed to the wrong recipient
    // would fail to open.
    for (const auto& [userId, pair] : {std::pair{int64_t{7}, bob}, std::pair{int64_t{8}, carol}}) {
        const testsupport::FakeProSharedVaultRecipient* r = sharing->recipientOf(id, userId);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->accessLevel, QStringLiteral("blind"));
        const std::optional<QByteArray> keyText = sharedVaultTestOpenSealed(r->encryptedSharedVaultKey, pair);
        ASSERT_TRUE(keyText.has_value());
        // Both recipients must end up with the very key text the engine uses, otherwise they could
        // not open the shared content.
        EXPECT_EQ(QString::fromLatin1(*keyText), engine->sharedVaults.at(id)->secretKey);
    }
}

TEST_F(ProSharedVaultMethodsTest, ARecipientKeyThatIsNotABoxKeyIsRefusedBeforeAnythingIsSent) {
    const int64_t id = createTeam();
    EXPECT_ANY_THROW(wait(engine->inviteRecipientToSharedVault(id, QStringLiteral("mallory@company.example"))));
    // A count of zero shows that the key was rejected on the client, before the request. The
    // recipient count stays absent too, rather than being set to 1.
    EXPECT_EQ(pro->countOf(QStringLiteral("add-recipient-to-shared-vault")), 0u);
    EXPECT_EQ(sharing->recipientOf(id, 9), nullptr);
    EXPECT_FALSE(engine->nbRecipients.value()->contains(id));
}

TEST_F(ProSharedVaultMethodsTest, RightsChangeTheOwnLevelOnlyWhenTheOwnIdIsListed) {
    const int64_t id = createTeam();
    wait(engine->inviteRecipientToSharedVault(id, QStringLiteral("bob@company.example")));
    // The server keeps the address in another case, with spaces.
    sharing->state().users.at(0).email = QStringLiteral(" ") + engine->description().email().toUpper();

    // Bob becomes an owner and the own level must not move, since the list holds only 7. This also
    // prepares the next call: with a second owner, the own account may step down.
    wait(engine->updateRecipientsRightsOnSharedVault({7}, id, OwnerAccess));
    EXPECT_EQ(sharing->recipientOf(id, 7)->accessLevel, QStringLiteral("owner"));
    EXPECT_EQ(engine->sharedVaults.at(id)->accessLevel, OwnerAccess);

    // The own id can be recognised only if the address comparison ignores case and surrounding
    // spaces; otherwise the local level would remain OwnerAccess.
    wait(engine->updateRecipientsRightsOnSharedVault({sharing->state().myUserId}, id, EditorAccess));
    EXPECT_EQ(engine->sharedVaults.at(id)->accessLevel, EditorAccess);
}

TEST_F(ProSharedVaultMethodsTest, TheLastOwnerCannotLoseTheOwnerLevel) {
    const int64_t id = createTeam();
    // The creator is the sole owner here, so lowering that level would leave the vault with none.
    // Both the local level and the server's row must survive the refusal.
    EXPECT_THROW(wait(engine->updateRecipientsRightsOnSharedVault({sharing->state().myUserId}, id, ReaderAccess)),
                 LastOwnerException);
    EXPECT_EQ(engine->sharedVaults.at(id)->accessLevel, OwnerAccess);
    EXPECT_EQ(sharing->recipientOf(id, sharing->state().myUserId)->accessLevel, QStringLiteral("owner"));
}

}  // namespace
