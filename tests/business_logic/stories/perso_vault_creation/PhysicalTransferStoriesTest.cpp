// One-time transfers read from the receiving side against the fake personal
// server: the code's shape checked before any request, the payload fetched
// once and kept until it opens, the server's refusals; and the app's links
// and QR texts that carry such codes.

#include "business_logic/stories/perso_vault_creation/PersoStoriesTestFixture.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/PhysicalTransferExceptions.h"
#include "business_logic/stories/master_password/MasterPasswordStories.h"
#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"

using namespace persostorytest;
using testsupport::runTask;

namespace {

// Leaves a transfer on the fake personal server, then reads, follows or cancels it with the
// returned code, which splits into a sync id, part 1 and part 2. The id and part 1 go to the
// server, while a wrong part 2 shows only as a decryption failure. The fixture's counters of
// requests and fetches tell an answer from the cache apart from one by the server, so the order of
// calls within a test matters. The link tests need no fixture and check which scanned texts are
// accepted and which code they yield.
class PhysicalTransferStoriesTest : public PersoStoriesTest {
protected:
    // Runs the task to its end and lets its exception through, so a test can compare the opened
    // payload itself. Where a refusal is expected, fetchOutcome gives its name instead.
    QString fetch(const QString& code, PhysicalDataTransferType type) {
        return runTask(PhysicalTransferStories::checkPhysicalDataTransferCode(code, type));
    }
    // The class name of what fetching the code ends with, or "ok".
    QString fetchOutcome(const QString& code, PhysicalDataTransferType type) {
        // Catching everything and naming the current exception lets a test compare exact classes
        // as text, including two failures that share a base class.
        try {
            fetch(code, type);
            return QStringLiteral("ok");
        } catch (...) {
            return errorName(std::current_exception());
        }
    }
};

// Texts that are not a transfer code: never a request.
const std::vector<QString> kTransferMalformedCodes{
    QString(),
    QStringLiteral("transfer1"),
    QStringLiteral("transfer1-abcdefgh"),
    QStringLiteral("transfer1-abcdefgh-ABCDEFGH-extra"),
    QStringLiteral("-abcdefgh-ABCDEFGH"),
    QStringLiteral("transfer1--ABCDEFGH"),
    QStringLiteral("transfer1-abcdefgh-"),
    QStringLiteral("transfer1-abcdefg-ABCDEFGH"),
    QStringLiteral("transfer1-abcdefghi-ABCDEFGH"),
    QStringLiteral("transfer1-abcdefgh-ABCDEFG"),
    QStringLiteral("transfer1-abcdefgh-ABCDEFGHI"),
    QStringLiteral("transfer1 abcdefgh ABCDEFGH"),
};

}  // namespace

// Each text breaks the shape in its own way: too few or too many parts, an empty part, seven or
// nine characters where eight are needed, or spaces instead of hyphens. Fetching, asking the
// status and cancelling must each make the check themselves.
TEST_F(PhysicalTransferStoriesTest, AMalformedCodeIsABadCodeBeforeAnyRequest) {
    for (const QString& code : kTransferMalformedCodes) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(fetchOutcome(code, PhysicalDataTransferType::devicePairing), QStringLiteral("PhysicalTransferBadCode"));
        EXPECT_THROW(runTask(PhysicalTransferStories::getPhysicalDataTransferStatus(code)), PhysicalTransferBadCode);
        EXPECT_THROW(runTask(PhysicalTransferStories::cancelPhysicalDataTransfer(code)), PhysicalTransferBadCode);
    }
    // Counted after the loop, so one request from any of the 36 calls (twelve texts, three calls
    // each) fails the test.
    EXPECT_EQ(requestCount(), 0u);
    // The id has no fixed length as the two parts do: "transfer12" is one character longer than
    // the id in the table and still parses.
    const PhysicalTransferCode parts = PhysicalTransferCode::parse(QStringLiteral("transfer12-abcdefgh-ABCDEFGH"));
    EXPECT_EQ(parts.syncId, QStringLiteral("transfer12"));
    EXPECT_EQ(parts.part1, QStringLiteral("abcdefgh"));
    EXPECT_EQ(parts.part2, QStringLiteral("ABCDEFGH"));
}

