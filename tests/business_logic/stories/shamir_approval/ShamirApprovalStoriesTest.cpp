// The shareholder's stories against the fake Pro server, on the current Pro
// vault: a configuration change signed (the statements and signatures checked
// again by an independent Python script), recovery shares opened for the
// requester (sealed and opened here with raw libsodium), a request denied,
// and every refusal that sends nothing.

#include "business_logic/stories/shamir_approval/ShamirStoriesTestFixture.h"

#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/external_models/shamir/ShamirFixtures.h"
#include "business_logic/stories/pro_vault/methods/ShamirBackupMethods.h"
#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"

#include <QProcess>

using namespace shamirstoriestest;

namespace {

// One entry of a configuration history as the server sends it; its change
// text is `changeText` when given, else the compact text of a change whose
// footprint names configuration changeConfigId.
Json approvalHistoryEntry(int64_t id, int64_t changeConfigId, const std::string& configName = "Main",
                          const std::optional<std::string>& changeText = std::nullopt) {
    Json footprint = shamirfixtures::footprint(Json::array({shamirfixtures::shareholder(11)}), 2,
                                               "2024-03-05T10:00:00.000Z", changeConfigId);
    footprint["configName"] = configName;
    const Json change{{"previousShamirConfig", nullptr}, {"thisShamirConfig", footprint}};
    return Json{{"shareholderEmails", Json{{"11", "bob@company.example"}}},
                {"id", id},
                {"name", "Main"},
                {"minShares", 2},
                {"supportEmail", "help@bank.example"},
                {"creatorEmail", "admin@bank.example"},
                {"createdAt", "2024-03-05T10:00:00.000Z"},
                {"change", changeText ? *changeText : compactJson(change)},
                {"changeSignatures", Json::array()}};
}

Json approvalChangeJson(std::vector<Json> history) {
    Json list = Json::array();
    for (Json& entry : history) list.push_back(std::move(entry));
    return Json{{"bankPublicId", "bankA"}, {"bankName", "Company"}, {"shamirConfigHistory", std::move(list)}};
}

// One statement handed to the independent check.
struct CheckedStatement {
    QString configChange;
    int64_t shamirConfigId = 0;
    QString signedAt;
    bool approved = false;
    QString signature;
};

// Runs the Python check over the statements (each rebuilt there, compared with
// the program's text and its signature verified): its exit code and output.
std::pair<int, QString> approvalPythonCheck(const QString& publicKey, const std::vector<CheckedStatement>& statements) {
    Json input = Json::object();
    input["publicKey"] = publicKey.toStdString();
    Json list = Json::array();
    for (const CheckedStatement& s : statements) {
        list.push_back(Json{{"configChange", s.configChange.toStdString()},
                            {"shamirConfigId", s.shamirConfigId},
                            {"signedAt", s.signedAt.toStdString()},
                            {"approved", s.approved},
                            {"statement", ShamirBackupMethods::signedChangeText(s.configChange, s.shamirConfigId,
                                                                                s.signedAt, s.approved)
                                              .toStdString()},
                            {"signature", s.signature.toStdString()}});
    }
    input["statements"] = std::move(list);
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral(TESSARYN_TEST_PYTHON), {QStringLiteral(TESSARYN_SHAMIR_STATEMENT_CHECK)});
    if (!python.waitForStarted(30000)) return {-1, QStringLiteral("python3 did not start")};
    python.write(QByteArray::fromStdString(compactJson(input)));
    python.closeWriteChannel();
    if (!python.waitForFinished(60000)) return {-1, QStringLiteral("python3 did not finish")};
    const int code = python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
    return {code, QString::fromUtf8(python.readAll())};
}

