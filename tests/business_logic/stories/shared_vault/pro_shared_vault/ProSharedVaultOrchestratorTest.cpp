/*
 * Checks how a Pro shared vault is opened from the server's form, written back for the cache and
 * built directly. Opening has two stages: the user's sharing key pair unseals the vault's secret
 * key, and that key decrypts the content. The tests break one stage at a time, because each raises
 * its own exception and only a key failure is reported. The fixture builds a valid server form
 * with real cryptography, and each test alters just the field it is about.
 */
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

class ProSharedVaultOrchestratorTest : public ::testing::Test {
protected:
    // The fixture's members make keys: libsodium must be ready before it is built.
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }
    // The content holds one account with a recognisable password, so a test can look for that
    // password in text that must not show it.
    void SetUp() override {
        TessarynCryptographyV2::initSync();
        content.lastElementID = 4;
        InternetAccountDTO account;
        account.id = QStringLiteral("3");
        account.parentID = QStringLiteral("0_0");
        account.name = QStringLiteral("Bank");
        account.password = QStringLiteral("hunter2");
        content.internetAccountList.push_back(account);
        content.isOneElementVault = false;
    }

    // The server's form of a shared vault holding `json` under the key, the
    // key sealed to the user's sharing key pair.
    ProSharedVaultRemoteData remoteOf(const QString& json) const {
        ProSharedVaultRemoteData remote;
        remote.id = 12;
        remote.name = QStringLiteral("Team");
        remote.accessLevel = EditorAccess;
        // The secret key is kept as base64 text. The content is encrypted with its decoded bytes,
        // while the next line seals the text itself, so an opened key must be decoded before use.
        remote.encryptedData = TessarynCryptographyV2::encryptWithSecretKey(json, QByteArray::fromBase64(secretKey.toLatin1()));
        remote.encryptedKey = TessarynCryptographyV2::encryptWithPublicKey(secretKey, sharing.publicKey);
        remote.lastUpdatedAt = QStringLiteral("2024-05-01T10:00:00.000Z");
        return remote;
    }

    // The content in the compact JSON form that is encrypted; tests can change this text before
    // passing it to remoteOf.
    QString contentText() const { return QString::fromStdString(compactJson(content.toJson())); }

    // Made anew for each test along with the secret key, so a form sealed in one test cannot be
    // opened by the keys of another.
    Base64KeyPair sharing = TessarynCryptographyV2::generateEncryptionKeyPair();
    QString secretKey = TessarynCryptographyV2::generateRandomSecretKey();
    RawProSharedVaultContent content;
    ScopedRecordingReporter reporter;
};

}  // namespace

TEST_F(ProSharedVaultOrchestratorTest, theServersFormOpensWithTheSharingKeyPair) {
    const ProSharedVaultRemoteData remote = remoteOf(contentText());
    const auto sharedVault = ProSharedVaultOrchestrator::fromRemoteData(remote, sharing);
    EXPECT_EQ(sharedVault->id, 12);
    EXPECT_EQ(sharedVault->name, QStringLiteral("Team"));
    EXPECT_EQ(sharedVault->accessLevel, EditorAccess);
    EXPECT_EQ(sharedVault->lastUpdatedAt, remote.lastUpdatedAt);
    EXPECT_EQ(sharedVault->secretKey, secretKey);
    EXPECT_EQ(sharedVault->encryptedKey, remote.encryptedKey);
    // The expected content takes the same path through JSON as the opened one, so the comparison
    // does not depend on how the fixture's hand-built content differs from a parsed one.
    EXPECT_EQ(sharedVault->content, RawProSharedVaultContent::fromJson(parseJson(contentText().toStdString())));
    EXPECT_EQ(sharedVault->content.internetAccountList.at(0).name, QStringLiteral("Bank"));
    EXPECT_TRUE(sharedVault->pendingEvents.empty());
    EXPECT_EQ(sharedVault->secretKeyBytes(), QByteArray::fromBase64(secretKey.toLatin1()));
    EXPECT_TRUE(reporter->reports.empty());
    // The text form must carry neither the key nor anything from the decrypted content.
    const QString text = sharedVault->toString();
    EXPECT_FALSE(text.contains(secretKey));
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
}

TEST_F(ProSharedVaultOrchestratorTest, aKeyThatDoesNotOpenIsReportedAndRaisedWithTheIdAsText) {
    // Each lambda is called on the spot, so the list holds finished server forms. The content
    // stays valid in all of them and only the sealed key is wrong.
    const std::vector<std::pair<const char*, ProSharedVaultRemoteData>> cases = {
        {"sealed to another key pair",
         [&] {
             ProSharedVaultRemoteData r = remoteOf(contentText());
             r.encryptedKey = TessarynCryptographyV2::encryptWithPublicKey(
                 secretKey, TessarynCryptographyV2::generateEncryptionKeyPair().publicKey);
             return r;
         }()},
        {"not base64",
         [&] {
             ProSharedVaultRemoteData r = remoteOf(contentText());
             r.encryptedKey = QStringLiteral("%%%");
             return r;
         }()},
        {"a key of 16 bytes",
         [&] {
             ProSharedVaultRemoteData r = remoteOf(contentText());
             // This one is sealed to the right key pair and does unseal, but yields 16 bytes where
             // 32 are needed. The length check has to refuse it, not the unsealing.
             r.encryptedKey = TessarynCryptographyV2::encryptWithPublicKey(
                 QString::fromLatin1(QByteArray(16, 'k').toBase64()), sharing.publicKey);
             return r;
         }()},
    };
    for (const auto& [name, remote] : cases) {
        SCOPED_TRACE(name);
        // The recorder is shared by all the cases, and each must produce exactly one report of its
        // own.
        reporter->reports.clear();
        try {
            (void)ProSharedVaultOrchestrator::fromRemoteData(remote, sharing);
            // Reached only if the form opened. An exception of another type is not caught below
            // and fails the test too.
            ADD_FAILURE() << "opened";
        } catch (const SharedVaultSecretKeyDecryptionError& e) {
            // The id is the number 12 in the server's form but text in this exception; the content
            // exception in the next test keeps it as a number.
            EXPECT_EQ(e.sharedVaultId(), QStringLiteral("12"));
        }
        ASSERT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reporter->reports[0].context,
                  QStringLiteral("ProSharedVaultOrchestrator.fromRemoteData secret key decryption"));
        // The report says where the failure happened without quoting the key.
        EXPECT_FALSE(reporter->reports[0].message.contains(secretKey));
    }
}

