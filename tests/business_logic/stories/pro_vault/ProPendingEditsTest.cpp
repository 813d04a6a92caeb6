// The file of a Pro vault's unsent edits: what it holds is opened here with
// libsodium's own calls (its key derived by hand from the content's sharing
// private key), files of earlier versions (under a master password) still
// read, and files written by hand must read back or be refused.

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"
#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"
#include "support/RawSodiumFormats.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <string>

using proenginetest::synchroCreation;
using proenginetest::synchroRenaming;
using testsupport::runTask;
using testsupport::rawsodium::rawOpenK002;
using testsupport::rawsodium::rawSeal;
using testsupport::rawsodium::rawSealK002;

namespace {

// The vault number is part of the file names below: 4 gives "vault4.PRO_PENDING.txt".
constexpr int64_t kPendingVault = 4;
const QString kPendingFile = QStringLiteral("vault4.PRO_PENDING.txt");
const QString kPendingPassword = QStringLiteral("master password");
// The test directory's helpers take names without a prefix, while the names ProPendingEdits
// returns start with "v6-". Expectations on returned names therefore spell that prefix out.
const QString kPendingPreviousFile = QStringLiteral("vault4.PRO_PENDING.txt.previous-password");

// The file's key computed with libsodium's own call.
QByteArray pendingRawKey(const Base64KeyPair& sharingKeyPair) {
    // The helper receives the private key as its base64 text, not as decoded bytes.
    return testsupport::rawsodium::rawPendingEditsKey(sharingKeyPair.privateKey.toLatin1());
}

// A sample with both kinds of edits: a creation followed by a renaming of the same element, whose
// order matters, and the events of two shared vaults.
ProPendingEditsContent pendingSample() {
    ProPendingEditsContent content;
    content.eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Bank")),
                          synchroRenaming(QStringLiteral("2"), QStringLiteral("Bank edited"))};
    // Vault 9 is filled before vault 3 so that the ascending order expected in the file can't come
    // from the order of insertion.
    content.sharedVaultEvents[9] = {synchroCreation(QStringLiteral("5"), QStringLiteral("Shared"))};
    content.sharedVaultEvents[3] = {synchroRenaming(QStringLiteral("1"), QStringLiteral("Team"))};
    return content;
}

// Each test gets a fresh sharing key pair and one writer for the vault. Writing goes through that
// instance, while reading goes through the static functions with a key derived again from the
// pair, as a later unlock would do.
class ProPendingEditsTest : public localfilestest::LocalFilesTestDirectory {
protected:
    // Runs before the first fixture object is constructed, which matters because the sharing
    // member generates its key pair during construction.
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }

    // The content is taken by value and moved into the write, so a test can keep its own sample to
    // compare with afterwards.
    void writeContent(ProPendingEditsContent content) {
        runTask(file->write(std::move(content), ProPendingEdits::keyOf(sharing)));
    }

    // Both secrets are handed over on each read: the derived key for the current form, and the
    // password for texts of the older form. The password plays no part in opening a file sealed
    // under the key.
    std::optional<ProPendingEditsContent> readFile(const QString& password = kPendingPassword) {
        return runTask(ProPendingEdits::read(kPendingVault, ProPendingEdits::keyOf(sharing), SecretBuffer::fromUtf8(password)));
    }

    // The clear JSON of the file, opened without the project's cryptography.
    Json openedFile() const {
        // White space around the text is trimmed before opening, so the check concerns the sealed
        // text and not how the line ends.
        const std::optional<QByteArray> clear = rawOpenK002(readBytes(kPendingFile).trimmed(), pendingRawKey(sharing));
        // Throwing here makes a file that does not open fail the test with a clear reason, instead
        // of leaving later checks to work on an empty value.
        if (!clear) throw std::runtime_error("the pending file does not open");
        return parseJson(clear->toStdString());
    }

    // The JSON text of the file, as earlier versions and the tests write it.
    static QByteArray pendingJson(const ProPendingEditsContent& content) {
        return QByteArray::fromStdString(content.toJsonText());
    }

    // The vault content's sharing key pair.
    Base64KeyPair sharing = TessarynCryptographyV2::generateEncryptionKeyPair();
    std::shared_ptr<ProPendingEdits> file = std::make_shared<ProPendingEdits>(kPendingVault);
    // Installed for the length of each test through the fixture.
    ScopedRecordingReporter reporter;
};