class ShamirApprovalStoriesTest : public ShamirStoriesTest {
protected:
    void SetUp() override {
        ShamirStoriesTest::SetUp();
        unlockEngine(proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))}));
        currentVault().setValue(CurrentVault{kVaultIndex, true});
    }

    // The change as the shareholder's device reads it from the server.
    ShamirConfigChangeToApprove changeFrom(const Json& json) const {
        return ShamirConfigChangeToApprove::fromMap(json, {{QStringLiteral("bankA"), QStringLiteral("Company")}});
    }

    void approve(bool approved, const ShamirConfigChangeToApprove& change, bool confirmed = true) {
        wait(ShamirApprovalStories::storyApproveOrDenyShamirConfigChange(approved, change, answering(confirmed),
                                                                          recordSuccess(), recordError()));
    }

    // A recovery request of user vault 44 under configuration 7, expiring a week after now.
    ShamirRecoveryToApprove request(std::vector<QString> closedShares, const QString& recoveryPublicKey) const {
        ShamirRecoveryToApprove r;
        r.userVaultId = 44;
        r.email = QStringLiteral("carol@company.example");
        r.recoveryPublicKey = recoveryPublicKey;
        r.shamirConfigId = 7;
        r.closedShares = std::move(closedShares);
        r.requestedAt = now.addMicroseconds(-int64_t(3600) * 1000000);
        r.expiryDate = now.addMicroseconds(int64_t(7) * 24 * 3600 * 1000000);
        return r;
    }

    QByteArray sharingPublicKey() const {
        return QByteArray::fromBase64(engine->rawProVaultContent().sharingKeyPair.publicKey.toLatin1());
    }

    std::size_t recoveriesFetches() const { return pro->countOf(QStringLiteral("retrieve-shamir-recoveries-to-approve")); }
};

}  // namespace

// A history of several entries: the last one is signed. The statement has the
// keys in order with the id as a number; signedAt is the local time with
// milliseconds, microseconds only when not zero, and is sent as signed; the
// list is refreshed before onSuccess. The Python check rebuilds every
// statement with json.dumps (change texts needing escapes, non-ASCII, control
// characters) and verifies the signatures with PyNaCl.
TEST_F(ShamirApprovalStoriesTest, ASignedChangeIsTheLastEntrysStatementAndAnIndependentCheckAgrees) {
    const std::string awkwardName = "\xc3\x89quipe \"A\" / \\ \x01 \xe2\x9c\x93";
    const Json compact = approvalChangeJson(
        {approvalHistoryEntry(10, 10), approvalHistoryEntry(11, 11), approvalHistoryEntry(12, 12, awkwardName)});
    // A change text as a server may lay it out: white space, a tab and line breaks.
    const std::string laidOut = "{\n\t\"previousShamirConfig\": null,\n\t\"thisShamirConfig\": " +
                                compactJson(shamirfixtures::footprint(Json::array({shamirfixtures::shareholder(11)}), 2,
                                                                      "2024-03-05T10:00:00.000Z", 13)) +
                                "\n}";
    const Json spaced = approvalChangeJson({approvalHistoryEntry(12, 12), approvalHistoryEntry(13, 13, "Main", laidOut)});
    shamir->state().changesToBeSigned = Json::array({compact, spaced});
    wait(ShamirApprovalStories::refetchShamirConfigChangesToApprove());
    ASSERT_EQ(engine->shamirConfigChangesToApprove.value()->size(), 2u);
    const ShamirConfigChangeToApprove first = engine->shamirConfigChangesToApprove.value()->at(0);
    const ShamirConfigChangeToApprove second = engine->shamirConfigChangesToApprove.value()->at(1);
    shamir->state().changesToBeSigned = Json::array({spaced});

    approve(true, first);

    EXPECT_EQ(calls, QStringList{QStringLiteral("onSuccess")});
    ASSERT_EQ(shamir->state().signatures.size(), 1u);
    const Json sent = shamir->state().signatures[0];
    EXPECT_EQ(sent.at("shamirConfigId"), 12);
    EXPECT_EQ(sent.at("signedAt"), "2024-06-01T14:30:05.123");
    EXPECT_EQ(sent.at("approved"), true);
    // The list was refreshed before the callback: only the second change is left.
    EXPECT_EQ(engine->shamirConfigChangesToApprove.value()->size(), 1u);
    EXPECT_EQ(pro->countOf(QStringLiteral("retrieve-shamir-config-changes-to-approve")), 2u);
    EXPECT_EQ(loaderShown, 1);
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("storyApproveOrDenyShamirConfigChange")));

    // The statement written out by hand: keys in order, the id a number, the
    // change a string (its quotes and backslashes escaped).
    const QString rawChange = first.shamirConfigHistory.back().rawChange;
    QString escaped = rawChange;
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("\""), QStringLiteral("\\\""));
    const QString byHand = QStringLiteral("{\"configChange\":\"") + escaped +
                           QStringLiteral("\",\"shamirConfigId\":12,\"signedAt\":\"2024-06-01T14:30:05.123\",\"approved\":true}");
    const QString publicKey = engine->signingKeyPair()->publicKey;
    const QString firstSignature = QString::fromStdString(sent.at("signature").get<std::string>());
    EXPECT_TRUE(TessarynCryptographyV2::verifyStringSignature(byHand, firstSignature, publicKey));

    // Denied, at a time with microseconds.
    now = *DateTimeValue::fromLocalFields(2024, 12, 24, 23, 59, 59, 123456);
    calls.clear();
    approve(false, second);
    EXPECT_EQ(calls, QStringList{QStringLiteral("onSuccess")});
    ASSERT_EQ(shamir->state().signatures.size(), 2u);
    const Json denied = shamir->state().signatures[1];
    EXPECT_EQ(denied.at("shamirConfigId"), 13);
    EXPECT_EQ(denied.at("signedAt"), "2024-12-24T23:59:59.123456");
    EXPECT_EQ(denied.at("approved"), false);

    const auto [code, output] = approvalPythonCheck(
        publicKey, {{rawChange, 12, QStringLiteral("2024-06-01T14:30:05.123"), true, firstSignature},
                    {QString::fromStdString(laidOut), 13, QStringLiteral("2024-12-24T23:59:59.123456"), false,
                     QString::fromStdString(denied.at("signature").get<std::string>())}});
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("2 statements checked, 0 failures"))) << output.toStdString();
}

