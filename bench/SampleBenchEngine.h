#pragma once

// An unlocked engine of vault 1 holding the sample vault of that many events
// and its five shared vaults (tests/support/PersoVaultSampleLog.h), its state
// not yet built.

#include <memory>

#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "support/PersoVaultSampleLog.h"

inline std::shared_ptr<PersoVaultEngine> makeSampleBenchEngine(int64_t events) {
    samplelog::BenchVault vault = samplelog::makeVault(events);
    auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Bench")});
    engine->rawContent = std::move(vault.own);
    engine->setMasterPassword(QStringLiteral("bench password"));
    engine->setEncryptedMasterPasswordBackup(QString());
    for (auto& [id, content] : vault.shared) {
        auto shared = std::make_shared<PersoSharedVaultOrchestrator>(
            1, id, QStringLiteral("srv"), samplelog::kSampleSharedVaultKey, QStringLiteral("srv-a"), QString(), 1);
        shared->setContent(std::move(content));
        engine->sharedVaults.set(id, shared);
    }
    return engine;
}
