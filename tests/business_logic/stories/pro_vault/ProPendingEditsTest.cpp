// The file of a Pro vault's unsent edits: what it holds is opened here with
// libsodium's own calls, and files written by hand must read back or be refused.

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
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
using testsupport::rawsodium::rawOpen;
using testsupport::rawsodium::rawSeal;

namespace {

constexpr int64_t kPendingVault = 4;
const QString kPendingFile = QStringLiteral("vault4.PRO_PENDING.txt");
const QString kPendingPassword = QStringLiteral("master password");

ProPendingEditsContent pendingSample() {
    ProPendingEditsContent content;
    content.eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Bank")),
                          synchroRenaming(QStringLiteral("2"), QStringLiteral("Bank edited"))};
    content.sharedVaultEvents[9] = {synchroCreation(QStringLiteral("5"), QStringLiteral("Shared"))};
    content.sharedVaultEvents[3] = {synchroRenaming(QStringLiteral("1"), QStringLiteral("Team"))};
    return content;
}

class ProPendingEditsTest : public localfilestest::LocalFilesTestDirectory {
protected:
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }

    void writeContent(ProPendingEditsContent content, const QString& password = kPendingPassword) {
        runTask(file->write(std::move(content), SecretBuffer::fromUtf8(password)));
    }

    // The clear JSON of the file, opened without the project's cryptography.
    Json openedFile() const {
        const std::optional<QByteArray> clear = rawOpen(readBytes(kPendingFile).trimmed(), kPendingPassword.toUtf8());
        if (!clear) throw std::runtime_error("the pending file does not open");
        return parseJson(clear->toStdString());
    }

    std::shared_ptr<ProPendingEdits> file = std::make_shared<ProPendingEdits>(kPendingVault);
    ScopedRecordingReporter reporter;
};

TEST_F(ProPendingEditsTest, WritesTheExactEventsUnderThePasswordAndReadsThemBack) {
    const ProPendingEditsContent sample = pendingSample();
    writeContent(sample);

    const Json stored = openedFile();
    ASSERT_EQ(stored.at("eventQueue").size(), 2u);
    EXPECT_EQ(stored.at("eventQueue")[0], sample.eventQueue[0].toJson());
    EXPECT_EQ(stored.at("eventQueue")[1], sample.eventQueue[1].toJson());
    // Shared vaults in ascending id.
    ASSERT_EQ(stored.at("sharedVaults").size(), 2u);
    EXPECT_EQ(stored.at("sharedVaults")[0].at("id"), 3);
    EXPECT_EQ(stored.at("sharedVaults")[1].at("id"), 9);
    EXPECT_EQ(stored.at("sharedVaults")[1].at("pendingEvents")[0], sample.sharedVaultEvents.at(9)[0].toJson());

    const std::optional<ProPendingEditsContent> read = runTask(ProPendingEdits::read(kPendingVault, kPendingPassword));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->eventQueue, sample.eventQueue);
    EXPECT_EQ(read->sharedVaultEvents, sample.sharedVaultEvents);
}

TEST_F(ProPendingEditsTest, OneDerivationPerPasswordAndAFreshNonceForEachWrite) {
    writeContent(pendingSample());
    const QByteArray first = readBytes(kPendingFile);
    writeContent(pendingSample());
    const QByteArray second = readBytes(kPendingFile);
    EXPECT_EQ(file->derivationCount(), 1u);
    const QList<QByteArray> a = first.split('-');
    const QList<QByteArray> b = second.split('-');
    ASSERT_EQ(a.size(), 9);
    ASSERT_EQ(b.size(), 9);
    EXPECT_EQ(a[4], b[4]);  // same salt: the kept key
    EXPECT_NE(a[7], b[7]);  // new nonce

    // A new password, or a key forgotten at lock, derives again.
    writeContent(pendingSample(), QStringLiteral("another password"));
    EXPECT_EQ(file->derivationCount(), 2u);
    file->forgetKey();
    writeContent(pendingSample());
    EXPECT_EQ(file->derivationCount(), 3u);
    EXPECT_TRUE(openedFile().contains("eventQueue"));
}

// A lock while the write derives its key: the write lands, the key is not
// kept past the lock, so the next write derives again.
TEST_F(ProPendingEditsTest, AKeyDerivedWhileTheVaultLocksIsNotKept) {
    QCoro::Task<> writing = file->write(pendingSample(), SecretBuffer::fromUtf8(kPendingPassword));
    file->forgetKey();
    runTask(std::move(writing));
    EXPECT_TRUE(openedFile().contains("eventQueue"));
    writeContent(pendingSample());
    EXPECT_EQ(file->derivationCount(), 2u);
}

