// Resetting a locked Pro vault's forgotten master password with single
// sign-on, end to end: the fake provider plays the browser from the page the
// app opens and the fake Pro server redeems its codes; the session then
// proves the right to this device's password backup.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/sso/SSO.h"
#include "business_logic/stories/sso/SSOStories.h"

#include "support/FakeOidcProvider.h"
#include "support/FakeProShamir.h"
#include "support/RawSodiumFormats.h"

#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace proenginetest;
using testsupport::rawsodium::rawOpen;

namespace {

// The tests read this route's recorded requests both ways: bodiesOf shows which session was sent,
// and a countOf of zero proves a story stopped before asking for the backup.
const QString kSsoResetBackupRoute = QStringLiteral("get-password-backup");
const QString kSsoResetNewPassword = QStringLiteral("a fresh passphrase");

// Stands in for the app's notifications and keeps the severity as a prefix of the text, so one
// string comparison checks both. A kind that isn't an error is recorded as "other: ".
class RecordingResetToasts final : public TessarynNotifications {
public:
    void show(Kind kind, const QString& text) override {
        shown << (kind == Kind::error ? QStringLiteral("error: ") : QStringLiteral("other: ")) + text;
    }
    QStringList shown;
};

// Runs the reset story against the fake server and provider. Stories write their callbacks in
// trail, toasts go to their own list, and opened holds the pages the test must answer through the
// provider.
class SSOPasswordResetStoryTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        idp = std::make_unique<testsupport::FakeOidcProvider>();
        idp->attachTo(*pro);
        // Nothing is launched: the URL is kept for page() to hand to the fake provider, and true
        // tells the caller that the opening succeeded.
        setUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // The expiry callback is dropped and a plain QObject stands for the timer, so a pending
        // sign-in can't time out in a test. Only the redirect the test delivers moves it on.
        SSO::setExpiryTimerArmForTests([](std::chrono::milliseconds, std::function<void()>) {
            return std::make_unique<QObject>();
        });
        ServiceRegistry::instance().registerService<TessarynNotifications>(toasts);
        vaultListOrchestrator().resetForTests();
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        // The loader starts hidden because TearDown expects it hidden; otherwise a state left by
        // an earlier test could fail this one.
        hideLoader();
        serverHoldsAVaultAndABackup();
    }

    void TearDown() override {
        // Both checks come before any cleanup, while the state the test left is still there to be
        // seen.
        EXPECT_FALSE(loadingStateNotifier().value().shown) << "the loader is still shown";
        EXPECT_TRUE(SSO::inProgressRequestStates().empty()) << "a sign-in is still pending";
        SSO::resetForTests();
        // The opener captures this fixture, so it is replaced before the fixture is destroyed.
        setUrlOpener({});
        testsupport::drainEvents();
        ServiceRegistry::instance().unregisterService<TessarynNotifications>();
        vaultListOrchestrator().resetForTests();
        // The redeemer is cleared before idp is destroyed, so that the server state can't redeem a
        // code through a provider that is gone.
        pro->state().openidCodeRedeemer = nullptr;
        idp.reset();
        ProSynchroHooks::reset();
        shamir.reset();
        ProEngineTest::TearDown();
    }

    // The server holds the vault under the old password and this device's
    // backup of it, sealed to the device key stored here.
    void serverHoldsAVaultAndABackup() {
        RawProVaultContent content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        content.lastElementIndex = 1;
        // The content names the public half of the same pair that seals the backup and is stored
        // on the device below. All three must agree for the story to recover the old password.
        content.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-alice-1"), backupKeys.publicKey}};
        pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(content.toJson().dump()), kMasterPassword, true));
        // The server's public keys come from the very content encrypted above, so what it
        // publishes matches the private keys found once the vault is opened.
        pro->state().sharingPublicKey = content.sharingKeyPair.publicKey;
        pro->state().signingPublicKey = content.signingKeyPair->publicKey;
        pro->state().encryptedPasswordBackup =
            TessarynCryptographyV2::encryptWithPublicKey(kMasterPassword, backupKeys.publicKey);
        wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, backupKeys));
    }

    // The vault's description as the vault list holds it, with the provider's configuration.
    ProVaultPublicDescription ssoDescription() const {
        // The engine's own description is left as it is and only the returned copy carries the
        // provider, so a test can still pass engine->description() for a vault without single
        // sign-on.
        ProVaultConfig config = engine->description().config();
        config.ssoConfigs = std::vector<SSOConfig>{SSOConfig::fromJson(idp->ssoConfig())};
        return engine->description().copyWith(config);
    }

    // A QCoro task runs at once up to its first suspension, so the story is already under way when
    // this returns. An empty newPassword plays a user who gives no password at the prompt.
    QCoro::Task<> start(const ProVaultPublicDescription& description, std::optional<QString> newPassword) {
        return SSOStories::storyResetMasterPasswordWithSSO(
            [this] { trail << QStringLiteral("success"); },
            [this, newPassword]() -> QCoro::Task<std::optional<QString>> {
                trail << QStringLiteral("askNewPassword");
                co_return newPassword;
            },
            [this] { trail << QStringLiteral("openVault"); },
            [this](std::exception_ptr e) {
                // A null exception pointer is written as "error none", so an onError without an
                // exception still shows in the trail.
                trail << QStringLiteral("error ") +
                             QString::fromStdString(e ? proapitest::errorClassName(e) : std::string("none"));
            },
            description);
    }

    // The single sign-on session the Pro server granted last.
    QString lastSignInSession() const {
        // Searched from the end because grantedSessions can also hold sessions of other kinds,
        // which the prefix test skips. Without any match the result is an empty string.
        const std::vector<QString>& sessions = pro->state().grantedSessions;
        for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
            if (it->startsWith(QStringLiteral("openidsession-"))) return *it;
        }
        return QString();
    }

    // The page the app opened count-th.
    QUrl page(std::size_t count) {
        // The count starts at 1 and covers the whole test, since opened is never cleared: page(2)
        // waits for two URLs and returns opened[1].
        testsupport::spinUntil([this, count] { return opened.size() >= count; });
        return opened.at(count - 1);
    }

    std::unique_ptr<testsupport::FakeProShamir> shamir;
    std::unique_ptr<testsupport::FakeOidcProvider> idp;
    std::shared_ptr<RecordingResetToasts> toasts = std::make_shared<RecordingResetToasts>();
    Base64KeyPair backupKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
    std::vector<QUrl> opened;
    QStringList trail;
};

}  // namespace

