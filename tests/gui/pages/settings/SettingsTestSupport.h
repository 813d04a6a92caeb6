#pragma once

// What the settings screens' tests share: the recording stories registered, an
// App shown, the vault list and the current vault set through the fake
// orchestrators, the proxy resolver registered, and the toasts read back.

#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/api/SystemProxy.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/widgets/TessarynToasts.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingSettingsScreenStories.h"

#include <QCoreApplication>

namespace settingstest {

using vaultlisttest::FakePersoOrchestrator;
using vaultlisttest::FakeProOrchestrator;

// Routes that left are deleted later: now.
inline void deleteLeftRoutes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The proxy resolver of the screens for a scope (none before, none after).
class ScopedProxy {
public:
    explicit ScopedProxy(ProxyConfigValue value = {})
        : m_proxy(std::make_shared<SystemProxy>(DeploymentSettings::fromBuild(), [](const char*) { return QString(); })) {
        m_proxy->setValue(std::move(value));
        ServiceRegistry::instance().registerService<SystemProxy>(m_proxy);
    }
    ~ScopedProxy() { ServiceRegistry::instance().unregisterService<SystemProxy>(); }
    SystemProxy& proxy() { return *m_proxy; }

private:
    std::shared_ptr<SystemProxy> m_proxy;
};

class SettingsScreensTest : public ::testing::Test {
protected:
    SettingsScreensTest() {
        vaultlisttest::resetVaultListValues();
        guitest::showActive(app);
    }
    ~SettingsScreensTest() override {
        app.navigator().popToFirst();
        testsupport::drainEvents();
        deleteLeftRoutes();
        vaultlisttest::resetVaultListValues();
    }

    // Personal vaults then Pro vaults {index, bank, e-mail}.
    void setVaults(std::vector<PersoVaultPublicDescription> personal,
                   std::vector<ProVaultPublicDescription> pro = {}) {
        int64_t next = 1;
        for (const auto& vault : personal) next = std::max(next, vault.index + 1);
        for (const auto& vault : pro) next = std::max(next, vault.index() + 1);
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{next, std::move(personal), std::move(pro)});
        vaultListOrchestrator().recomputeState();
    }
    template <class T>
    T* push(T* route) {
        app.navigator().push(route);
        testsupport::drainEvents();
        return route;
    }
    QStringList toasts() const {
        QStringList texts;
        for (const auto* toast : shellToasts()->visibleToasts()) texts.append(toast->text());
        return texts;
    }

    guitest::ScopedShellFakes fakes;
    std::shared_ptr<RecordingSettingsScreenStories> stories = std::make_shared<RecordingSettingsScreenStories>();
    ScopedStoryInterface<SettingsScreenStories> registration{stories};
    App app;
};

}  // namespace settingstest
