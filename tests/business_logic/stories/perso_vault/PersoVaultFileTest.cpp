// The vault file written by the orchestrator through the vault's one writer.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/stories/perso_vault/PersoVaultFileWriter.h"
#include "business_logic/services/foundation/LateInitializationError.h"

using namespace enginetest;
using testsupport::waitForTask;

namespace {

// Runs the engine's _persist and judges the result from the outside: the text of vault1.DATA.txt,
// what PersoVaultFileUnlock reads back from it, the has-password flag and the writer's counters. A
// test gets an engine from unlocked() or create(), sets the password backup line, persists, then
// compares the decrypted content with the engine's rawContent. The backup line has to be set
// before the first write of an unlocked engine, even if it is empty. The derived key lives in the
// engine's writer between writes, so several tests follow the salt and the nonce in the file's
// first line to see when that key is reused.
class PersoVaultFileTest : public EngineTest {
protected:
    QString fileText() const { return QString::fromUtf8(readBytes(QStringLiteral("vault1.DATA.txt"))); }

    // The content the file holds, opened with the password.
    RawPersoVaultContent opened(const QString& password) const {
        std::exception_ptr toReport;
        PersoVaultFileUnlockResult result =
            PersoVaultFileUnlock::decryptAndRead(readBytes(QStringLiteral("vault1.DATA.txt")), password, toReport);
        // EXPECT_TRUE marks the test as failed but lets it go on, so the throw on the next line is
        // what keeps an empty optional from being dereferenced.
        EXPECT_TRUE(result.isSuccess);
        if (!result.content) throw std::runtime_error("the file does not open");
        return *result.content;
    }
};

}  // namespace