// The provider is asked for a fresh login; an identity that differs from the
// vault's address only by letter case or a "+" sub-address is the vault's
// user: its session fetches this device's backup, and the reset goes on.
TEST_F(SSOPasswordResetStoryTest, TheVaultsOwnIdentityResetsThePassword) {
    struct Row {
        const char* identity;
        std::optional<QString> newPassword;
        QStringList trail;
    };
    // The first row gives no password, so the story ends after the prompt and the vault can be
    // reset again by the second row, which goes through to the end.
    const std::vector<Row> rows{
        {"Alice@Company.EXAMPLE", std::nullopt, {QStringLiteral("askNewPassword")}},
        {"alice+reset@company.example", kSsoResetNewPassword,
         {QStringLiteral("askNewPassword"), QStringLiteral("success"), QStringLiteral("openVault")}},
    };
    std::size_t pages = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identity);
        trail.clear();
        idp->userEmail = QString::fromUtf8(row.identity);
        QCoro::Task<> story = start(ssoDescription(), row.newPassword);
        const QUrl authorization = page(++pages);
        EXPECT_EQ(QUrlQuery(authorization).queryItemValue(QStringLiteral("prompt")), QStringLiteral("login"));
        // The redirect is delivered before the story is awaited: the story is waiting for it, and
        // with the timer disabled nothing else would end that wait.
        wait(SSO::onOpenidRedirect(idp->signIn(authorization)));
        wait(std::move(story));

        EXPECT_EQ(trail, row.trail);
        // Requests pile up over the rows, so the last one belongs to this row. Its session must be
        // the one just granted, not that of the previous sign-in.
        const std::vector<Json> backups = pro->bodiesOf(kSsoResetBackupRoute);
        ASSERT_FALSE(backups.empty());
        EXPECT_EQ(QString::fromStdString(backups.back()["openidSession"].get<std::string>()), lastSignInSession());
    }
    ASSERT_TRUE(engine->unlockedState());
    // The new password is checked on the server's copy, through the raw sodium helper instead of
    // the app's own cryptography class.
    EXPECT_TRUE(rawOpen(pro->state().encryptedData.toUtf8(), kSsoResetNewPassword.toUtf8()));
    EXPECT_EQ(currentVault().value(), (CurrentVault{kVaultIndex, true}));
    EXPECT_TRUE(toasts->shown.isEmpty());
    // A granted session gives access to the backup, so none may appear in a log line.
    for (const QString& line : m_reporter->logs) {
        for (const QString& session : pro->state().grantedSessions) EXPECT_FALSE(line.contains(session));
    }
}

