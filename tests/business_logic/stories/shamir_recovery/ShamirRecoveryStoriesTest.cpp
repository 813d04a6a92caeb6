// The recovery of a forgotten Pro master password from its Shamir backup,
// against the fake Pro server playing the server and the shareholders'
// devices: start, status refresh (the engine's timer replaced), abort, and
// finish, which proves the recovered password before the server's recovery is
// used up and re-keys the vault under the new password.

#include "business_logic/stories/shamir_approval/ShamirStoriesTestFixture.h"

#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"
#include "business_logic/stories/shamir_recovery/ShamirRecoveryStories.h"

using namespace shamirstoriestest;
using testsupport::FakeReply;
using testsupport::rawsodium::rawOpen;

namespace {

const QString kNewPassword = QStringLiteral("a brand new passphrase");

// A recovery key pair and its protected text under kNewPassword, made once
// for the tests that plant a request on the server (one Argon2 derivation).
struct RecoverySuiteKeys {
    testsupport::FakeShamirHolderKeys keys;
    QString publicKey;
    QString protectedKeyPair;
};

const RecoverySuiteKeys& recoverySuiteKeys() {
    static const RecoverySuiteKeys made = [] {
        RecoverySuiteKeys k{shamirTestBoxKeys(), {}, {}};
        k.publicKey = QString::fromLatin1(k.keys.publicKey.toBase64());
        const Json pair{{"public", k.publicKey.toStdString()}, {"private", k.keys.secretKey.toBase64().toStdString()}};
        k.protectedKeyPair = testsupport::runTask(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(compactJson(pair)), kNewPassword, true));
        return k;
    }();
    return made;
}

class ShamirRecoveryStoriesTest : public ShamirStoriesTest {
protected:
    void SetUp() override {
        ShamirStoriesTest::SetUp();
        engine->shamirClock = [this] { return now; };
        engine->shamirRecoveryStatusTimerArm = [this](std::chrono::seconds period, std::function<void()> tick) {
            periods.push_back(period);
            this->tick = std::move(tick);
            return std::make_unique<QObject>();
        };
    }

    // The server holds the vault under the old password; this device's
    // password-backup key is stored and published in the content.
    RawProVaultContent serverHoldsTheVault() {
        RawProVaultContent content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        content.lastElementIndex = 1;
        content.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-alice-1"), backupKeys.publicKey}};
        pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(content.toJson().dump()), kMasterPassword, true));
        pro->state().sharingPublicKey = content.sharingKeyPair.publicKey;
        pro->state().signingPublicKey = content.signingKeyPair->publicKey;
        wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, backupKeys));
        return content;
    }

    void start(std::optional<QString> newPassword) {
        wait(ShamirRecoveryStories::storyStartShamirRecoveryProcess(
            kVaultIndex,
            [this, newPassword]() -> QCoro::Task<std::optional<QString>> {
                calls << QStringLiteral("askNewPassword");
                co_return newPassword;
            },
            recordSuccess(), recordError()));
    }

    // The dialog types each password in turn (recording the check's answers)
    // and gives back the last one accepted, or none.
    void finish(const RecoveryReady& ready, QStringList typed, bool closeAfterwards = false) {
        ShamirRecoveryStories::AskPassword dialog =
            [this, typed, closeAfterwards](ShamirRecoveryStories::CheckPassword check) -> QCoro::Task<std::optional<QString>> {
            calls << QStringLiteral("dialog");
            std::optional<QString> accepted;
            for (const QString& password : typed) {
                auto checking = check(password);
                const CheckPasswordResult result = co_await std::move(checking);
                checks.push_back(result);
                if (std::holds_alternative<CheckPasswordSuccess>(result)) accepted = password;
                if (std::holds_alternative<CheckPasswordError>(result)) break;
            }
            if (closeAfterwards) accepted.reset();
            co_return accepted;
        };
        wait(ShamirRecoveryStories::storyFinishShamirRecoveryProcess(kVaultIndex, ready, std::move(dialog),
                                                                     recordSuccess(), recordError(),
                                                                     recordSuccess(QStringLiteral("onUnlocked"))));
    }

    // A request waiting on the server with the suite's key pair, the shares
    // opened for it as given (sealed here to the recovery key): its status.
    RecoveryReady plantReadyRequest(const std::vector<QString>& shares) {
        const RecoverySuiteKeys& suite = recoverySuiteKeys();
        testsupport::FakeProShamirState& s = shamir->state();
        s.recoveryStatus = QStringLiteral("ready");
        s.recoveryPublicKey = suite.publicKey;
        s.protectedKeyPair = suite.protectedKeyPair;
        RecoveryReady ready;
        s.openSharesForMe = Json::array();
        for (const QString& share : shares) {
            ready.openShares.push_back(shamirTestSeal(share, suite.keys.publicKey));
            s.openSharesForMe.push_back(ready.openShares.back().toStdString());
        }
        return ready;
    }

    // The routes asked since `from` requests, in order.
    QStringList routesSince(std::size_t from) const {
        QStringList routes;
        const auto& all = pro->http().requests();
        for (std::size_t i = from; i < all.size(); ++i) routes << all[i].path.mid(QStringLiteral("/api2/").size());
        return routes;
    }

    template <class Kind>
    bool statusIs() const {
        const auto status = engine->shamirRecoveryStatus.value();
        return status && std::holds_alternative<Kind>(*status);
    }

    Base64KeyPair backupKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
    std::vector<std::chrono::seconds> periods;
    std::function<void()> tick;
    std::vector<CheckPasswordResult> checks;
};

}  // namespace