// "already_signed": AlreadySignedException, reported, and the list refreshed
// before the error callback runs.
TEST_F(ShamirApprovalStoriesTest, AnAlreadySignedChangeRefreshesTheListBeforeTheErrorCallback) {
    const ShamirConfigChangeToApprove change = changeFrom(approvalChangeJson({approvalHistoryEntry(12, 12)}));
    engine->shamirConfigChangesToApprove.setValue(std::make_shared<const std::vector<ShamirConfigChangeToApprove>>(
        std::vector<ShamirConfigChangeToApprove>{change}));
    shamir->state().signatures.push_back(Json{{"shamirConfigId", 12}});
    std::size_t listAtCallback = 99;
    auto onError = [this, &listAtCallback](std::exception_ptr error) {
        listAtCallback = engine->shamirConfigChangesToApprove.value()->size();
        recordError()(error);
    };

    wait(ShamirApprovalStories::storyApproveOrDenyShamirConfigChange(true, change, answering(true), recordSuccess(),
                                                                      onError));

    EXPECT_EQ(calls, QStringList{QStringLiteral("onError")});
    EXPECT_EQ(errorName, "AlreadySignedException");
    EXPECT_EQ(listAtCallback, 0u);
    EXPECT_EQ(reportContexts(), QStringList{QStringLiteral("storyApproveOrDenyShamirConfigChange")});
    EXPECT_FALSE(loadingStateNotifier().value().shown);
}

// Refusals before anything is signed or sent: a declined confirmation or no
// current vault end quietly; no signing key pair, an empty history, or a last
// entry whose change text describes another configuration are typed errors.
TEST_F(ShamirApprovalStoriesTest, ChangesThatAreNotSignedSendNothing) {
    struct Case {
        const char* name;
        Json change;
        bool confirmed;
        bool noCurrentVault;
        bool noSigningKeyPair;
        QStringList calls;
        std::string error;
        QString text;
    };
    const Json good = approvalChangeJson({approvalHistoryEntry(12, 12)});
    const std::vector<Case> cases = {
        {"declined", good, false, false, false, {}, "", {}},
        {"no current vault", good, true, true, false, {}, "", {}},
        {"no signing key pair", good, true, false, true, {QStringLiteral("onError")}, "SigningKeyPairNotFoundException",
         QStringLiteral("signingKeyPair not found.")},
        {"empty history", approvalChangeJson({}), true, false, false, {QStringLiteral("onError")},
         "ShamirApprovalRefusedError", QStringLiteral("ShamirApprovalRefusedError: the configuration history is empty")},
        {"another configuration's change", approvalChangeJson({approvalHistoryEntry(11, 11), approvalHistoryEntry(12, 9)}),
         true, false, false, {QStringLiteral("onError")}, "ShamirApprovalRefusedError",
         QStringLiteral("ShamirApprovalRefusedError: the change text describes another configuration")},
    };
    const std::optional<Base64KeyPair> signing = engine->rawProVaultContent().signingKeyPair;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        errorName.clear();
        errorText.clear();
        m_reporter->reports.clear();
        loaderShown = 0;
        currentVault().setValue(c.noCurrentVault ? std::nullopt : std::optional<CurrentVault>(CurrentVault{kVaultIndex, true}));
        engine->rawProVaultContent().signingKeyPair = c.noSigningKeyPair ? std::nullopt : signing;

        approve(true, changeFrom(c.change), c.confirmed);

        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(errorName, c.error);
        EXPECT_EQ(errorText, c.text);
        EXPECT_EQ(pro->countOf(QStringLiteral("sign-shamir-config-change")), 0u);
        EXPECT_EQ(loaderShown, c.error.empty() ? 0 : 1);
        EXPECT_FALSE(loadingStateNotifier().value().shown);
        if (!c.error.empty()) {
            EXPECT_EQ(reportContexts(), QStringList{QStringLiteral("storyApproveOrDenyShamirConfigChange")});
        }
    }
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("storyApproveOrDenyShamirConfigChange")), 5);
}