// A wrong part 2 keeps the payload: the right one opens it without a second
// fetch (the server hands it out once). The cache holds one kind of transfer:
// the same id asked as another kind is fetched (and refused by the server).
TEST_F(PhysicalTransferStoriesTest, APayloadIsFetchedOnceAndKeptUntilItOpens) {
    const QString code = leaveTransfer(QStringLiteral("the payload"), PhysicalDataTransferType::devicePairing);
    const PhysicalTransferCode parts = PhysicalTransferCode::parse(code);
    // The id and part 1 stay right so that the server hands the payload out; only the opening can
    // fail.
    const QString mistyped = parts.syncId + QStringLiteral("-") + parts.part1 + QStringLiteral("-zzzzzzzz");

    EXPECT_EQ(fetchOutcome(mistyped, PhysicalDataTransferType::devicePairing), QStringLiteral("DecryptionException"));
    // The second failure must come from the kept payload. Had the first one dropped it, this would
    // be a second fetch, and the server would answer that the transfer is already consumed.
    EXPECT_EQ(fetchOutcome(mistyped, PhysicalDataTransferType::devicePairing), QStringLiteral("DecryptionException"));
    EXPECT_EQ(transferFetches(), 1u);
    // The equality on syncCode also shows that the field carries part 1 alone, without part 2.
    const Json sent = fake.bodiesOf(QStringLiteral("getEncryptedDataForOneTimeSync"))[0];
    EXPECT_EQ(sent["syncId"], parts.syncId.toStdString());
    EXPECT_EQ(sent["syncCode"], parts.part1.toStdString());
    EXPECT_EQ(sent["syncType"], "NEW_DEVICE");

    // The code is right but the kind is not, so the cache does not answer and the count goes from
    // 1 to 2. The refusal must leave the kept device-pairing payload in place, because the next
    // step opens it without a third fetch.
    EXPECT_EQ(fetchOutcome(code, PhysicalDataTransferType::dataRecovery), QStringLiteral("PhysicalTransferBadCode"));
    EXPECT_EQ(transferFetches(), 2u);

    EXPECT_EQ(fetch(code, PhysicalDataTransferType::devicePairing), QStringLiteral("the payload"));
    EXPECT_EQ(transferFetches(), 2u);
    // Opened: the cache is empty, and the server gave the payload out already.
    EXPECT_EQ(fetchOutcome(code, PhysicalDataTransferType::devicePairing),
              QStringLiteral("PhysicalTransferAlreadyConsumed"));
    EXPECT_EQ(transferFetches(), 3u);

    // Looks for the full code, part 2 alone and both parts run together, so a secret logged
    // without its hyphens is found too.
    for (const QString& secret : {code, parts.part2, parts.part1 + parts.part2}) {
        for (const QString& line : m_reporter->logs) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    // Shows that the call was logged at all; with an empty log the search above would pass without
    // proving anything.
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("checkPhysicalDataTransferCode")));
}

// Starting from a good code, each step changes one thing: the id, then part 1, then the time. No
// fetch here succeeds, so nothing is cached and each refusal comes from the server.
TEST_F(PhysicalTransferStoriesTest, TheServersRefusalsComeAsTheirTypedErrors) {
    const QString code = leaveTransfer(QStringLiteral("payload"), PhysicalDataTransferType::passwordRecovery);
    const PhysicalTransferCode parts = PhysicalTransferCode::parse(code);
    const PhysicalDataTransferType kind = PhysicalDataTransferType::passwordRecovery;
    EXPECT_EQ(fetchOutcome(QStringLiteral("transfer99-") + parts.part1 + QStringLiteral("-") + parts.part2, kind),
              QStringLiteral("PhysicalTransferBadId"));
    EXPECT_EQ(fetchOutcome(parts.syncId + QStringLiteral("-zzzzzzzz-") + parts.part2, kind),
              QStringLiteral("PhysicalTransferBadCode"));
    // Moves the fake server's clock, not the real one. This comes last because the clock stays
    // forward, and the code tried next is the unchanged, correct one.
    fake.state().clock = fake.state().clock.addSecs(601);
    EXPECT_EQ(fetchOutcome(code, kind), QStringLiteral("PhysicalTransferExpired"));
    EXPECT_EQ(fake.bodiesOf(QStringLiteral("getEncryptedDataForOneTimeSync")).back()["syncType"], "PASSWORD_RECOVERY");
}

// The inviting side follows and cancels its device-pairing transfer with the
// transfer id and part 1.
TEST_F(PhysicalTransferStoriesTest, AnInviterFollowsAndCancelsItsTransfer) {
    const QString code = leaveTransfer(QStringLiteral("payload"), PhysicalDataTransferType::devicePairing);
    const PhysicalTransferCode parts = PhysicalTransferCode::parse(code);
    // Neither the status call nor the cancel call takes a kind; the request names NEW_DEVICE by
    // itself, so they serve device-pairing transfers.
    EXPECT_EQ(runTask(PhysicalTransferStories::getPhysicalDataTransferStatus(code)), PhysicalDataTransferStatus::pending);
    const Json asked = fake.bodiesOf(QStringLiteral("getOneTimeSyncStatus")).back();
    EXPECT_EQ(asked["syncId"], parts.syncId.toStdString());
    EXPECT_EQ(asked["syncCode"], parts.part1.toStdString());
    EXPECT_EQ(asked["syncType"], "NEW_DEVICE");
    runTask(PhysicalTransferStories::cancelPhysicalDataTransfer(code));
    // Looks into the server's own table, since a cancel that returns without an error would not
    // prove that the transfer is gone.
    EXPECT_FALSE(transfers.transfers().contains(parts.syncId));
    EXPECT_EQ(fake.bodiesOf(QStringLiteral("cancelOneTimeSync")).back()["syncCode"], parts.part1.toStdString());
    // Once cancelled, the transfer has no status to give, and the caller gets the general
    // UnexpectedApiResult rather than one of the transfer errors.
    EXPECT_THROW(runTask(PhysicalTransferStories::getPhysicalDataTransferStatus(code)), UnexpectedApiResult);
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("getPhysicalDataTransferStatus")));
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("cancelPhysicalDataTransfer")));
}

