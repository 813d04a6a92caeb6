#pragma once

// The fixture of the Pro enrolment tests: an empty application directory with
// an empty vault list on disk, the HTTP layer, a recording error reporter, the
// Linux platform, this device named "alice-laptop", and a fake Pro server that
// serves its organisation 1 under "/1" (an address typed without a path is
// enrolled as "<server>/1"). Its account (alice@company.example) knows no
// device key until a device asks for access. The loader's changes go to the
// trail, with what the stories' callbacks saw.

#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/pro_setup/ProSetupStory.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"

#include "support/AsyncTestSupport.h"
#include "support/FakeProServer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace prosetuptest {

inline const QString kAliceEmail = QStringLiteral("alice@company.example");

class SetupExtensionBridge : public BrowserExtensionRefresh {
public:
    void broadcastRefreshVaultsInBrowserExtensions() override {}
};

inline ProVaultConfig setupConfig() { return ProVaultConfig{QStringLiteral("Company"), std::nullopt, std::nullopt}; }

class ProSetupTest : public httplayertest::HttpLayerTest {
protected:
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }

    void SetUp() override {
        HttpLayerTest::SetUp();
        TessarynCoreLinux::registerWith();
        ServiceRegistry::instance().registerService<BrowserExtensionRefresh>(std::make_shared<SetupExtensionBridge>());
        currentVault().setValue(std::nullopt);
        pro = std::make_unique<testsupport::FakeProServer>(testsupport::FakeProAccount{});
        pro->http().setBasePath(QStringLiteral("/1"));
        setUpLayer(pro->serverUrl());
        setDeviceNamesSource([] { return DeviceNames{QStringLiteral("Debian GNU/Linux 12"), QStringLiteral("alice-laptop")}; });
        vaultListOrchestrator().resetForTests();
        vaultListOrchestrator().setRawVaultList(PersistableVaultList::empty());
        wait(vaultListOrchestrator().persist());
        vaultListOrchestrator().recomputeState();
        hideLoader();
        m_loader = loadingStateNotifier().subscribe(
            [this](const LoadingState& state) { trail << (state.shown ? "loader shown" : "loader hidden"); });
    }

    void TearDown() override {
        EXPECT_FALSE(loadingStateNotifier().value().shown) << "the loader is still shown";
        m_loader.unsubscribe();
        testsupport::drainEvents();
        vaultListOrchestrator().resetForTests();
        setDeviceNamesSource({});
        ServiceRegistry::instance().unregisterService<BrowserExtensionRefresh>();
        currentVault().setValue(std::nullopt);
        TessarynCorePlatform::setInstance(nullptr);
        pro.reset();
        HttpLayerTest::TearDown();
    }

    // The screen's callbacks, recording into the trail.
    ProSetupStory::OnVaultIndex recordIndex(const char* what) {
        return [this, what](int64_t index) { trail << QStringLiteral("%1 %2").arg(QLatin1StringView(what)).arg(index); };
    }
    ProSetupStory::OnError recordError(const char* what = "error") {
        return [this, what](std::exception_ptr error) {
            trail << QLatin1StringView(what) + u' ' + QString::fromStdString(proapitest::errorClassName(error));
        };
    }
    ProSetupStory::OnUnexpectedError recordUnexpected() {
        return [this] { trail << QStringLiteral("unexpectedError"); };
    }
    ProSetupStory::OnSuccess recordSuccess() {
        return [this] { trail << QStringLiteral("success"); };
    }

    void submit(const QString& email, const QString& serverUrl) {
        wait(ProSetupStory::proSetupSubmitEmail(setupConfig(), email, serverUrl, recordIndex("emailConfirmationNeeded"),
                                                recordIndex("vaultReady"), recordError(), recordUnexpected()));
    }

    // The Pro descriptions of the list as written on disk.
    std::vector<ProVaultPublicDescription> storedProVaults() {
        return wait(RawVaultListPersistor::read()).proVaultList;
    }

    std::size_t reportsUnder(const QString& context) const {
        std::size_t n = 0;
        for (const auto& report : m_reporter->reports) n += report.context == context ? 1 : 0;
        return n;
    }

    // Whether any log line or report holds the text.
    bool anyLogOrReportHolds(const QString& text) const {
        if (text.isEmpty()) return false;
        for (const QString& line : m_reporter->logs) {
            if (line.contains(text)) return true;
        }
        for (const auto& report : m_reporter->reports) {
            if (report.message.contains(text)) return true;
        }
        return false;
    }

    std::unique_ptr<testsupport::FakeProServer> pro;
    QStringList trail;

private:
    Subscription m_loader;
};

}  // namespace prosetuptest