// The holder's shares, sealed here with raw libsodium to its sharing key, are
// opened by the app and sealed to the requester's recovery key: opened here
// with the recovery private key, the same texts in the same order. The
// requests are refreshed before onSuccess.
TEST_F(ShamirApprovalStoriesTest, OpenedSharesReachTheRequesterInOrder) {
    const std::vector<QString> shares = ShamirSecretSharing::split(QStringLiteral("old password"), 3, 2);
    const testsupport::FakeShamirHolderKeys recovery = shamirTestBoxKeys();
    const ShamirRecoveryToApprove r = request({shamirTestSeal(shares[2], sharingPublicKey()),
                                               shamirTestSeal(shares[0], sharingPublicKey())},
                                              QString::fromLatin1(recovery.publicKey.toBase64()));
    shamir->state().isShamirTrustedPerson = true;

    wait(ShamirApprovalStories::openRecoveryShares(r, answering(true), recordSuccess(), recordError()));

    EXPECT_EQ(calls, QStringList{QStringLiteral("onSuccess")});
    ASSERT_EQ(shamir->state().openSharesOfVault.count(44), 1u);
    const Json opened = shamir->state().openSharesOfVault.at(44);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(shamirTestOpen(QString::fromStdString(opened[0].get<std::string>()), recovery), shares[2]);
    EXPECT_EQ(shamirTestOpen(QString::fromStdString(opened[1].get<std::string>()), recovery), shares[0]);
    EXPECT_EQ(pro->bodiesOf(QStringLiteral("open-shamir-shares")).at(0).at("shamirConfigId"), 7);
    EXPECT_EQ(recoveriesFetches(), 1u);
    EXPECT_TRUE(engine->isShamirTrustedPerson.value());
    EXPECT_TRUE(m_reporter->reports.empty());
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    EXPECT_FALSE(logsOrReportsHold(shares[0]));
}

