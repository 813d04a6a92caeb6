/*
 * Gives tests a vault whose content they can replace in one call. The builders make single models,
 * VaultContent gathers them, and publish() turns them into an unlocked state that the fake
 * orchestrator hands to its listeners. The values derived from the vault live for the whole
 * process, so the fixture resets them on both sides of a test.
 */
#pragma once

// A personal vault 2 made current, whose content the tests publish: folders,
// internet accounts, secure codes and partner-site accounts built from a few
// words. Every process-wide value of the vault list, the search texts and the
// filter start and end in their start state.

#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"

#include <gtest/gtest.h>

#include <vector>

namespace searchtest {

inline FolderStatePtr folder(const QString& id, const QString& name, const QString& parentID = QStringLiteral("0_0")) {
    return std::make_shared<const FolderState>(FolderState::Fields{.id = id, .name = name, .parentID = parentID});
}

inline InternetAccountStatePtr account(const QString& id, const QString& name, const QString& parentID,
                                       const QString& login = QString()) {
    InternetAccountState::Fields fields;
    fields.id = id;
    fields.name = name;
    fields.parentID = parentID;
    fields.urls = {QStringLiteral("https://") + id + QStringLiteral(".example")};
    fields.login = login;
    fields.password = QStringLiteral("pw-") + id;
    return std::make_shared<const InternetAccountState>(fields);
}

inline SecureCodeStatePtr code(const QString& id, const QString& name, const QString& parentID) {
    return std::make_shared<const SecureCodeState>(
        SecureCodeState::Fields{.id = id, .name = name, .parentID = parentID, .code = QStringLiteral("1234")});
}

struct VaultContent {
    std::vector<FolderStatePtr> folders;
    std::vector<InternetAccountStatePtr> accounts;
    std::vector<SecureCodeStatePtr> codes;
    std::vector<ConnectorAccountStatePtr> connectors;
};

// Takes the content by value and moves the lists out of that copy, so a caller that passes an
// lvalue keeps its own lists.
inline PersoVaultStateUnlockedPtr unlockedWith(VaultContent content) {
    return std::make_shared<const PersoVaultStateUnlocked>(
        std::vector<CreditCardDTO>{}, std::vector<IbanDTO>{}, std::vector<DeviceDTO>{}, std::move(content.folders),
        std::move(content.codes), std::move(content.accounts), std::move(content.connectors),
        std::vector<TrustedContactDTO>{}, InsertionOrderedMap<SharedVaultDTO>{});
}

inline void resetSearchValues() {
    vaultlisttest::resetVaultListValues();
    setSearch(QString());
    setFolderSearch(QString());
    resetFilter();
}

class VaultContentFixture : public ::testing::Test {
protected:
    // The order matters: the fake is registered under index 2 before the raw list naming that
    // index is set and the state recomputed, and only then is vault 2 made current. A derived
    // class must call this before it publishes.
    void SetUp() override {
        resetSearchValues();
        perso = vaultlisttest::FakePersoOrchestrator::make(2, QStringLiteral("Perso"));
        vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{3, {{2, QStringLiteral("Perso")}}, {}});
        vaultListOrchestrator().recomputeState();
        setCurrentVault(2, false);
    }
    void TearDown() override { resetSearchValues(); }

    void publish(VaultContent content) { perso->publish(unlockedWith(std::move(content))); }

    // Shared with the orchestrator's map, so a test can publish through it directly.
    std::shared_ptr<vaultlisttest::FakePersoOrchestrator> perso;
};

}  // namespace searchtest
