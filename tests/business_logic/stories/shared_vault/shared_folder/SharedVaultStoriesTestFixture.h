#pragma once

// The fixtures of the shared-folder, shared-item and Pro recipient stories:
// both real engines on their fake servers, registered in the vault list and
// made current, and a trail of what the loader, the synchronisation
// indicator, the error reporter and the callbacks did, in order.
//
// - PersoStoriesTest: the personal engine's item fixture (vault 1, device 3,
//   its shared vault "3_2" named "Team" whose recipient 1 owns it).
// - ProStoriesTest: the Pro engine's fixture (vault 3), unlocked with an
//   empty content the fake holds, online, no company browser preference
//   fetched, with the fake's shared-vault routes and two
//   colleagues, Bob (user 7) and Carol (user 8), and one whose key is not a
//   box key, Mallory (user 9).
//
// The stories' one dispatch table (SharedVaultStoryRow) runs over both.

#include "business_logic/stories/perso_vault/PersoItemTestFixture.h"
#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"
#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoryFrame.h"

#include "support/FakeProSharedVaults.h"
#include "support/RecordingErrorReporter.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

namespace sharedstoriestest {

// A reporter that also writes "report <context>" in the trail for the
// stories' own reports, forwarding everything to the fixture's recording reporter.
class TrailReporter : public ErrorReporter {
public:
    TrailReporter(RecordingErrorReporter& recording, QStringList& trail) : m_recording(recording), m_trail(trail) {}
    void addLog(const QString& text) override { m_recording.addLog(text); }
    void reportException(std::exception_ptr error, const QString& context, const QString& stackTrace,
                         const QVariantMap& hints) override {
        if (context.startsWith(QStringLiteral("story"))) m_trail << QStringLiteral("report ") + context;
        m_recording.reportException(error, context, stackTrace, hints);
    }

private:
    RecordingErrorReporter& m_recording;
    QStringList& m_trail;
};

// The trail of one test and the callbacks that write in it.
class StoryTrail {
public:
    void start(RecordingErrorReporter& recording) {
        hideLoader();
        syncLoaderSuccess();
        m_loader = loadingStateNotifier().subscribe(
            [this](const LoadingState& state) { trail << (state.shown ? "loader shown" : "loader hidden"); });
        m_sync = synchronizationState().subscribe([this](const SyncState& state) { trail << toString(state); });
        m_trailReporter = std::make_shared<TrailReporter>(recording, trail);
        ServiceRegistry::instance().registerService<ErrorReporter>(m_trailReporter);
        m_recording = &recording;
    }
    void stop() {
        m_loader.unsubscribe();
        m_sync.unsubscribe();
    }

    std::function<void()> record(const char* callback) {
        return [this, callback] { trail << QString::fromLatin1(callback); };
    }
    // Records "onError" with the error's class.
    sharedvaultstory::OnTypedError recordTyped(const char* callback = "onError") {
        return [this, callback](const TessarynException& error) {
            trail << QString::fromLatin1(callback);
            errorType = typeid(error).name();
            errorText = error.text();
        };
    }
    sharedvaultstory::OnErrorOrNone recordTypedOrNone(const char* callback = "onError") {
        return [this, callback](const TessarynException* error) {
            trail << QString::fromLatin1(callback);
            errorType = error ? typeid(*error).name() : "";
        };
    }
    sharedvaultstory::AskConfirmation answer(bool go) {
        return [this, go]() -> QCoro::Task<bool> {
            trail << QStringLiteral("askConfirmation");
            co_return go;
        };
    }
    sharedvaultstory::AskTargetFolder choose(std::shared_ptr<const FolderForDisplay> folder) {
        return [this, folder]() -> QCoro::Task<std::shared_ptr<const FolderForDisplay>> {
            trail << QStringLiteral("askTargetFolder");
            co_return std::shared_ptr<const FolderForDisplay>(folder);
        };
    }
    // The log lines of the stories (those of the engines left out).
    QStringList storyLogs() const {
        QStringList lines;
        for (const QString& line : m_recording->logs) {
            if (line.startsWith(QStringLiteral("story"))) lines << line;
        }
        return lines;
    }
    void clear() {
        trail.clear();
        errorType.reset();
        errorText.reset();
        m_recording->logs.clear();
        m_recording->reports.clear();
    }

    QStringList trail;
    std::optional<std::string> errorType;
    std::optional<QString> errorText;

private:
    Subscription m_loader;
    Subscription m_sync;
    std::shared_ptr<TrailReporter> m_trailReporter;
    RecordingErrorReporter* m_recording = nullptr;
};

inline std::shared_ptr<const FolderForDisplay> folderForDisplay(const QString& id, const QString& name) {
    return std::make_shared<const FolderForDisplay>(FolderForDisplay::Fields{id, name, QStringLiteral("0_0")});
}

inline const QStringList kStorySucceeded = {"loader shown", "SyncState.syncing", "loader hidden", "SyncState.success",
                                            "onSuccess"};

class PersoStoriesTest : public itemtest::PersoItemTest, public StoryTrail {
public:
    void SetUp() override {
        PersoItemTest::SetUp();
        start(*m_reporter);
    }
    void TearDown() override {
        stop();
        vaultListOrchestrator().persoVaultOrchestrators.erase(1);
        PersoItemTest::TearDown();
    }