// The whole recovery of a vault whose master password is shared by the
// backup to two holders (2 + 1 shares, threshold 2): the request holds the
// public key and the key pair protected by the new password; the holders
// answer; the periodic fetch reaches RecoveryReady; in the dialog a wrong
// password is refused (no error callback), the right one accepted; the
// recovered password is proven, the recovery finished, the vault re-keyed:
// the server's data opens only with the new password, the vault is unlocked
// and current, the status RecoveryNotStarted. No secret reached a log line.
TEST_F(ShamirRecoveryStoriesTest, ARecoveryFromRequestToAVaultReKeyedUnderTheNewPassword) {
    const ShamirTestHolder first = shamirTestHolder(11, 2), second = shamirTestHolder(12, 1);
    unlockEngine(serverHoldsTheVault());
    engine->lastUpdatedAt = pro->state().lastUpdatedAt;
    shamir->state().configs = Json::array({shamirTestSeedConfig(7, 2, {first, second})});
    wait(engine->setupShamirBackupSilently(true, true));
    ASSERT_EQ(shamir->state().holderSharesOfConfig.count(7), 1u);
    wait(engine->lock());
    ASSERT_FALSE(engine->proApi()->hasMasterPassword());

    // Start.
    shamir->state().recoveryStatus = QStringLiteral("no_pending_recovery_request");
    start(kNewPassword);
    ASSERT_EQ(calls, (QStringList{QStringLiteral("askNewPassword"), QStringLiteral("onSuccess")}));
    ASSERT_TRUE(shamir->state().recoveryPublicKey && shamir->state().protectedKeyPair);
    const std::optional<QByteArray> clearPair =
        rawOpen(shamir->state().protectedKeyPair->toUtf8(), kNewPassword.toUtf8());
    ASSERT_TRUE(clearPair);
    const Json pair = parseJson(clearPair->toStdString());
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair.begin().key(), "public");
    EXPECT_EQ(pair.at("public"), shamir->state().recoveryPublicKey->toStdString());
    const testsupport::FakeShamirHolderKeys recoveryKeys{
        QByteArray::fromBase64(QByteArray::fromStdString(pair.at("public").get<std::string>())),
        QByteArray::fromBase64(QByteArray::fromStdString(pair.at("private").get<std::string>()))};
    ASSERT_EQ(recoveryKeys.secretKey.size(), crypto_box_SECRETKEYBYTES);
    EXPECT_TRUE(statusIs<MissingShares>());
    EXPECT_EQ(periods, (std::vector<std::chrono::seconds>{std::chrono::seconds(300)}));

    // The holders' devices answer; the next periodic fetch sees it.
    shamir->answerRecoveryAsHolders(7, {{11, first.keys}, {12, second.keys}});
    tick();
    testsupport::spinUntil([this] { return statusIs<RecoveryReady>(); });
    EXPECT_FALSE(engine->shamirRecoveryStatusTimer);
    const RecoveryReady ready = std::get<RecoveryReady>(*engine->shamirRecoveryStatus.value());
    ASSERT_EQ(ready.openShares.size(), 3u);

    // Finish.
    calls.clear();
    loaderShown = 0;
    const std::size_t before = pro->http().requests().size();
    finish(ready, {QStringLiteral("not the new password"), kNewPassword});

    ASSERT_EQ(checks.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CheckPasswordFailed>(checks[0]));
    EXPECT_TRUE(std::holds_alternative<CheckPasswordSuccess>(checks[1]));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("dialog"), QStringLiteral("onSuccess"), QStringLiteral("onUnlocked")}));
    EXPECT_EQ(shamir->state().refusedRecoveryResponses, 1);
    // Proven (authenticated with it) before the server's recovery was used up.
    const QStringList routes = routesSince(before);
    const qsizetype proven = routes.indexOf(QStringLiteral("authenticate"));
    const qsizetype finished = routes.indexOf(QStringLiteral("finish-shamir-recovery"));
    ASSERT_GE(proven, 0);
    EXPECT_LT(proven, finished);
    EXPECT_LT(finished, routes.indexOf(QStringLiteral("get-vault-data")));
    EXPECT_EQ(shamir->state().finishedRecoveries, 1);

    EXPECT_FALSE(rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8()));
    const std::optional<QByteArray> stored = rawOpen(pro->state().encryptedData.toUtf8(), kNewPassword.toUtf8());
    ASSERT_TRUE(stored);
    EXPECT_EQ(RawProVaultContent::fromJson(parseJson(stored->toStdString())).internetAccountList.size(), 1u);
    ASSERT_TRUE(engine->unlockedState());
    EXPECT_EQ(currentVault().value(), (CurrentVault{kVaultIndex, true}));
    EXPECT_EQ(QString::fromUtf8(engine->proApi()->masterPassword()->view()), kNewPassword);
    EXPECT_TRUE(statusIs<RecoveryNotStarted>());
    EXPECT_FALSE(engine->shamirRecoveryStatusFetchFailed.value());
    EXPECT_FALSE(engine->shamirRecoveryStatusFetchedAt.value());
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("storyFinishShamirRecoveryProcess")));

    QStringList secrets{kNewPassword, kMasterPassword, QString::fromStdString(pair.at("private").get<std::string>())};
    for (const QString& sealed : ready.openShares) secrets << shamirTestOpen(sealed, recoveryKeys);
    for (const QString& secret : secrets) EXPECT_FALSE(logsOrReportsHold(secret)) << secret.size();
}

