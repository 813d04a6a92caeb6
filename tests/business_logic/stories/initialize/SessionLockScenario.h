#pragma once

// The vaults of the session-lock tests: two unlocked personal vaults and an
// unlocked Pro vault, each a fake orchestrator that records its locks, in a
// fresh application directory; and the preference "AUTOLOCK_WITH_SESSION" of
// one vault set to true, false or left absent.

#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferenceKeys.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"

#include "support/AsyncTestSupport.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace sessionlocktest {

enum class AutolockPreference { True, False, Absent };

inline const char* describePreference(AutolockPreference preference) {
    switch (preference) {
        case AutolockPreference::True:
            return "true";
        case AutolockPreference::False:
            return "false";
        case AutolockPreference::Absent:
            return "absent";
    }
    return "?";
}

class SessionLockVaults : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        vaultlisttest::resetVaultListValues();
        persoA = vaultlisttest::FakePersoOrchestrator::make(1, QStringLiteral("Home"));
        persoB = vaultlisttest::FakePersoOrchestrator::make(2, QStringLiteral("Family"));
        pro = vaultlisttest::FakeProOrchestrator::make(3, QStringLiteral("Bank"), QStringLiteral("a@bank.example"));
        for (const auto& perso : {persoA, persoB}) {
            perso->publish(PersoVaultStateUnlockedPtr(new PersoVaultStateUnlocked({}, {}, {}, {}, {}, {}, {}, {}, {})));
        }
        pro->publish(std::make_shared<const ProVaultStateUnlocked>());
        vaultListOrchestrator().persoVaultOrchestrators = {{1, persoA}, {2, persoB}};
        vaultListOrchestrator().proVaultOrchestrators = {{3, pro}};
    }

    void TearDown() override {
        vaultlisttest::resetVaultListValues();
        LocalFilesTestDirectory::TearDown();
    }

    // Starts again from fresh vaults and no settings (for tables of cases in
    // one test); what a derived fixture set up stays.
    void restartVaults() {
        SessionLockVaults::TearDown();
        SessionLockVaults::SetUp();
        QFile::remove(pathOf(QStringLiteral("settings.json")));
    }

    static void setPreference(int64_t index, AutolockPreference preference) {
        if (preference == AutolockPreference::Absent) return;
        testsupport::runTask(SimpleStorage::set<bool>(
            SimpleStorage::buildKeyForVault(index, QString::fromLatin1(PreferenceKeys::kAutolockWithSession)),
            std::optional<bool>(preference == AutolockPreference::True)));
    }

    int lockCalls() const { return persoA->lockCalls + persoB->lockCalls + pro->lockCalls; }
    bool everyVaultLockedOnce() const { return persoA->lockCalls == 1 && persoB->lockCalls == 1 && pro->lockCalls == 1; }

    std::shared_ptr<vaultlisttest::FakePersoOrchestrator> persoA;
    std::shared_ptr<vaultlisttest::FakePersoOrchestrator> persoB;
    std::shared_ptr<vaultlisttest::FakeProOrchestrator> pro;
};

}  // namespace sessionlocktest
