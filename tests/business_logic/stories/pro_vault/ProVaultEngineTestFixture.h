#pragma once

// The fixture of the Pro engine's tests: the Pro server client's fixture (an
// empty application directory holding the device's authentication key pair,
// the fake Pro server, the HTTP layer, a recording error reporter), the Linux
// platform (no biometry, no keychain item), a bridge
// to the browser extensions that counts its calls, no current vault, syncLock
// free, and a locked engine of the test's vault at the fake's address.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace proenginetest {

using proapitest::kMasterPassword;
using proapitest::kVaultIndex;

class CountingProExtensionBridge : public BrowserExtensionRefresh {
public:
    void broadcastRefreshVaultsInBrowserExtensions() override { ++calls; }
    int calls = 0;
};

inline InternetAccountDTO proAccount(const QString& id, const QString& password) {
    InternetAccountDTO account;
    account.id = id;
    account.parentID = QStringLiteral("0_0");
    account.name = QStringLiteral("Account ") + id;
    account.login = QStringLiteral("me");
    account.password = password;
    return account;
}

// A new vault's content for this device, holding those accounts.
inline RawProVaultContent proContentOf(const std::vector<InternetAccountDTO>& accounts) {
    RawProVaultContent content =
        RawProVaultContent::empty(QStringLiteral("device-alice-1"), TessarynCryptographyV2::generateEncryptionKeyPair().publicKey,
                                  TessarynCryptographyV2::generateEncryptionKeyPair(),
                                  TessarynCryptographyV2::generateSigningKeyPair());
    content.internetAccountList = accounts;
    return content;
}

class ProEngineTest : public proapitest::ProApiTest {
protected:
    // Members of the fixtures (key pairs) are made before SetUp runs.
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }

    void SetUp() override {
        ProApiTest::SetUp();
        TessarynCoreLinux::registerWith();
        ServiceRegistry::instance().registerService<BrowserExtensionRefresh>(m_bridge);
        currentVault().setValue(std::nullopt);
        ASSERT_FALSE(syncLock().isLocked());
        engine = ProVaultEngine::create(descriptionAt(pro->serverUrl()));
    }

    void TearDown() override {
        testsupport::drainEvents();
        engine.reset();
        ServiceRegistry::instance().unregisterService<BrowserExtensionRefresh>();
        currentVault().setValue(std::nullopt);
        TessarynCorePlatform::setInstance(nullptr);
        ProApiTest::TearDown();
    }

    // The engine unlocked with that content: the master password held, a full
    // session granted by the fake, the state rebuilt.
    void unlockEngine(RawProVaultContent content) {
        engine->proApi()->setMasterPassword(kMasterPassword);
        wait(engine->proApi()->fullReauth());
        engine->setRawProVaultContent(std::move(content));
        engine->setAllowedOffline(true);
        engine->rebuildFullState();
    }

    int bridgeCalls() const { return m_bridge->calls; }

    std::shared_ptr<ProVaultEngine> engine;
    std::shared_ptr<CountingProExtensionBridge> m_bridge = std::make_shared<CountingProExtensionBridge>();
};

}  // namespace proenginetest