TEST_F(ProPendingEditsTest, NothingPendingRemovesTheFile) {
    writeContent(pendingSample());
    ASSERT_TRUE(exists(kPendingFile));
    ProPendingEditsContent emptied;
    emptied.sharedVaultEvents[3] = {};
    EXPECT_TRUE(emptied.empty());
    writeContent(std::move(emptied));
    EXPECT_FALSE(exists(kPendingFile));
    EXPECT_FALSE(runTask(ProPendingEdits::read(kPendingVault, kPendingPassword)).has_value());

    writeContent(pendingSample());
    runTask(file->remove());
    EXPECT_FALSE(exists(kPendingFile));
}

TEST_F(ProPendingEditsTest, WritesLandInCallOrder) {
    ProPendingEditsContent last;
    last.eventQueue = {synchroCreation(QStringLiteral("7"), QStringLiteral("Last"))};
    auto first = file->write(pendingSample(), SecretBuffer::fromUtf8(kPendingPassword));
    auto second = file->write(last, SecretBuffer::fromUtf8(kPendingPassword));
    runTask(std::move(first));
    runTask(std::move(second));
    const std::optional<ProPendingEditsContent> read = runTask(ProPendingEdits::read(kPendingVault, kPendingPassword));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->eventQueue, last.eventQueue);
    EXPECT_TRUE(read->sharedVaultEvents.empty());
}

TEST_F(ProPendingEditsTest, FilesThatDoNotReadGiveTypedErrors) {
    const std::string events = compactJson(Json{{"eventQueue", Json::array({pendingSample().eventQueue[0].toJson()})},
                                                {"sharedVaults", Json::array()}});
    QByteArray costly = rawSeal(QByteArray::fromStdString(events), kPendingPassword.toUtf8());
    costly.replace(testsupport::rawsodium::rawSealCostFields(), "-2-68719476736-");
    struct Case {
        const char* name;
        QByteArray text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"not a password text", "hello", "ProPendingEditsUnreadableException"},
        {"another password", rawSeal(QByteArray::fromStdString(events), "other"), "ProPendingEditsUnreadableException"},
        {"memory cost out of bounds", costly, "ProPendingEditsUnreadableException"},
        {"not JSON", rawSeal("[1,", kPendingPassword.toUtf8()), "ProPendingEditsFormatException"},
        {"no queue", rawSeal("{\"sharedVaults\":[]}", kPendingPassword.toUtf8()), "ProPendingEditsFormatException"},
        {"unknown event kind",
         rawSeal("{\"eventQueue\":[{\"T\":\"nope\"}],\"sharedVaults\":[]}", kPendingPassword.toUtf8()),
         "ProPendingEditsFormatException"},
        {"shared vault without id",
         rawSeal("{\"eventQueue\":[],\"sharedVaults\":[{\"pendingEvents\":[]}]}", kPendingPassword.toUtf8()),
         "ProPendingEditsFormatException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeFile(kPendingFile, c.text);
        std::string outcome = "no error";
        try {
            runTask(ProPendingEdits::read(kPendingVault, kPendingPassword));
        } catch (const TessarynException& error) {
            outcome = error.what();
            EXPECT_FALSE(error.text().contains(kPendingPassword));
            EXPECT_FALSE(error.cause().toString().contains(QStringLiteral("nope")));
        }
        EXPECT_EQ(outcome.substr(0, std::string(c.expected).size()), c.expected);
        // Nothing is changed by a failed read.
        EXPECT_EQ(readBytes(kPendingFile), c.text);
    }
}

TEST_F(ProPendingEditsTest, SetAsideMovesTheFileBesideItself) {
    EXPECT_FALSE(ProPendingEdits::setAside(kPendingVault, QDateTime::currentDateTime()).has_value());
    placeFile(kPendingFile, "damaged");
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    const std::optional<QString> moved = ProPendingEdits::setAside(kPendingVault, at);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, QStringLiteral("v6-vault4.PRO_PENDING.txt.damaged-20260304-050607"));
    EXPECT_FALSE(exists(kPendingFile));
    EXPECT_EQ(readBytes(QStringLiteral("vault4.PRO_PENDING.txt.damaged-20260304-050607")), "damaged");
}

}  // namespace