// The links and QR texts of the three kinds of transfer: only the app's own
// scheme counts, whatever the text's other scheme; a text that does not read
// as a link is refused and gives no code.
TEST(TransferLinksTest, OnlyTheAppsOwnLinksWithACodeAreAccepted) {
    struct Row {
        const char* text;
        bool pairingLink;      // isDevicePairingLink and validateScannedCode
        const char* code;      // getCodeFromScannedUri
        bool dataBackup;       // storyValidatePersoVaultRecoveryQrCode
        bool passwordBackup;   // storyValidatePersoPasswordForgottenQrCode
    };
    const std::vector<Row> rows{
        {"tessaryn://device-protocol?code=t1-abcdefgh-ABCDEFGH", true, "t1-abcdefgh-ABCDEFGH", false, false},
        {"tessaryn://device-protocol/?code=t%2D1", true, "t-1", false, false},
        {"tessaryn://device-protocol?code=", true, "", false, false},
        {"https://device-protocol?code=t1-abcdefgh-ABCDEFGH", false, "t1-abcdefgh-ABCDEFGH", false, false},
        {"http://device-protocol?code=c", false, "c", false, false},
        {"other://device-protocol?code=c", false, "c", false, false},
        {"device-protocol?code=c", false, "c", false, false},
        {"tessaryn://device-protocol", false, "", false, false},
        {"tessaryn://device-protocol?other=c", false, "", false, false},
        {"tessaryn://backup-protocol?code=d", false, "d", true, false},
        {"https://backup-protocol?code=d", false, "d", false, false},
        {"tessaryn://backup-protocol", false, "", false, false},
        {"tessaryn://password-backup-protocol?code=p", false, "p", false, true},
        {"other://password-backup-protocol?code=p", false, "p", false, false},
        {"tessaryn://password-backup-protocol?codes=p", false, "", false, false},
        {"not a link at all", false, "", false, false},
        {"", false, "", false, false},
        {"http://[::1", false, "", false, false},
        {"tessaryn://device protocol?code=c", false, "", false, false},
    };
    for (const Row& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        SCOPED_TRACE(row.text);
        // Strict mode makes QUrl reject a malformed text instead of repairing it, so the broken
        // rows reach the check as invalid links.
        EXPECT_EQ(PersoPairingStories::isDevicePairingLink(QUrl(text, QUrl::StrictMode)), row.pairingLink);
        EXPECT_EQ(PersoPairingStories::validateScannedCode(text), row.pairingLink);
        EXPECT_EQ(PersoPairingStories::getCodeFromScannedUri(text), QString::fromUtf8(row.code));
        EXPECT_EQ(PersoVaultCreationStories::storyValidatePersoVaultRecoveryQrCode(text), row.dataBackup);
        EXPECT_EQ(MasterPasswordStories::storyValidatePersoPasswordForgottenQrCode(text), row.passwordBackup);
    }
    // A null QString is a case of its own: the "" row above gives an empty string that is not
    // null.
    EXPECT_FALSE(PersoPairingStories::validateScannedCode(QString()));
    EXPECT_FALSE(PersoVaultCreationStories::storyValidatePersoVaultRecoveryQrCode(QString()));
    EXPECT_FALSE(MasterPasswordStories::storyValidatePersoPasswordForgottenQrCode(QString()));
}

TEST(TransferLinksTest, APairingLinkCarriesItsCodeToThePairingScreen) {
    const QString code = QStringLiteral("transfer7-abcdefgh-ABCDEFGH");
    const QString link = PersoPairingStories::buildPairingLink(code);
    EXPECT_EQ(link, QStringLiteral("tessaryn://device-protocol?code=transfer7-abcdefgh-ABCDEFGH"));
    EXPECT_TRUE(PersoPairingStories::validateScannedCode(link));
    EXPECT_EQ(PersoPairingStories::getCodeFromScannedUri(link), code);
    // A code with characters a query would misread comes back whole.
    const QString odd = QStringLiteral("id&code=x#1-abcdefgh-ABCDEFGH");
    // Unescaped, the "&" would end the parameter and leave "id" as the code, and the "#" would
    // start the fragment. The link builder has to escape both.
    EXPECT_EQ(PersoPairingStories::getCodeFromScannedUri(PersoPairingStories::buildPairingLink(odd)), odd);

    QStringList opened;
    PersoPairingStories::handlePersoDevicePairingLink(QUrl(link));  // no screen yet: nothing happens
    // goToPairing() gives access to a handler that outlives this test, and the lambda holds a
    // reference to the local list. It has to be cleared before the test returns, or a later link
    // would write into a dead object.
    PersoPairingStories::goToPairing() = [&opened](const QString& c) { opened << c; };
    PersoPairingStories::handlePersoDevicePairingLink(QUrl(link));
    PersoPairingStories::goToPairing() = nullptr;
    // A single entry also shows that the link handled before the handler was set was not kept and
    // delivered later.
    EXPECT_EQ(opened, QStringList{code});
}