TEST_F(ProSharedVaultOrchestratorTest, aContentThatDoesNotOpenOrReadRaisesWithTheIdAndName) {
    const QString otherKey = TessarynCryptographyV2::generateRandomSecretKey();
    // The first three cannot be decrypted: a wrong key, a broken body and a foreign prefix. The
    // last two decrypt well but fail on reading, one being a JSON array and the other JSON cut
    // short. All five must end in the same exception.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"another key",
         TessarynCryptographyV2::encryptWithSecretKey(contentText(), QByteArray::fromBase64(otherKey.toLatin1()))},
        {"malformed text", QStringLiteral("formatK002-abc")},
        {"another format", QStringLiteral("formatP003-x")},
        {"not a content", remoteOf(QStringLiteral("[1,2]")).encryptedData},
        {"not JSON", remoteOf(QStringLiteral("{\"lastElementID\":")).encryptedData},
    };
    for (const auto& [name, encryptedData] : cases) {
        SCOPED_TRACE(name);
        ProSharedVaultRemoteData remote = remoteOf(contentText());
        // The sealed key stays valid, so opening gets past the first stage and fails on the
        // content.
        remote.encryptedData = encryptedData;
        try {
            (void)ProSharedVaultOrchestrator::fromRemoteData(remote, sharing);
            ADD_FAILURE() << "opened";
        } catch (const UnableToDecryptProSharedVaultException& e) {
            // The name can be given although nothing was decrypted, because it travels in clear
            // beside the encrypted data.
            EXPECT_EQ(e.sharedVaultId(), 12);
            EXPECT_EQ(e.sharedVaultName(), QStringLiteral("Team"));
        }
    }
    // Unlike a key that does not open, a content failure is only raised, and reporting it is left
    // to the caller.
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(ProSharedVaultOrchestratorTest, theCachableFormIsAFreshEncryptionThatOpensAgainWithUnknownKeysKept) {
    Json json = parseJson(contentText().toStdString());
    // The content types do not know this key. It must survive opening and writing back, or caching
    // the vault would lose data.
    json["keyOfANewerVersion"] = Json{{"kept", true}};
    const ProSharedVaultRemoteData remote = remoteOf(QString::fromStdString(compactJson(json)));
    const auto sharedVault = ProSharedVaultOrchestrator::fromRemoteData(remote, sharing);

    const ProSharedVaultRemoteData cached = sharedVault->getCachableSharedVaultData();
    // The second call shows that encryption is fresh each time: the same content under the same
    // key must still give different text.
    const ProSharedVaultRemoteData again = sharedVault->getCachableSharedVaultData();
    EXPECT_TRUE(cached.encryptedData.startsWith(QStringLiteral("formatK002-")));
    EXPECT_NE(cached.encryptedData, remote.encryptedData);
    EXPECT_NE(cached.encryptedData, again.encryptedData);
    // Copying the original and replacing only the encrypted data lets one comparison cover every
    // other field, including the sealed key, which is passed on unchanged.
    ProSharedVaultRemoteData expectedRest = remote;
    expectedRest.encryptedData = cached.encryptedData;
    EXPECT_EQ(cached, expectedRest);

    const DecryptionResult clear =
        TessarynCryptographyV2::decryptWithSecretKey(cached.encryptedData, QByteArray::fromBase64(secretKey.toLatin1()));
    ASSERT_TRUE(clear.isSuccess);
    // Looks at the decrypted JSON itself, since comparing parsed contents alone might not show
    // that an unknown key was dropped.
    EXPECT_EQ(parseJson(clear.decryptedText->toStdString())["keyOfANewerVersion"], (Json{{"kept", true}}));
    EXPECT_EQ(ProSharedVaultOrchestrator::fromRemoteData(cached, sharing)->content, sharedVault->content);
}

TEST_F(ProSharedVaultOrchestratorTest, theConstructorRefusesAKeyThatIsNot32BytesWithoutQuotingIt) {
    // Valid base64, but of 16 bytes: the length is checked after decoding, not on the text.
    const QString shortKey = QString::fromLatin1(QByteArray(16, 'k').toBase64());
    try {
        ProSharedVaultOrchestrator(OwnerAccess, QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("-"), content,
                                   1, shortKey);
        ADD_FAILURE() << "built";
    } catch (const CryptoInputError& e) {
        // The message may say what is wrong with the key but must not contain it.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(shortKey));
    }
    // The same arguments with a key of the right length are accepted, so the refusal above was due
    // to the key. The third text, "-", is the name, and a new vault starts with no pending events.
    const ProSharedVaultOrchestrator made(OwnerAccess, QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("-"),
                                          content, 1, secretKey);
    EXPECT_TRUE(made.pendingEvents.empty());
    EXPECT_EQ(made.name, QStringLiteral("-"));
}