// Opened shares that do not give the vault's master password: a typed error
// under the story's name; the server's recovery stays pending with its key
// pair, its data unchanged; the client holds no password, the vault stays locked.
TEST_F(ShamirRecoveryStoriesTest, SharesThatDoNotGiveTheMasterPasswordLeaveTheRecoveryPending) {
    const std::vector<QString> right = ShamirSecretSharing::split(kMasterPassword, 3, 2);
    const std::vector<QString> otherSecret = ShamirSecretSharing::split(QStringLiteral("another secret entirely"), 3, 2);
    struct Case {
        const char* name;
        std::vector<QString> shares;
        bool sealedElsewhere;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"one share of another secret", {right[0], otherSecret[1]}, false, ""},
        {"the shares of another password", {otherSecret[0], otherSecret[2]}, false, "RecoveredPasswordRefusedException"},
        {"a share that does not open", {right[0], right[1]}, true, "RecoveryShareDecryptionException"},
        {"no share", {}, false, "ShamirSharingError"},
    };
    const QString data = pro->state().encryptedData;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        errorName.clear();
        m_reporter->reports.clear();
        RecoveryReady ready = plantReadyRequest(c.shares);
        if (c.sealedElsewhere) ready.openShares[1] = shamirTestSeal(c.shares[1], shamirTestBoxKeys().publicKey);

        finish(ready, {kNewPassword});

        EXPECT_EQ(calls, (QStringList{QStringLiteral("dialog"), QStringLiteral("onError")}));
        // Combined bytes of another secret are rarely UTF-8; when they are, the server refuses them.
        if (c.error.empty()) {
            EXPECT_TRUE(errorName == "ShamirSharingError" || errorName == "RecoveredPasswordRefusedException") << errorName;
        } else {
            EXPECT_EQ(errorName, c.error);
        }
        EXPECT_TRUE(reportContexts().contains(QStringLiteral("storyFinishShamirRecoveryProcess")));
        EXPECT_EQ(pro->countOf(QStringLiteral("finish-shamir-recovery")), 0u);
        EXPECT_EQ(shamir->state().recoveryStatus, QStringLiteral("ready"));
        EXPECT_EQ(shamir->state().protectedKeyPair, recoverySuiteKeys().protectedKeyPair);
        EXPECT_EQ(pro->state().encryptedData, data);
        EXPECT_FALSE(engine->proApi()->hasMasterPassword());
        EXPECT_FALSE(engine->unlockedState());
        EXPECT_FALSE(currentVault().value());
        EXPECT_FALSE(loadingStateNotifier().value().shown);
    }
    EXPECT_EQ(pro->countOf(QStringLiteral("get-vault-data")), 0u);
    EXPECT_FALSE(logsOrReportsHold(right[0]));
}