TEST_F(PersoVaultFileTest, TheFileHoldsTwoLinesAndTheFlagSaysWhetherThePasswordIsTheDefaultOne) {
    struct Case {
        QString password;
        bool hasPassword;
    };
    // The default password gives false, any other gives true. The third case is the default plus a
    // trailing space: it must count as the user's own password, so the comparison may not trim.
    for (const Case& c : {Case{PersoVaultEngine::defaultMasterPassword(), false}, Case{QStringLiteral("mine"), true},
                          Case{QStringLiteral("5826 "), true}}) {
        SCOPED_TRACE(c.password.toStdString());
        // The flag starts at the opposite of the expected value, so the last check of the loop
        // passes only if _persist itself has written it.
        waitForTask(HasPasswordPersistor::setHasPassword(1, !c.hasPassword));
        auto engine = unlocked(contentOf({account("3_1", "pw")}, {account("3_2", "queued")}), c.password);
        engine->setEncryptedMasterPasswordBackup(QStringLiteral("formatK002-abc-def"));
        waitForTask(engine->_persist());

        const QString text = fileText();
        // One line break means two lines and no break after the backup line.
        EXPECT_EQ(text.count(u'\n'), 1);
        EXPECT_TRUE(text.startsWith(QStringLiteral("formatP003-argon2id13-")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\nformatK002-abc-def")));
        EXPECT_EQ(opened(c.password), *engine->rawContent);
        EXPECT_EQ(waitForTask(HasPasswordPersistor::hasPassword(1)), c.hasPassword);
    }
    // The literal is pinned because the third case above is built on it: with another default,
    // "5826 " would no longer test the trailing space.
    EXPECT_EQ(PersoVaultEngine::defaultMasterPassword(), QStringLiteral("5826"));
}

// The writer keeps its buffers from one write to the next: a shorter content
// and a shorter backup line after longer ones leave nothing of them behind.
TEST_F(PersoVaultFileTest, AShorterContentAfterALongerOneIsWrittenExactly) {
    std::vector<TessarynEvent> events;
    for (int i = 0; i < 300; ++i) events.push_back(account(QStringLiteral("3_%1").arg(i), "a longer password"));
    auto engine = unlocked(contentOf(events), QStringLiteral("mine"));
    engine->setEncryptedMasterPasswordBackup(QStringLiteral("formatK002-a-much-longer-backup-line"));
    waitForTask(engine->_persist());
    EXPECT_EQ(opened(QStringLiteral("mine")), *engine->rawContent);

    // The content goes from 300 events to 40, then to none, then up to 120, which is still below
    // the first size. Leftovers would therefore show after a shrink and also after a regrowth.
    for (const int kept : {40, 0, 120}) {
        SCOPED_TRACE(kept);
        // Only the content is replaced; the engine, its password and its writer stay, which is
        // what makes the writer's buffers carry over.
        engine->rawContent = contentOf(std::vector<TessarynEvent>(events.begin(), events.begin() + kept));
        engine->setEncryptedMasterPasswordBackup(kept == 0 ? QString() : QStringLiteral("formatK002-b"));
        waitForTask(engine->_persist());
        const QString text = fileText();
        EXPECT_EQ(text.count(u'\n'), 1);
        // With kept at 0 the backup line is empty too, so the file must stop right at the line
        // break, with nothing left of the longer backup line.
        EXPECT_TRUE(text.endsWith(kept == 0 ? QStringLiteral("\n") : QStringLiteral("\nformatK002-b")));
        EXPECT_EQ(opened(QStringLiteral("mine")), *engine->rawContent);
    }
}

TEST_F(PersoVaultFileTest, AnEmptyBackupLineStillGivesTwoLines) {
    auto engine = unlocked(contentOf({account("3_1", "pw")}));
    // A null string still counts as a backup line that has been set. Leaving out this call would
    // be another case: the write would fail, as for the engine without its secrets below.
    engine->setEncryptedMasterPasswordBackup(QString());
    waitForTask(engine->_persist());
    const QString text = fileText();
    EXPECT_EQ(text.count(u'\n'), 1);
    EXPECT_TRUE(text.endsWith(u'\n'));
}

// An engine from create() has no content yet, and its _persist ends normally without doing
// anything. The flag is set to true first, so a write that reset it would be noticed.
TEST_F(PersoVaultFileTest, ALockedOrchestratorWritesNothingAndLeavesTheFlag) {
    waitForTask(HasPasswordPersistor::setHasPassword(1, true));
    auto engine = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    waitForTask(engine->_persist());
    EXPECT_FALSE(exists(QStringLiteral("vault1.DATA.txt")));
    EXPECT_TRUE(waitForTask(HasPasswordPersistor::hasPassword(1)));
}

TEST_F(PersoVaultFileTest, AnUnlockedOrchestratorWithoutItsSecretsFailsBeforeWriting) {
    auto engine = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    // Setting the content by hand is enough for _persist to treat the engine as unlocked, while
    // neither the master password nor the backup line has been set. The write must throw on the
    // unset secrets instead of leaving a file that nobody can open.
    engine->rawContent = contentOf({});
    EXPECT_THROW(waitForTask(engine->_persist()), LateInitializationError);
    EXPECT_FALSE(exists(QStringLiteral("vault1.DATA.txt")));
}

// One derivation per unlock and password; each write its own nonce.
TEST_F(PersoVaultFileTest, WritesReuseTheDerivedKeyUntilThePasswordChangesOrTheVaultLocks) {
    auto engine = unlocked(contentOf({account("3_1", "pw")}));
    engine->setEncryptedMasterPasswordBackup(QString());
    // Fields of the first line are counted from 0 between dashes: formatP003 is 0, argon2id13 is
    // 1, the two cost limits are 2 and 3, the salt is 4 and the nonce is 7. A change to the line's
    // layout has to be followed here.
    const auto salt = [this] { return fileText().section(u'-', 4, 4); };
    const auto nonce = [this] { return fileText().section(u'-', 7, 7); };

    waitForTask(engine->_persist());
    const QString firstSalt = salt();
    const QString firstNonce = nonce();
    waitForTask(engine->_persist());
    // Two writes, one derivation: the salt belongs to the derived key and stays, while the nonce
    // belongs to the single write and changes.
    EXPECT_EQ(engine->fileWriter()->derivationCount(), 1u);
    EXPECT_EQ(salt(), firstSalt);
    EXPECT_NE(nonce(), firstNonce);
    EXPECT_EQ(opened(QStringLiteral("correct horse")), *engine->rawContent);

    // A new password makes the kept key useless, so the next write derives again with a fresh salt
    // and the count goes from 1 to 2.
    engine->setMasterPassword(QStringLiteral("battery staple"));
    waitForTask(engine->_persist());
    EXPECT_EQ(engine->fileWriter()->derivationCount(), 2u);
    EXPECT_NE(salt(), firstSalt);
    EXPECT_EQ(opened(QStringLiteral("battery staple")), *engine->rawContent);

    // The password is unchanged here; dropping the key alone is enough to cost a third derivation.
    engine->fileWriter()->forgetKey();
    waitForTask(engine->_persist());
    EXPECT_EQ(engine->fileWriter()->derivationCount(), 3u);
}

// An unlock derives the file's key once; the writes after it reuse it (the
// same salt, a new nonce), and the file still opens with the password.
TEST_F(PersoVaultFileTest, AnUnlockHandsTheFileKeyToTheWriter) {
    {
        // This engine lives only inside the block, so the second one can get the key from nowhere
        // but the file and the password.
        auto writer = unlocked(contentOf({account("3_1", "pw")}));
        writer->setEncryptedMasterPasswordBackup(QString());
        waitForTask(writer->_persist());
    }
    const QString salt = fileText().section(u'-', 4, 4);
    const QString nonce = fileText().section(u'-', 7, 7);

    auto engine = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    // This counter belongs to the cryptography class, not to an engine, and already includes the
    // derivation of the first write. Only the difference is meaningful.
    const uint64_t before = TessarynCryptographyV2::derivationCount();
    waitForTask(engine->authWithPassword(QStringLiteral("correct horse")));
    ASSERT_TRUE(engine->fileWriter()->hasKey());
    waitForTask(engine->_persist());
    EXPECT_EQ(TessarynCryptographyV2::derivationCount() - before, 1u);
    // The writer's own counter stays at 0 because it was handed the key of the unlock; the single
    // derivation counted above took place outside it.
    EXPECT_EQ(engine->fileWriter()->derivationCount(), 0u);
    EXPECT_EQ(fileText().section(u'-', 4, 4), salt);
    EXPECT_NE(fileText().section(u'-', 7, 7), nonce);
    EXPECT_EQ(opened(QStringLiteral("correct horse")), *engine->rawContent);

    // Locked: the key is gone with the password.
    waitForTask(engine->lockAndWait());
    EXPECT_FALSE(engine->fileWriter()->hasKey());
}

// A key derived at other costs than a new key's is not kept: the next write
// derives one at the current costs.
TEST_F(PersoVaultFileTest, AKeyOfOtherCostsIsNotKept) {
    auto writer = std::make_shared<PersoVaultFileWriter>(1);
    PasswordDerivedKey key;
    // The lambda fills key by reference from the worker, so the test must wait for it to finish
    // before reading key or leaving the scope.
    TessarynCryptographyV2::runInPasswordWorker([&key] {
        key = TessarynCryptographyV2::derivePasswordKey(QByteArrayView("pw"));
    }).waitForFinished();
    PasswordDerivedKey other;
    other.salt = key.salt;
    // The operations limit is the only difference from key. Salt and key bytes are copies, which
    // leaves key whole for the second keepKey.
    other.opsLimit = key.opsLimit + 1;
    other.memLimit = key.memLimit;
    other.boxKey = SecretBuffer::copyOf(key.boxKey.view());
    other.authKey = SecretBuffer::copyOf(key.authKey.view());
    EXPECT_FALSE(writer->keepKey(SecretBuffer::fromUtf8(QStringLiteral("pw")), std::move(other)));
    EXPECT_FALSE(writer->hasKey());
    // The counter-check: the same key bytes at unchanged costs are accepted, so the refusal above
    // came from the costs alone.
    EXPECT_TRUE(writer->keepKey(SecretBuffer::fromUtf8(QStringLiteral("pw")), std::move(key)));
    EXPECT_TRUE(writer->hasKey());
}

// Writes started together land in the order they were asked for: the newest last.
TEST_F(PersoVaultFileTest, SnapshotsLandInTheOrderTheyWereTaken) {
    auto engine = unlocked(contentOf({account("3_1", "pw")}));
    engine->setEncryptedMasterPasswordBackup(QString());
    std::vector<QCoro::Task<>> writes;
    // The four tasks are started without waiting in between. Each must capture the content at the
    // moment of its call, since the metadata changes again right after.
    for (int64_t counter = 1; counter <= 4; ++counter) {
        engine->rawContent->metadata = engine->rawContent->metadata.withLastElementIndex(counter);
        writes.push_back(engine->_persist());
    }
    // Changes after the last write was asked for are not in it.
    engine->rawContent->metadata = engine->rawContent->metadata.withLastElementIndex(99);
    for (auto& write : writes) waitForTask(std::move(write));
    // Four writes were numbered and the fourth is the last to land. The file then holds 4: a 3
    // would mean a wrong order, a 99 a content read too late.
    EXPECT_EQ(engine->fileWriter()->lastSnapshotNumber(), 4u);
    EXPECT_EQ(engine->fileWriter()->lastLandedSnapshot(), 4u);
    EXPECT_EQ(opened(QStringLiteral("correct horse")).metadata.lastElementIndex, 4);
}

TEST_F(PersoVaultFileTest, ABackupLineWithALineBreakIsRefusedBeforeTheFileIsTouched) {
    auto engine = unlocked(contentOf({}));
    // With this value the file would have three lines, and the backup line could not be read back
    // as it was.
    engine->setEncryptedMasterPasswordBackup(QStringLiteral("a\nb"));
    EXPECT_ANY_THROW(waitForTask(engine->_persist()));
    EXPECT_FALSE(exists(QStringLiteral("vault1.DATA.txt")));
    // The failed write has ended without landing: quitting does not wait for it.
    const PersoVaultFileWriter& writer = *engine->fileWriter();
    // The write receives its number before it is refused, so 1 was asked for, 0 landed and 1
    // ended. Code that waits for pending writes must compare with the ended number, as the landed
    // one never catches up after a failure.
    EXPECT_EQ(writer.lastSnapshotNumber(), 1u);
    EXPECT_EQ(writer.lastLandedSnapshot(), 0u);
    EXPECT_EQ(writer.lastEndedSnapshot(), 1u);
}
