// The vault file's first line is plain formatP003: a program using libsodium's
// own calls (support/RawSodiumFormats.h, written independently of the project's cryptography)
// opens what the orchestrator writes with a reused key, and the project opens
// what that program writes, both at the production Argon2 costs.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"

#include <QByteArray>

#include "support/RawSodiumFormats.h"
#include "support/TestArgon2Costs.h"

using namespace enginetest;
using testsupport::waitForTask;

namespace {

class PersoVaultFileInteropTest : public EngineTest {};

using testsupport::rawsodium::rawBase64Decode;
using testsupport::rawsodium::rawBase64Encode;
using testsupport::rawsodium::rawOpen;
using testsupport::rawsodium::rawSeal;

}  // namespace

TEST_F(PersoVaultFileInteropTest, FilesWrittenWithAReusedKeyOpenWithLibsodiumsOwnCalls) {
    const testsupport::ProductionArgon2Costs productionCosts;
    auto engine = unlocked(contentOf({account("3_1", "pw é")}, {account("3_2", "queued")}),
                           QStringLiteral("mot de passe ✓"));
    engine->setEncryptedMasterPasswordBackup(QStringLiteral("formatK002-x"));
    waitForTask(engine->_persist());
    engine->addEvent(account("3_3", "later"));
    waitForTask(engine->_persist());  // the same derived key, a new nonce
    ASSERT_EQ(engine->fileWriter()->derivationCount(), 1u);

    const QList<QByteArray> lines = readBytes(QStringLiteral("vault1.DATA.txt")).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QByteArray("formatK002-x"));
    EXPECT_TRUE(lines[0].startsWith("formatP003-argon2id13-2-67108864-"));  // interactive limits
    const std::optional<QByteArray> clear = rawOpen(lines[0], QStringLiteral("mot de passe ✓").toUtf8());
    ASSERT_TRUE(clear.has_value());
    EXPECT_EQ(*clear, QByteArray::fromStdString(engine->rawContent->toJsonString()));
    EXPECT_FALSE(rawOpen(lines[0], "wrong").has_value());
}

TEST_F(PersoVaultFileInteropTest, AFileWrittenWithLibsodiumsOwnCallsOpensInTheProject) {
    const testsupport::ProductionArgon2Costs productionCosts;
    const RawPersoVaultContent content = contentOf({account("3_1", "pw")}, {account("3_2", "q")});
    const QByteArray file = rawSeal(QByteArray::fromStdString(content.toJsonString()), "secret ✓") + "\nbackup";
    std::exception_ptr toReport;
    const PersoVaultFileUnlockResult result =
        PersoVaultFileUnlock::decryptAndRead(file, QStringLiteral("secret ✓"), toReport);
    ASSERT_TRUE(result.isSuccess);
    EXPECT_EQ(*result.content, content);
    EXPECT_EQ(result.encryptedMasterPasswordBackup, QStringLiteral("backup"));
}