TEST_F(ProPendingEditsTest, WritesTheExactEventsUnderTheContentsKeyAndReadsThemBack) {
    const ProPendingEditsContent sample = pendingSample();
    writeContent(sample);

    const Json stored = openedFile();
    // The stored events are compared with the JSON of the originals one by one, so a reordered
    // queue or a field changed on the way to disk is noticed.
    ASSERT_EQ(stored.at("eventQueue").size(), 2u);
    EXPECT_EQ(stored.at("eventQueue")[0], sample.eventQueue[0].toJson());
    EXPECT_EQ(stored.at("eventQueue")[1], sample.eventQueue[1].toJson());
    // Shared vaults in ascending id.
    ASSERT_EQ(stored.at("sharedVaults").size(), 2u);
    // The sample filled 9 first, yet 3 comes first in the file.
    EXPECT_EQ(stored.at("sharedVaults")[0].at("id"), 3);
    EXPECT_EQ(stored.at("sharedVaults")[1].at("id"), 9);
    EXPECT_EQ(stored.at("sharedVaults")[1].at("pendingEvents")[0], sample.sharedVaultEvents.at(9)[0].toJson());

    // Whatever password is held when it is read: no password opens it.
    for (const QString& password : {kPendingPassword, QStringLiteral("a new password")}) {
        // The second password was never used for this file. Reading must still succeed, since a
        // change of master password leaves the content's sharing key as it is.
        const std::optional<ProPendingEditsContent> read = readFile(password);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->eventQueue, sample.eventQueue);
        EXPECT_EQ(read->sharedVaultEvents, sample.sharedVaultEvents);
    }
    // "formatP" starts the older password texts, so its absence shows that the file was written in
    // the key form.
    EXPECT_FALSE(readBytes(kPendingFile).contains("formatP"));
}

TEST_F(ProPendingEditsTest, NoPasswordDerivationAndAFreshNonceForEachWrite) {
    // A snapshot of a running total: other tests of the same process may already have derived
    // keys, so the difference is checked and not the value.
    const uint64_t derivations = TessarynCryptographyV2::derivationCount();
    writeContent(pendingSample());
    const QByteArray first = readBytes(kPendingFile);
    // The same content is written under the same key, so a repeated nonce would show up as an
    // equal middle part.
    writeContent(pendingSample());
    const QByteArray second = readBytes(kPendingFile);
    EXPECT_EQ(TessarynCryptographyV2::derivationCount(), derivations);
    // The text has three parts separated by '-': the format name, the nonce and the sealed data.
    // Standard base64 does not use '-', so the split can't cut inside a part.
    const QList<QByteArray> a = first.split('-');
    const QList<QByteArray> b = second.split('-');
    ASSERT_EQ(a.size(), 3);
    ASSERT_EQ(b.size(), 3);
    EXPECT_NE(a[1], b[1]);  // new nonce

    // The key is the content's: the same pair gives the same key, another pair another.
    EXPECT_TRUE(ProPendingEdits::keyOf(sharing).constantTimeEquals(pendingRawKey(sharing)));
    const Base64KeyPair other = TessarynCryptographyV2::generateEncryptionKeyPair();
    // This guards against a derivation that ignores its input: a constant key would pass the
    // equality check above and fail here.
    EXPECT_FALSE(ProPendingEdits::keyOf(other).constantTimeEquals(pendingRawKey(sharing)));
    // A private key that is not 32 bytes gives no key.
    Base64KeyPair shortKey = sharing;
    // Eight base64 characters with one padding sign hold 5 bytes, so the text is valid base64 and
    // it is the length that gets refused.
    shortKey.privateKey = QStringLiteral("c2hvcnQ=");
    EXPECT_THROW(ProPendingEdits::keyOf(shortKey), CryptoInputError);
}

TEST_F(ProPendingEditsTest, NothingPendingRemovesTheFile) {
    writeContent(pendingSample());
    ASSERT_TRUE(exists(kPendingFile));
    ProPendingEditsContent emptied;
    // A shared vault that is listed without events counts as nothing pending. empty() has to look
    // inside the lists, because the map itself has an entry.
    emptied.sharedVaultEvents[3] = {};
    EXPECT_TRUE(emptied.empty());
    // Writing such content must delete the file of the previous write. If it stayed, the next
    // unlock would restore edits that are no longer pending.
    writeContent(std::move(emptied));
    EXPECT_FALSE(exists(kPendingFile));
    // A missing file reads as no value, not as an error, since having nothing pending is the
    // ordinary case.
    EXPECT_FALSE(readFile().has_value());

    writeContent(pendingSample());
    // The explicit removal has the same effect as writing empty content.
    runTask(file->remove());
    EXPECT_FALSE(exists(kPendingFile));
}

