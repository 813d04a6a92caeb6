#pragma once

// The fixture of the Shamir approval and recovery stories: the Pro engine's
// fixture (fake Pro server, locked engine of kVaultIndex) with the fake's
// Shamir routes, the engine in the vault list, the loader hidden, the
// synchronisation hooks unset and the stories' clock pinned. Shareholders are
// made with raw libsodium key pairs.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/shamir_approval/ShamirApprovalStories.h"

#include "support/FakeProShamir.h"
#include "support/RawSodiumFormats.h"

#include <sodium.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shamirstoriestest {

using namespace proenginetest;

// A shareholder's vault: its id on the server, its share count and its
// sharing key pair.
struct ShamirTestHolder {
    int64_t vaultId = 0;
    int64_t nbShares = 0;
    testsupport::FakeShamirHolderKeys keys;

    QString sharingPublicKey() const { return QString::fromLatin1(keys.publicKey.toBase64()); }
};

inline testsupport::FakeShamirHolderKeys shamirTestBoxKeys() {
    testsupport::FakeShamirHolderKeys keys{QByteArray(crypto_box_PUBLICKEYBYTES, '\0'),
                                           QByteArray(crypto_box_SECRETKEYBYTES, '\0')};
    crypto_box_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                       reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

inline ShamirTestHolder shamirTestHolder(int64_t vaultId, int64_t nbShares) {
    return ShamirTestHolder{vaultId, nbShares, shamirTestBoxKeys()};
}

// The text sealed to a box public key with raw libsodium (base64).
inline QString shamirTestSeal(const QString& text, const QByteArray& publicKey) {
    const QByteArray clear = text.toUtf8();
    QByteArray sealed(clear.size() + static_cast<qsizetype>(crypto_box_SEALBYTES), '\0');
    crypto_box_seal(reinterpret_cast<unsigned char*>(sealed.data()), reinterpret_cast<const unsigned char*>(clear.constData()),
                    static_cast<unsigned long long>(clear.size()),
                    reinterpret_cast<const unsigned char*>(publicKey.constData()));
    return QString::fromLatin1(testsupport::rawsodium::rawBase64Encode(sealed));
}

// A sealed text opened with raw libsodium; "<not opened>" when it does not open.
inline QString shamirTestOpen(const QString& sealed, const testsupport::FakeShamirHolderKeys& keys) {
    const std::optional<QByteArray> clear =
        testsupport::rawsodium::rawOpenSealedBox(sealed.toLatin1(), keys.publicKey, keys.secretKey);
    return clear ? QString::fromUtf8(*clear) : QStringLiteral("<not opened>");
}

// The text of an error (its message).
inline QString shamirTestErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("non-standard error");
    }
}

// A seed configuration (no previous one) as "get-shamir-configs" lists it.
inline Json shamirTestSeedConfig(int64_t id, int64_t minShares, const std::vector<ShamirTestHolder>& holders) {
    Json shareholders = Json::array();
    Json holderList = Json::array();
    for (const ShamirTestHolder& h : holders) {
        const std::string signingKey = "signing-key-" + std::to_string(h.vaultId);
        shareholders.push_back(Json{{"vaultId", h.vaultId},
                                    {"vaultBankPublicId", "bank-A"},
                                    {"vaultSigningPubKey", signingKey},
                                    {"nbShares", h.nbShares}});
        holderList.push_back(Json{{"id", h.vaultId},
                                  {"sharingPublicKey", h.sharingPublicKey().toStdString()},
                                  {"signingPublicKey", signingKey},
                                  {"nbShares", h.nbShares}});
    }
    const std::string createdAt = "2024-03-01T10:00:00.000Z";
    const Json footprint{{"configId", id},           {"configName", "Config"},
                         {"bankPublicId", "bank-A"}, {"createdAt", createdAt},
                         {"minShares", minShares},   {"supportEmail", "help@bank.example"},
                         {"creatorEmail", "admin@bank.example"}, {"shareholders", shareholders}};
    const Json change{{"previousShamirConfig", nullptr}, {"thisShamirConfig", footprint}};
    return Json{{"id", id},
                {"name", "Config"},
                {"minShares", minShares},
                {"supportEmail", "help@bank.example"},
                {"bankPublicId", "bank-A"},
                {"createdAt", createdAt},
                {"change", compactJson(change)},
                {"changeSignatures", Json::array()},
                {"holders", holderList},
                {"needsUpdate", true}};
}

class ShamirStoriesTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        vaultListOrchestrator().resetForTests();
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        ShamirApprovalStories::clock = [this] { return now; };
        hideLoader();
        m_loaderWatch = loadingStateNotifier().subscribe([this](const LoadingState& state) {
            if (state.shown) ++loaderShown;
        });
    }

    void TearDown() override {
        testsupport::drainEvents();
        m_loaderWatch.unsubscribe();
        vaultListOrchestrator().resetForTests();
        ProSynchroHooks::reset();
        ShamirApprovalStories::clock = [] { return DateTimeValue::now(); };
        shamir.reset();
        ProEngineTest::TearDown();
    }

    // The callbacks of a story, recorded in calls ("onSuccess", "onError").
    std::function<void()> recordSuccess(const QString& name = QStringLiteral("onSuccess")) {
        return [this, name] { calls << name; };
    }
    std::function<void(std::exception_ptr)> recordError() {
        return [this](std::exception_ptr error) {
            calls << QStringLiteral("onError");
            errorName = error ? proapitest::errorClassName(error) : "null";
            errorText = error ? shamirTestErrorText(error) : QString();
        };
    }
    static std::function<QCoro::Task<bool>()> answering(bool answer) {
        return [answer]() -> QCoro::Task<bool> { co_return answer; };
    }

    QStringList reportContexts() const {
        QStringList contexts;
        for (const auto& report : m_reporter->reports) contexts << report.context;
        return contexts;
    }

    // Whether any log line or report holds the text.
    bool logsOrReportsHold(const QString& text) const {
        for (const QString& line : m_reporter->logs) {
            if (line.contains(text)) return true;
        }
        for (const auto& report : m_reporter->reports) {
            if (report.message.contains(text) || report.context.contains(text)) return true;
        }
        return false;
    }

    std::unique_ptr<testsupport::FakeProShamir> shamir;
    // The stories' clock: local time.
    DateTimeValue now = *DateTimeValue::fromLocalFields(2024, 6, 1, 14, 30, 5, 123000);
    QStringList calls;
    std::string errorName;
    QString errorText;
    int loaderShown = 0;

private:
    Subscription m_loaderWatch;
};

}  // namespace shamirstoriestest
