#pragma once

// Shared by the bridge's story tests: a platform that records sensitive
// clipboard copies and forwards everything else to the platform it replaces,
// the BrowserUIEvents slots filled for a test and emptied after it, and the
// vault list of a test.

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/UnlockInProgress.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/stories/browser_extension/BrowserUIEvents.h"
#include "business_logic/stories/browser_extension/HandleBrowserExtensionMessages.h"
#include "tessaryn_core_platform_interface/TessarynCorePlatform.h"

#include "support/AsyncTestSupport.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace bridgetest {

class RecordingClipboardPlatform final : public TessarynCorePlatform {
public:
    explicit RecordingClipboardPlatform(std::shared_ptr<TessarynCorePlatform> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<QString> encryptToStringWithKey(QString text, QByteArray key) override {
        return m_inner->encryptToStringWithKey(std::move(text), std::move(key));
    }
    QCoro::Task<DecryptionResult> decryptStringWithKey(QString text, QByteArray key) override {
        return m_inner->decryptStringWithKey(std::move(text), std::move(key));
    }
    std::optional<QString> getFilesDir() override { return m_inner->getFilesDir(); }
    std::optional<QString> getSystemProxyConfig() override { return m_inner->getSystemProxyConfig(); }
    QCoro::Task<bool> hasBiometricSecureItem(QString name) override { return m_inner->hasBiometricSecureItem(std::move(name)); }
    QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability() override { return m_inner->getBiometryAvailability(); }
    void copySensitiveDataToClipboard(const QString& text, std::chrono::seconds delay) override {
        copies.emplace_back(text, delay);
    }
    std::vector<std::pair<QString, std::chrono::seconds>> copies;

private:
    std::shared_ptr<TessarynCorePlatform> m_inner;
};

// The two slots of the shell, counted; an unlock may be held open on a gate.
struct FakeBrowserUI {
    FakeBrowserUI() {
        BrowserUIEvents::onUnlockVaultBrowserRequest() = [this](int64_t index) -> QCoro::Task<> {
            unlocks.push_back(index);
            if (holdUnlock) co_await gate;
            if (failUnlock) throw std::runtime_error("no vault of that index");
        };
        BrowserUIEvents::onLockVaultBrowserRequest() = [this](int64_t index) -> QCoro::Task<> {
            locks.push_back(index);
            co_return;
        };
    }
    ~FakeBrowserUI() {
        BrowserUIEvents::onUnlockVaultBrowserRequest() = nullptr;
        BrowserUIEvents::onLockVaultBrowserRequest() = nullptr;
        setUnlockInProgress(false);
    }
    std::vector<int64_t> unlocks;
    std::vector<int64_t> locks;
    bool holdUnlock = false;
    bool failUnlock = false;
    testsupport::Gate gate;
};

inline Json ask(const Json& request) { return testsupport::runTask(handleBrowserExtensionMessages(request)); }

}  // namespace bridgetest