// Nothing is sealed nor sent for a request the holder must not answer: a
// shared-vault key among the shares (the same key opens it), a share that
// does not open, no share, a recovery key that is not a box key, the
// configuration chain broken, the request expired.
TEST_F(ShamirApprovalStoriesTest, RequestsThatMustNotBeAnsweredSendNothing) {
    const std::vector<QString> shares = ShamirSecretSharing::split(QStringLiteral("old password"), 2, 2);
    const QString recoveryKey = QString::fromLatin1(shamirTestBoxKeys().publicKey.toBase64());
    const QString share = shamirTestSeal(shares[0], sharingPublicKey());
    const QString sharedVaultKey = shamirTestSeal(TessarynCryptographyV2::generateRandomSecretKey(), sharingPublicKey());
    const QString sealedElsewhere = shamirTestSeal(shares[1], shamirTestBoxKeys().publicKey);
    struct Case {
        const char* name;
        std::vector<QString> closed;
        QString recoveryKey;
        bool chainBroken;
        int64_t secondsPastExpiry;  // 0: a week before it
        std::string error;
        QString text;
    };
    const std::vector<Case> cases = {
        {"a shared-vault key", {share, sharedVaultKey}, recoveryKey, false, 0, "ShamirApprovalRefusedError",
         QStringLiteral("ShamirApprovalRefusedError: a closed share does not open to a share")},
        {"sealed to another key", {share, sealedElsewhere}, recoveryKey, false, 0, "ShamirApprovalRefusedError",
         QStringLiteral("ShamirApprovalRefusedError: a closed share does not open with the sharing key pair")},
        {"no share", {}, recoveryKey, false, 0, "ShamirApprovalRefusedError",
         QStringLiteral("ShamirApprovalRefusedError: the request holds no share")},
        {"a 16-byte recovery key", {share}, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="), false, 0,
         "ShamirApprovalRefusedError",
         QStringLiteral("ShamirApprovalRefusedError: the recovery public key is not a 32-byte box key")},
        {"a recovery key that is not base64", {share}, QStringLiteral("not base64!"), false, 0,
         "ShamirApprovalRefusedError",
         QStringLiteral("ShamirApprovalRefusedError: the recovery public key is not a 32-byte box key")},
        {"chain broken", {share}, recoveryKey, true, 0, "ShamirChainIntegrityBrokenException",
         QStringLiteral("ShamirChainIntegrityBrokenException")},
        {"expired", {share}, recoveryKey, false, 1, "ShamirRecoveryRequestExpiredException",
         QStringLiteral("ShamirRecoveryRequestExpiredException")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        errorName.clear();
        m_reporter->reports.clear();
        engine->shamirChainIntegrityBroken.setValue(c.chainBroken);
        ShamirRecoveryToApprove r = request(c.closed, c.recoveryKey);
        if (c.secondsPastExpiry > 0) r.expiryDate = now.addMicroseconds(-c.secondsPastExpiry * 1000000);

        wait(ShamirApprovalStories::openRecoveryShares(r, answering(true), recordSuccess(), recordError()));

        EXPECT_EQ(calls, QStringList{QStringLiteral("onError")});
        EXPECT_EQ(errorName, c.error);
        EXPECT_EQ(errorText, c.text);
        EXPECT_EQ(reportContexts(), QStringList{QStringLiteral("openRecoveryShares")});
        EXPECT_FALSE(loadingStateNotifier().value().shown);
    }
    EXPECT_EQ(pro->countOf(QStringLiteral("open-shamir-shares")), 0u);
    // Only the configuration-change story refreshes after a failure.
    EXPECT_EQ(recoveriesFetches(), 0u);
    EXPECT_FALSE(logsOrReportsHold(shares[0]));

    // Declined: nothing at all.
    calls.clear();
    engine->shamirChainIntegrityBroken.setValue(false);
    wait(ShamirApprovalStories::openRecoveryShares(request({share}, recoveryKey), answering(false), recordSuccess(),
                                                   recordError()));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(pro->countOf(QStringLiteral("open-shamir-shares")), 0u);
}

// A denial names the request's configuration and the requester's vault, then
// the requests are refreshed; a failing server reaches onError, unrefreshed.
TEST_F(ShamirApprovalStoriesTest, ADenialIsSentThenTheRequestsRefreshed) {
    const ShamirRecoveryToApprove r = request({QStringLiteral("c2hhcmU=")}, QStringLiteral("cHVi"));
    wait(ShamirApprovalStories::storyDenyShamirRequest(r, answering(true), recordSuccess(), recordError()));
    EXPECT_EQ(calls, QStringList{QStringLiteral("onSuccess")});
    EXPECT_EQ(shamir->state().deniedRequests, (std::vector<std::pair<int64_t, int64_t>>{{7, 44}}));
    EXPECT_EQ(recoveriesFetches(), 1u);

    calls.clear();
    pro->reply(QStringLiteral("deny-shamir-request-approval"), testsupport::FakeReply::json(404, Json::object()));
    wait(ShamirApprovalStories::storyDenyShamirRequest(r, answering(true), recordSuccess(), recordError()));
    EXPECT_EQ(calls, QStringList{QStringLiteral("onError")});
    EXPECT_EQ(errorName, "ProServerNotFoundException");
    EXPECT_EQ(reportContexts(), QStringList{QStringLiteral("storyDenyShamirRequest")});
    EXPECT_EQ(recoveriesFetches(), 1u);
    EXPECT_FALSE(loadingStateNotifier().value().shown);
}