// Failures before the shares: the challenge's costs out of bounds, no pending
// request, a key pair that is not a formatP003 text or asks for more than the
// Argon2 bounds (refused before any derivation of its own), a server failure
// during the check (reported, onError, CheckPasswordError carrying it); and a
// dialog closed after a wrong password, which ends the story without a
// callback. Nothing is sent after the failing step.
TEST_F(ShamirRecoveryStoriesTest, FailuresBeforeTheSharesStopTheFinish) {
    const RecoveryReady ready = plantReadyRequest({QStringLiteral("unused")});
    Json costly = Json{{"passwordChallenge", "Y2hhbGxlbmdl"}, {"passwordDerivationSalt", "c2FsdHNhbHRzYWx0c2FsdA=="},
                       {"dataFormat", "formatP003"},        {"derivationAlgorithm", "argon2id13"},
                       {"cpuCost", 2},                      {"memoryCost", int64_t(2) * 1024 * 1024 * 1024}};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QStringList typed;
        bool closeAfterwards;
        QStringList calls;
        std::string error;
        const char* lastRoute;
        uint64_t derivations;  // the check's challenge response only
    };
    const Json costlyPair{{"protectedRecoveryKey",
                           "formatP003-argon2id13-2-2147483648-c2FsdHNhbHRzYWx0c2FsdA==-Y2hhbGxlbmdl-cmVzcG9uc2U=-"
                           "bm9uY2Vub25jZW5vbmNlbm9uY2Vub25j-Ym94Ym94Ym94Ym94Ym94Ym94"}};
    const std::vector<Case> cases = {
        {"costs above the bounds", [&] { pro->reply(QStringLiteral("get-shamir-recovery-challenge"), FakeReply::json(200, costly)); },
         {kNewPassword}, false, {QStringLiteral("onError")}, "null", "get-shamir-recovery-challenge", 0},
        {"no pending request", [&] { shamir->state().protectedKeyPair.reset(); }, {kNewPassword}, false,
         {QStringLiteral("onError")}, "UnexpectedApiResult", "get-shamir-recovery-challenge", 0},
        {"not a formatP003 key pair",
         [&] {
             pro->reply(QStringLiteral("get-recovery-key-pair"),
                        FakeReply::json(200, Json{{"protectedRecoveryKey", "formatP002-argon2i13-4-33554432-a-b-c-d-e"}}));
         },
         {kNewPassword}, false, {QStringLiteral("dialog"), QStringLiteral("onError")}, "RecoveryKeyDecryptionException",
         "get-recovery-key-pair", 1},
        {"a key pair above the Argon2 bounds",
         [&] { pro->reply(QStringLiteral("get-recovery-key-pair"), FakeReply::json(200, costlyPair)); }, {kNewPassword},
         false, {QStringLiteral("dialog"), QStringLiteral("onError")}, "RecoveryKeyDecryptionException",
         "get-recovery-key-pair", 1},
        {"a server failure in the check",
         [&] { pro->reply(QStringLiteral("get-recovery-key-pair"), FakeReply::json(503, Json::object())); },
         {kNewPassword}, false, {QStringLiteral("dialog"), QStringLiteral("onError")}, "ServerInternalErrorException",
         "get-recovery-key-pair", 1},
        {"closed after a wrong password", [] {}, {QStringLiteral("wrong")}, true, {QStringLiteral("dialog")}, "",
         "get-recovery-key-pair", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        plantReadyRequest({QStringLiteral("unused")});
        c.arrange();
        calls.clear();
        checks.clear();
        errorName.clear();
        m_reporter->reports.clear();
        const std::size_t before = pro->http().requests().size();
        const uint64_t derivedBefore = TessarynCryptographyV2::derivationCount();

        finish(ready, c.typed, c.closeAfterwards);

        EXPECT_EQ(TessarynCryptographyV2::derivationCount() - derivedBefore, c.derivations);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(errorName, c.error);
        if (!c.error.empty()) {
            EXPECT_TRUE(reportContexts().contains(QStringLiteral("storyFinishShamirRecoveryProcess")));
        }
        const QStringList routes = routesSince(before);
        ASSERT_FALSE(routes.isEmpty());
        EXPECT_EQ(routes.last(), QString::fromUtf8(c.lastRoute));
        EXPECT_EQ(pro->countOf(QStringLiteral("finish-shamir-recovery")), 0u);
        EXPECT_FALSE(engine->proApi()->hasMasterPassword());
        EXPECT_FALSE(loadingStateNotifier().value().shown);
    }
    // The last row's wrong password kept the dialog open.
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<CheckPasswordFailed>(checks[0]));
}

