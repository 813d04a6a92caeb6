#pragma once

// The recording fake of the unlock road's stories. storyOnSelectVaultForUnlock
// records "storyOnSelectVaultForUnlock:<index>" and runs `script` with the
// road's callbacks (by default the vault opens at once, as a personal vault
// without a chosen password does). storyResetMasterPasswordWithSSO records
// "storyResetMasterPasswordWithSSO:<index>" and keeps its callbacks for the
// test to answer. lockAll records "lockAll" (and waits for lockAllGate when set); currentVaultIndex answers `current`.

#include "gui/services/VaultUnlockStories.h"
#include "support/AsyncTestSupport.h"

#include <QStringList>

#include <functional>
#include <optional>

struct UnlockCallbacks {
    VaultPublicDescription description;
    AskPassword askPassword;
    AskNewMasterPassword askNewMasterPassword;
    OnPendingAuthorization onPendingAuthorization;
    OnUnlockError onError;
    OnUnlocked onUnlocked;
};

struct SsoResetCallbacks {
    MasterPasswordResetStories::Callback onSuccess;
    MasterPasswordResetStories::AskNewPassword askNewPassword;
    MasterPasswordResetStories::Callback onOpenVault;
    MasterPasswordResetStories::OnError onError;
};

class RecordingVaultUnlockStories final : public VaultUnlockStories {
public:
    using Script = std::function<QCoro::Task<>(UnlockCallbacks callbacks)>;

    QCoro::Task<> storyOnSelectVaultForUnlock(VaultPublicDescription description, AskPassword askPassword,
                                              AskNewMasterPassword askNewMasterPassword,
                                              OnPendingAuthorization onPendingAuthorization, OnUnlockError onError,
                                              OnUnlocked onUnlocked) override {
        calls.append(QStringLiteral("storyOnSelectVaultForUnlock:") + QString::number(vaultIndexOf(description)));
        UnlockCallbacks callbacks{std::move(description),    std::move(askPassword), std::move(askNewMasterPassword),
                                  std::move(onPendingAuthorization), std::move(onError),  std::move(onUnlocked)};
        if (!script) {
            callbacks.onUnlocked();
            co_return;
        }
        QCoro::Task<> running = script(std::move(callbacks));
        co_await std::move(running);
    }
    QCoro::Task<> storyResetMasterPasswordWithSSO(MasterPasswordResetStories::Callback onSuccess,
                                                  MasterPasswordResetStories::AskNewPassword askNewPassword,
                                                  MasterPasswordResetStories::Callback onOpenVault,
                                                  MasterPasswordResetStories::OnError onError,
                                                  ProVaultPublicDescription description) override {
        calls.append(QStringLiteral("storyResetMasterPasswordWithSSO:") + QString::number(description.index()));
        sso = SsoResetCallbacks{std::move(onSuccess), std::move(askNewPassword), std::move(onOpenVault),
                                std::move(onError)};
        co_return;
    }
    QCoro::Task<> lockAll() override {
        calls.append(QStringLiteral("lockAll"));
        if (lockAllGate) co_await *lockAllGate;
    }
    std::optional<int64_t> currentVaultIndex() override { return current; }

    QStringList calls;
    Script script;
    std::optional<SsoResetCallbacks> sso;
    std::optional<int64_t> current;
    // When set, lockAll waits until it opens.
    testsupport::Gate* lockAllGate = nullptr;
};
