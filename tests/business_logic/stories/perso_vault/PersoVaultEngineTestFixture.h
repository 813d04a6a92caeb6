#pragma once

// The fixture of the engine's tests: an empty application directory, libsodium
// started, a recording error reporter, a bridge to the browser extensions that
// counts its calls, no current vault, and syncLock free. Helpers build events
// and unlocked engines.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/PersoVaultFileWriter.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace enginetest {

class CountingExtensionBridge : public BrowserExtensionRefresh {
public:
    void broadcastRefreshVaultsInBrowserExtensions() override { ++calls; }
    int calls = 0;
};

inline const DateTimeValue kEngineTestDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 0);
// Standard base64 of 32 bytes of 0x01.
inline const QString kSharedKey = QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=");

inline TessarynEvent account(const QString& id, const QString& password, const QString& parent = QStringLiteral("0_0")) {
    return InternetAccountCreationEvent{id, QStringLiteral("Account ") + id, {QStringLiteral("https://example.com")},
                                        QStringLiteral("me"), password, std::nullopt, std::nullopt, parent,
                                        kEngineTestDate};
}

// The stored events (indexes 0, 1, …) and the queue of a content.
inline RawPersoVaultContent contentOf(const std::vector<TessarynEvent>& stored,
                                      const std::vector<TessarynEvent>& queue = {}) {
    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    for (std::size_t i = 0; i < stored.size(); ++i) content.eventList.emplace(static_cast<int64_t>(i), stored[i]);
    content.eventQueue = queue;
    content.metadata = content.metadata.withCurrentDeviceIndex(3).withSyncID(QStringLiteral("my-vault"));
    return content;
}

inline RawPersoSharedVaultContent sharedContentOf(const std::vector<TessarynEvent>& stored,
                                                  const std::vector<TessarynEvent>& queue = {}) {
    EventList list;
    for (std::size_t i = 0; i < stored.size(); ++i) list.emplace(static_cast<int64_t>(i), stored[i]);
    return RawPersoSharedVaultContent(std::move(list), queue, -1);
}

class EngineTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        TessarynCryptographyV2::initSync();
        ServiceRegistry::instance().registerService<BrowserExtensionRefresh>(m_bridge);
        currentVault().setValue(std::nullopt);
        ASSERT_FALSE(syncLock().isLocked());
    }
    void TearDown() override {
        testsupport::drainEvents();
        ServiceRegistry::instance().unregisterService<BrowserExtensionRefresh>();
        currentVault().setValue(std::nullopt);
        LocalFilesTestDirectory::TearDown();
    }

    // An unlocked engine of vault 1 holding that content, with a password.
    std::shared_ptr<PersoVaultEngine> unlocked(RawPersoVaultContent content,
                                               const QString& password = QStringLiteral("correct horse")) {
        auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
        engine->rawContent = std::move(content);
        engine->setMasterPassword(password);
        engine->_rebuildFullState();
        return engine;
    }

    // Waits for every lock started so far: syncLock serves in arrival order.
    static void waitForLocks() {
        testsupport::runTask([]() -> QCoro::Task<> {
            SyncScope scope = co_await syncLock().acquire();
        }());
    }

    int bridgeCalls() const { return m_bridge->calls; }

    ScopedRecordingReporter m_reporter;
    std::shared_ptr<CountingExtensionBridge> m_bridge = std::make_shared<CountingExtensionBridge>();
};

}  // namespace enginetest