TEST_F(ProPendingEditsTest, WritesLandInCallOrder) {
    ProPendingEditsContent last;
    last.eventQueue = {synchroCreation(QStringLiteral("7"), QStringLiteral("Last"))};
    // Both writes are started before either is awaited. If they could overtake each other, the
    // older sample might end up on disk and the newest edits would be lost.
    auto first = file->write(pendingSample(), ProPendingEdits::keyOf(sharing));
    auto second = file->write(last, ProPendingEdits::keyOf(sharing));
    runTask(std::move(first));
    runTask(std::move(second));
    const std::optional<ProPendingEditsContent> read = readFile();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->eventQueue, last.eventQueue);
    // The first write held events of shared vaults and the second none, so an empty map shows that
    // a write replaces the whole file and merges nothing.
    EXPECT_TRUE(read->sharedVaultEvents.empty());
}

// A file of an earlier version: a password text under the master password of
// its time. The password of the unlock opens it; another one tells that it
// waits for a previous password.
TEST_F(ProPendingEditsTest, FilesOfEarlierVersionsReadWithThePasswordTheyWereWrittenUnder) {
    const ProPendingEditsContent sample = pendingSample();
    // rawSeal produces the password text independently of the project's code, so reading it proves
    // compatibility with the format and not just agreement with the project's own writer.
    placeFile(kPendingFile, rawSeal(pendingJson(sample), kPendingPassword.toUtf8()));

    const std::optional<ProPendingEditsContent> read = readFile();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->eventQueue, sample.eventQueue);
    EXPECT_EQ(read->sharedVaultEvents, sample.sharedVaultEvents);

    // A wrong password gets its own exception type, which lets the caller keep the file for later
    // instead of treating it as damaged.
    EXPECT_THROW(readFile(QStringLiteral("the new password")), ProPendingEditsUnderPreviousPasswordException);

    // Kept for that password: moved under its own name, read with it only.
    const std::optional<QString> kept = ProPendingEdits::keepForPreviousPassword(kPendingVault, QDateTime::currentDateTime());
    // The returned name tells the caller where the edits went; an empty result means there was no
    // file to move.
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, QStringLiteral("v6-vault4.PRO_PENDING.txt.previous-password"));
    EXPECT_FALSE(exists(kPendingFile));
    EXPECT_TRUE(ProPendingEdits::hasFileUnderPreviousPassword(kPendingVault));
    // After the move an ordinary read finds nothing and does not throw, so the waiting file no
    // longer stands in the way of an unlock or of new pending edits.
    EXPECT_FALSE(readFile().has_value());
    // A failed attempt must leave the file in place, as the successful read with the right
    // password just below depends on it.
    EXPECT_THROW(runTask(ProPendingEdits::readUnderPreviousPassword(kPendingVault, SecretBuffer::fromUtf8(QStringLiteral("the new password")))),
                 ProPendingEditsUnderPreviousPasswordException);
    const std::optional<ProPendingEditsContent> previous =
        runTask(ProPendingEdits::readUnderPreviousPassword(kPendingVault, SecretBuffer::fromUtf8(kPendingPassword)));
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(previous->eventQueue, sample.eventQueue);

    // A second file while one waits is set aside, never over the waiting one.
    const QByteArray waiting = readBytes(kPendingPreviousFile);
    // Sealed under a third password, so its bytes differ from the waiting file's and a mix-up
    // between the two would be seen.
    placeFile(kPendingFile, rawSeal(pendingJson(sample), "another"));
    // A fixed time makes the name predictable: 4 March 2026 at 05:06:07 gives "20260304-050607".
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(ProPendingEdits::keepForPreviousPassword(kPendingVault, at),
              QStringLiteral("v6-vault4.PRO_PENDING.txt.damaged-20260304-050607"));
    // Compared byte for byte, because overwriting the waiting file would lose edits that its
    // password could still open.
    EXPECT_EQ(readBytes(kPendingPreviousFile), waiting);

    // Given up: set aside beside the others (a second one the same second gets "-2").
    EXPECT_EQ(ProPendingEdits::setPreviousPasswordFileAside(kPendingVault, at),
              QStringLiteral("v6-vault4.PRO_PENDING.txt.damaged-20260304-050607-2"));
    // Nothing waits any more, so the check for a previous password's file must turn false.
    EXPECT_FALSE(ProPendingEdits::hasFileUnderPreviousPassword(kPendingVault));
    // The "-2" file holds the bytes that were waiting, which shows that the earlier damaged file
    // of the same second was not overwritten.
    EXPECT_EQ(readBytes(QStringLiteral("vault4.PRO_PENDING.txt.damaged-20260304-050607-2")), waiting);
    // Both moves return no value once their source file is gone, so calling them again is harmless
    // and creates no empty files.
    EXPECT_FALSE(ProPendingEdits::setPreviousPasswordFileAside(kPendingVault, at).has_value());
    EXPECT_FALSE(ProPendingEdits::keepForPreviousPassword(kPendingVault, at).has_value());
}

