#pragma once

// Fakes of the vault list screen's tests and gallery:
//
// - RecordingVaultListStories: records "storyDeleteLockedVault:<index>", asks
//   the confirmation of the vault's kind, records "refused" or "confirmed",
//   then calls onDeleted (or onError when told to fail); records
//   "showBrowserExtensionSetupsDialog".
// - FakeUnlockRoad: fills selectVaultToUnlockSlot() for its scope. Each run
//   records the vault's index; the road ends at once (unlocking the vault
//   when told to), or, when held, waits until release().
// - ScopedVaultList: puts descriptions in vaultListOrchestrator() for its
//   scope, an empty list afterwards.

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultListStories.h"
#include "support/AsyncTestSupport.h"

#include <QStringList>

#include <memory>
#include <vector>

class RecordingVaultListStories final : public VaultListStories {
public:
    QCoro::Task<> storyDeleteLockedVault(VaultPublicDescription description, Confirm confirmPersoDeletion,
                                         Confirm confirmProDeletion, Callback onDeleted, Callback onError) override {
        calls.append(QStringLiteral("storyDeleteLockedVault:") + QString::number(vaultIndexOf(description)));
        const bool pro = std::holds_alternative<ProVaultPublicDescription>(description);
        // The question's task is held in a variable of its own across the suspension.
        QCoro::Task<bool> asking = pro ? confirmProDeletion() : confirmPersoDeletion();
        const bool confirmed = co_await std::move(asking);
        calls.append(confirmed ? QStringLiteral("confirmed") : QStringLiteral("refused"));
        if (!confirmed) co_return;
        if (fails) onError();
        else onDeleted();
    }
    void showBrowserExtensionSetupsDialog() override {
        calls.append(QStringLiteral("showBrowserExtensionSetupsDialog"));
    }

    QStringList calls;
    bool fails = false;
};

class ScopedVaultListStories {
public:
    std::shared_ptr<RecordingVaultListStories> stories = std::make_shared<RecordingVaultListStories>();

private:
    ScopedStoryInterface<VaultListStories> m_registration{stories};
};

class FakeUnlockRoad {
public:
    FakeUnlockRoad() : m_previous(selectVaultToUnlockSlot()) {
        selectVaultToUnlockSlot() = [this](VaultPublicDescription description,
                                           std::function<void()> onUnlocked) -> QCoro::Task<> {
            runs.push_back(vaultIndexOf(description));
            if (held) co_await *m_gate;
            if (unlocks) onUnlocked();
            ++ended;
        };
    }
    ~FakeUnlockRoad() { selectVaultToUnlockSlot() = m_previous; }
    FakeUnlockRoad(const FakeUnlockRoad&) = delete;
    FakeUnlockRoad& operator=(const FakeUnlockRoad&) = delete;

    // Ends the held roads.
    void release() { m_gate->open(); }

    std::vector<int64_t> runs;
    int ended = 0;
    bool held = false;
    bool unlocks = false;

private:
    SelectVaultToUnlock m_previous;
    std::shared_ptr<testsupport::Gate> m_gate = std::make_shared<testsupport::Gate>();
};

class ScopedVaultList {
public:
    explicit ScopedVaultList(std::vector<VaultPublicDescription> descriptions) { set(std::move(descriptions)); }
    ~ScopedVaultList() { set({}); }
    ScopedVaultList(const ScopedVaultList&) = delete;
    ScopedVaultList& operator=(const ScopedVaultList&) = delete;

    static void set(std::vector<VaultPublicDescription> descriptions) {
        vaultListOrchestrator().setValue(
            std::make_shared<const std::vector<VaultPublicDescription>>(std::move(descriptions)));
    }
};

inline ProVaultPublicDescription galleryProDescription(int64_t index, const QString& bankName, const QString& email) {
    ProVaultConfig config;
    config.bankName = bankName;
    ProVaultDeviceMetadata metadata;
    metadata.deviceName = QStringLiteral("Laptop");
    metadata.osNameAndVersion = QStringLiteral("Debian 12");
    metadata.appVersion = QStringLiteral("1.0.0");
    return ProVaultPublicDescription(index, QStringLiteral("device-") + QString::number(index), email, config,
                                     QStringLiteral("https://pro.example"), metadata);
}