// A check failing on the server's side answers CheckPasswordError with the
// system's exception, or an UnknownError wrapping a foreign one.
TEST_F(ShamirRecoveryStoriesTest, TheChecksOtherFailuresCarryTheirException) {
    const RecoveryReady ready = plantReadyRequest({QStringLiteral("unused")});
    pro->reply(QStringLiteral("get-recovery-key-pair"), FakeReply::json(503, Json::object()));
    finish(ready, {kNewPassword});
    ASSERT_EQ(checks.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<CheckPasswordError>(checks[0]));
    const CheckPasswordError& failed = std::get<CheckPasswordError>(checks[0]);
    ASSERT_TRUE(failed.tessarynException());
    EXPECT_EQ(proapitest::errorClassName(failed.exception()), "ServerInternalErrorException");

    checks.clear();
    pro->reply(QStringLiteral("get-recovery-key-pair"), FakeReply::json(200, Json{{"protectedRecoveryKey", 5}}));
    finish(ready, {kNewPassword});
    ASSERT_EQ(checks.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<CheckPasswordError>(checks[0]));
    EXPECT_EQ(proapitest::errorClassName(std::get<CheckPasswordError>(checks[0]).exception()), "UnknownError");
    EXPECT_EQ(errorName, "null");
}

// Start: a closed prompt sends nothing and shows no loader; a pending request
// and a missing configuration are the server's typed refusals; no vault of
// that index is an error. Abort: after the confirmation, RecoveryNotStarted
// at once (no fetch); declined, nothing.
TEST_F(ShamirRecoveryStoriesTest, StartingAndAbortingARequest) {
    start(std::nullopt);
    EXPECT_EQ(calls, QStringList{QStringLiteral("askNewPassword")});
    EXPECT_EQ(loaderShown, 0);
    EXPECT_EQ(pro->countOf(QStringLiteral("request-shamir-recovery")), 0u);

    struct Case {
        const char* name;
        QString status;
        bool hasConfig;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{{"pending", QStringLiteral("pending"), true, "ShamirRecoveryAlreadyPendingException"},
                                           {"no configuration", QStringLiteral("no_pending_recovery_request"), false,
                                            "ShamirConfigNotFoundException"}}) {
        SCOPED_TRACE(c.name);
        calls.clear();
        m_reporter->reports.clear();
        shamir->state().recoveryStatus = c.status;
        shamir->state().hasShamirConfig = c.hasConfig;
        start(kNewPassword);
        EXPECT_EQ(calls, (QStringList{QStringLiteral("askNewPassword"), QStringLiteral("onError")}));
        EXPECT_EQ(errorName, c.error);
        EXPECT_EQ(reportContexts(), QStringList{QStringLiteral("storyStartShamirRecoveryProcess")});
        EXPECT_FALSE(loadingStateNotifier().value().shown);
    }
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-recovery-status")), 0u);

    calls.clear();
    wait(ShamirRecoveryStories::storyStartShamirRecoveryProcess(
        99, []() -> QCoro::Task<std::optional<QString>> { co_return kNewPassword; }, recordSuccess(), recordError()));
    EXPECT_EQ(calls, QStringList{QStringLiteral("onError")});
    EXPECT_EQ(errorName, "null");

    // A pending request, then aborted.
    shamir->state().hasShamirConfig = true;
    shamir->state().recoveryStatus = QStringLiteral("pending");
    wait(engine->restartShamirRecoveryStatusPeriodicFetch());
    ASSERT_TRUE(statusIs<MissingShares>());
    ASSERT_TRUE(engine->shamirRecoveryStatusFetchedAt.value());
    calls.clear();
    wait(ShamirRecoveryStories::storyAbortShamirRecoveryProcess(kVaultIndex, answering(false), recordSuccess(),
                                                                recordError()));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(pro->countOf(QStringLiteral("abort-shamir-recovery")), 0u);
    const std::size_t fetches = pro->countOf(QStringLiteral("get-shamir-recovery-status"));
    wait(ShamirRecoveryStories::storyAbortShamirRecoveryProcess(kVaultIndex, answering(true), recordSuccess(),
                                                                recordError()));
    EXPECT_EQ(calls, QStringList{QStringLiteral("onSuccess")});
    EXPECT_EQ(shamir->state().recoveryStatus, QStringLiteral("no_pending_recovery_request"));
    EXPECT_TRUE(statusIs<RecoveryNotStarted>());
    EXPECT_FALSE(engine->shamirRecoveryStatusFetchedAt.value());
    EXPECT_FALSE(engine->shamirRecoveryStatusFetchFailed.value());
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-recovery-status")), fetches);
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("storyAbortShamirRecoveryProcess")), 2);
}

// The refresh fetches the status, with the loader only when asked; no vault of
// that index: nothing.
TEST_F(ShamirRecoveryStoriesTest, RefreshingTheStatusShowsTheLoaderOnlyWhenAsked) {
    shamir->state().recoveryStatus = QStringLiteral("pending");
    wait(ShamirRecoveryStories::storyRefreshShamirRecoveryStatus(kVaultIndex, false));
    EXPECT_TRUE(statusIs<MissingShares>());
    EXPECT_EQ(loaderShown, 0);

    shamir->state().recoveryStatus = QStringLiteral("refused");
    wait(ShamirRecoveryStories::storyRefreshShamirRecoveryStatus(kVaultIndex, true));
    ASSERT_TRUE(statusIs<MissingShares>());
    EXPECT_TRUE(std::get<MissingShares>(*engine->shamirRecoveryStatus.value()).isRefused);
    EXPECT_EQ(loaderShown, 1);
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    EXPECT_EQ(periods.size(), 1u);

    wait(ShamirRecoveryStories::storyRefreshShamirRecoveryStatus(99, true));
    EXPECT_EQ(loaderShown, 1);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-recovery-status")), 2u);
    EXPECT_TRUE(m_reporter->reports.empty());
}