// Another user's identity: onError(SSOEmailMismatchException), no backup asked for.
TEST_F(SSOPasswordResetStoryTest, AnotherIdentityIsRefusedBeforeAnyBackupRequest) {
    idp->userEmail = QStringLiteral("bob@company.example");
    QCoro::Task<> story = start(ssoDescription(), kSsoResetNewPassword);
    wait(SSO::onOpenidRedirect(idp->signIn(page(1))));
    wait(std::move(story));
    // A new password was on offer, yet the trail has no askNewPassword: the identity is compared
    // before the user is prompted.
    EXPECT_EQ(trail, QStringList{QStringLiteral("error SSOEmailMismatchException")});
    EXPECT_EQ(pro->countOf(kSsoResetBackupRoute), 0u);
    EXPECT_FALSE(engine->unlockedState());
}

// The provider's refusal is shown in a toast (its code without a
// description); a vault without single sign-on, or a sign-in the server
// refuses, is reported and shown too. No callback of the screen.
TEST_F(SSOPasswordResetStoryTest, ProviderAndSignInFailuresAreToasts) {
    QCoro::Task<> refused = start(ssoDescription(), kSsoResetNewPassword);
    wait(SSO::onOpenidRedirect(idp->errorLink(page(1), QStringLiteral("access_denied"))));
    wait(std::move(refused));
    EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("error: access_denied")});

    QCoro::Task<> described = start(ssoDescription(), kSsoResetNewPassword);
    wait(SSO::onOpenidRedirect(
        idp->errorLink(page(2), QStringLiteral("invalid_request"), QStringLiteral("The request is malformed."))));
    wait(std::move(described));
    EXPECT_EQ(toasts->shown.back(), QStringLiteral("error: The request is malformed."));

    // An empty result makes the server refuse every code from here on. The two cases above don't
    // depend on it, as the provider sends back an error instead of a code.
    pro->state().openidCodeRedeemer = [](const Json&) { return std::optional<QString>(); };
    QCoro::Task<> failing = start(ssoDescription(), kSsoResetNewPassword);
    wait(SSO::onOpenidRedirect(idp->signIn(page(3))));
    wait(std::move(failing));
    EXPECT_EQ(toasts->shown.back(), QStringLiteral("error: authentication_failed"));

    // No page is opened here, so the story is awaited directly; calling page(4) would wait for a
    // URL that never comes.
    wait(start(engine->description(), kSsoResetNewPassword));  // no single sign-on configured
    EXPECT_EQ(toasts->shown.size(), 4);
    EXPECT_TRUE(trail.isEmpty());
    EXPECT_EQ(pro->countOf(kSsoResetBackupRoute), 0u);
    std::vector<QString> contexts;
    for (const auto& report : m_reporter->reports) contexts.push_back(report.context);
    // The whole list is compared, so an extra report, such as one for a refusal by the provider,
    // would fail the test even though all four failures show a toast.
    EXPECT_EQ(contexts, (std::vector<QString>{QStringLiteral("SSO.startProtocol"),
                                              QStringLiteral("storyResetMasterPasswordWithSSO"),
                                              QStringLiteral("storyResetMasterPasswordWithSSO")}));
}