    using PersoItemTest::fake;
    using PersoItemTest::queueOf;
    using PersoItemTest::serverEvents;
    using PersoItemTest::sharedQueueOf;
    using PersoItemTest::sharedServerEvents;
    using PersoItemTest::sharing;

    // The item engine (its shared vault holding `sharedEvents`, this user its
    // recipient `myIndex`), registered and current.
    std::shared_ptr<PersoVaultEngine> currentEngine(std::vector<TessarynEvent> stored = {},
                                                    std::vector<TessarynEvent> sharedEvents = {}, int64_t myIndex = 1) {
        return registeredEngine(itemEngine(std::move(stored), std::move(sharedEvents), myIndex));
    }
    // The same without the shared vault.
    std::shared_ptr<PersoVaultEngine> currentEngineWithoutSharedVault(std::vector<TessarynEvent> stored) {
        return registeredEngine(itemEngine(std::move(stored), std::nullopt));
    }
    std::shared_ptr<PersoVaultEngine> registeredEngine(std::shared_ptr<PersoVaultEngine> engine) {
        vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
        setCurrentVault(1, false);
        return engine;
    }

    // The "T" tags of what the vault's log and the shared vault's log received.
    QStringList sentTags() {
        QStringList tags;
        for (const Json& object : serverJson()) tags << QString::fromStdString(object.at("T").get<std::string>());
        return tags;
    }
    QStringList sharedSentTags() {
        QStringList tags;
        for (const TessarynEvent& event : sharedServerEvents()) {
            tags << QString::fromStdString(event.toJson().at("T").get<std::string>());
        }
        return tags;
    }
};

class ProStoriesTest : public proenginetest::ProEngineTest, public StoryTrail {
public:
    void SetUp() override {
        ProEngineTest::SetUp();
        sharing = std::make_unique<testsupport::FakeProSharedVaults>(*pro);
        sharing->state().users.push_back({7, QStringLiteral("bob@company.example"),
                                          TessarynCryptographyV2::generateEncryptionKeyPair().publicKey});
        sharing->state().users.push_back({8, QStringLiteral("carol@company.example"),
                                          TessarynCryptographyV2::generateEncryptionKeyPair().publicKey});
        sharing->state().users.push_back({9, QStringLiteral("mallory@company.example"), QStringLiteral("bm90LWEta2V5")});
        ProSynchroHooks::reset();
        ProSynchroHooks::getProVaultBrowserSetupPreferences = [](std::shared_ptr<ProVaultEngine>) -> QCoro::Task<> {
            co_return;
        };
        engine->onlineCheck = [] { return true; };
        unlockEngine(proenginetest::proContentOf({}));
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
        vaultListOrchestrator().proVaultOrchestrators[proapitest::kVaultIndex] = engine;
        setCurrentVault(proapitest::kVaultIndex, true);
        start(*m_reporter);
    }
    void TearDown() override {
        stop();
        testsupport::drainEvents();
        vaultListOrchestrator().proVaultOrchestrators.erase(proapitest::kVaultIndex);
        currentVault().setValue(std::nullopt);
        ProSynchroHooks::reset();
        engine.reset();
        sharing.reset();
        ProEngineTest::TearDown();
    }

    using ProEngineTest::engine;
    using ProEngineTest::pro;

    // A shared vault owned by the user, its id.
    int64_t sharedFolder(const QString& name = QStringLiteral("Team")) {
        return wait(engine->createSharedFolder(name));
    }
    // An internet account of the main vault shared alone; as the state shows it.
    CredentialElementStatePtr sharedItem(const QString& name, std::optional<TotpUrlDescriptor> totp = std::nullopt) {
        wait(engine->createInternetAccount(QStringLiteral("me"), name, std::nullopt, QStringLiteral("0_0"),
                                           QStringLiteral("pw"), totp, {}, true));
        wait(engine->setupSharedVaultWithUniqueInternetAccount(accountNamed(name)->id(), QStringLiteral("0_0")));
        return accountNamed(name);
    }
    std::shared_ptr<const InternetAccountState> accountNamed(const QString& name) const {
        for (const auto& account : engine->unlockedState()->internetAccounts) {
            if (account->name() == name) return account;
        }
        return nullptr;
    }
    // A folder of the main vault, as the folder picker gives it.
    std::shared_ptr<const FolderForDisplay> mainFolder(const QString& name) {
        const QString id = wait(engine->createFolder(name, QStringLiteral("0_0")));
        return folderForDisplay(id, name);
    }

    std::unique_ptr<testsupport::FakeProSharedVaults> sharing;
};

}  // namespace sharedstoriestest