TEST_F(ProPendingEditsTest, FilesThatDoNotReadGiveTypedErrors) {
    // Valid content with one event. The cases that use it can therefore fail through their key,
    // password or cost fields, and not through the JSON.
    const std::string events = compactJson(Json{{"eventQueue", Json::array({pendingSample().eventQueue[0].toJson()})},
                                                {"sharedVaults", Json::array()}});
    // A properly sealed text whose cost fields alone are replaced afterwards. The memory cost
    // becomes 68719476736, or 2 to the power 36, and the read must refuse it as unreadable rather
    // than report a wrong password.
    QByteArray costly = rawSeal(QByteArray::fromStdString(events), kPendingPassword.toUtf8());
    costly.replace(testsupport::rawsodium::rawSealCostFields(), "-2-68719476736-");
    const QByteArray key = pendingRawKey(sharing);
    // Derived from a fresh key pair, so it has the right length and form but can't open this
    // vault's file.
    const QByteArray otherKey = pendingRawKey(TessarynCryptographyV2::generateEncryptionKeyPair());
    // A file's text and the exception name expected at the start of the error's message.
    struct Case {
        const char* name;
        QByteArray text;
        const char* expected;
    };
    // Three outcomes are told apart. Unreadable means that the text could not be opened at all,
    // Format that it opened but does not hold the expected JSON, and UnderPreviousPassword that an
    // older text did not open with the given password. The last one keeps the edits recoverable,
    // so a damaged file must not be reported that way, nor the other way round.
    const std::vector<Case> cases = {
        {"not a text of either form", "hello", "ProPendingEditsUnreadableException"},
        {"under another vault's key", rawSealK002(QByteArray::fromStdString(events), otherKey),
         "ProPendingEditsUnreadableException"},
        {"a key text cut short", "formatK002-AAAA", "ProPendingEditsUnreadableException"},
        {"not JSON", rawSealK002("[1,", key), "ProPendingEditsFormatException"},
        {"no queue", rawSealK002("{\"sharedVaults\":[]}", key), "ProPendingEditsFormatException"},
        {"unknown event kind", rawSealK002("{\"eventQueue\":[{\"T\":\"nope\"}],\"sharedVaults\":[]}", key),
         "ProPendingEditsFormatException"},
        {"shared vault without id", rawSealK002("{\"eventQueue\":[],\"sharedVaults\":[{\"pendingEvents\":[]}]}", key),
         "ProPendingEditsFormatException"},
        // Earlier versions' password texts.
        {"under another password", rawSeal(QByteArray::fromStdString(events), "other"),
         "ProPendingEditsUnderPreviousPasswordException"},
        {"memory cost out of bounds", costly, "ProPendingEditsUnreadableException"},
        {"a password text cut short", "formatP003-broken", "ProPendingEditsUnreadableException"},
        {"a password text that is not JSON", rawSeal("[1,", kPendingPassword.toUtf8()), "ProPendingEditsFormatException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeFile(kPendingFile, c.text);
        // Stays in place if the read succeeds, so a file accepted by mistake fails the comparison
        // below instead of passing silently.
        std::string outcome = "no error";
        try {
            readFile();
        } catch (const TessarynException& error) {
            outcome = error.what();
            // Error texts can end up in reports or on screen, so they must not contain the master
            // password.
            EXPECT_FALSE(error.text().contains(kPendingPassword));
            // "nope" is the event kind written in one of the cases. It stands for decrypted
            // content, which must not leak through the cause of a parsing error.
            EXPECT_FALSE(error.cause().toString().contains(QStringLiteral("nope")));
        }
        // Just the start is compared, because the message may go on after the exception's name.
        EXPECT_EQ(outcome.substr(0, std::string(c.expected).size()), c.expected);
        // Nothing is changed by a failed read.
        EXPECT_EQ(readBytes(kPendingFile), c.text);
    }
}

TEST_F(ProPendingEditsTest, SetAsideMovesTheFileBesideItself) {
    // Without a file there is nothing to move and no name to return.
    EXPECT_FALSE(ProPendingEdits::setAside(kPendingVault, QDateTime::currentDateTime()).has_value());
    // The text is not valid in either form, which shows that setting aside moves the file without
    // having to open it.
    placeFile(kPendingFile, "damaged");
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    const std::optional<QString> moved = ProPendingEdits::setAside(kPendingVault, at);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, QStringLiteral("v6-vault4.PRO_PENDING.txt.damaged-20260304-050607"));
    EXPECT_FALSE(exists(kPendingFile));
    // The bytes are preserved under the new name, so nothing of a damaged file is lost by setting
    // it aside.
    EXPECT_EQ(readBytes(QStringLiteral("vault4.PRO_PENDING.txt.damaged-20260304-050607")), "damaged");
}

}  // namespace
