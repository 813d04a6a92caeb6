/*
 * Stands in for the personal and the professional vault engines in tests. A state set by publish()
 * or lock() goes to two listeners that each fake registers on itself: one brings the password
 * counts up to date, the other calls vaultStateDidUpdate(). The remaining overrides give fixed
 * answers without doing any work. The order in which professional vaults are locked is shared by
 * all their fakes, so tests should start from resetVaultListValues().
 */
#pragma once

// Fake vault orchestrators for the tests of the vault list and its derived
// values: they publish the states a test gives them, count occurrences of
// passwords in the published state as the engines do, and record lock() calls.

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/PasswordOccurrenceCounter.h"
#include "business_logic/business_state/vault_list/PersoVaultOrchestrator.h"
#include "business_logic/business_state/vault_list/ProVaultOrchestrator.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"

#include <QHash>

#include <stdexcept>

namespace vaultlisttest {

class FakePersoOrchestrator : public PersoVaultOrchestrator {
public:
    // The counting listener is registered ahead of the one that announces the change, so that,
    // with listeners run in that order, whoever reacts to the announcement and asks for a count
    // gets that of the new state. Both must be in place before the first publish().
    explicit FakePersoOrchestrator(PersoVaultPublicDescription description) : m_description(std::move(description)) {
        m_occurrenceListener = subscribe([this](const PersoVaultStatePtr&) {
            const auto unlocked = unlockedState();
            // The state is passed as the owner of the list along with the list itself, which is
            // one of its members. A state that is not unlocked has no accounts to count, so the
            // counts are dropped.
            if (unlocked) m_occurrences.update(unlocked, unlocked->internetAccounts);
            else m_occurrences.clear();
        });
        m_stateListener = subscribe([](const PersoVaultStatePtr&) { vaultStateDidUpdate(); });
    }
    static std::shared_ptr<FakePersoOrchestrator> make(int64_t index, const QString& name) {
        return std::make_shared<FakePersoOrchestrator>(PersoVaultPublicDescription{index, name});
    }

    void publish(PersoVaultStatePtr state) { setValue(std::move(state)); }

    PersoVaultPublicDescription description() const override { return m_description; }
    // Awaits nothing, so it runs through in one go. The locked state is set first, which also
    // clears the counts; the current vault is then unset, but only if it is this one, so locking
    // vault 3 leaves vault 2 current.
    QCoro::Task<> lock() override {
        ++lockCalls;
        setValue(std::make_shared<const PersoVaultStateLocked>());
        if (currentVault().value() && currentVault().value()->index == index()) currentVault().setValue(std::nullopt);
        co_return;
    }
    int64_t getPasswordOccurencesCount(const QString& password) const override {
        return m_occurrences.count(password);
    }
    bool hasPassword() const override { return true; }
    QCoro::Task<bool> isBiometrySetup() override { co_return false; }
    QCoro::Task<> setupAuthenticationWithBiometrics() override { co_return; }
    QCoro::Task<> setupAuthenticationWithoutBiometrics() override { co_return; }
    QStringList getDevicesHavingOtherMasterPassword() const override { return {}; }
    QCoro::Task<std::vector<DeviceStatus>> getDeviceSyncStatuses() override { co_return {}; }
    bool isCurrentDevice(int64_t) const override { return false; }
    QCoro::Task<PhysicalDataTransferDTO> generateDevicePairingCode() override {
        // Fails loudly if a test gets here. The co_return after it is not reached, but it makes
        // the function a coroutine, so the exception is kept in the task and thrown when that is
        // awaited.
        throw std::logic_error("not used");
        co_return PhysicalDataTransferDTO({}, {}, {}, DateTimeValue{});
    }

    int lockCalls = 0;

private:
    PersoVaultPublicDescription m_description;
    PasswordOccurrenceCounter m_occurrences;
    // The subscriptions are declared after the counter because members are destroyed in reverse
    // order: the listeners, which use the counter through this, go first.
    Subscription m_occurrenceListener;
    Subscription m_stateListener;
};

// The professional counterpart, with the same pair of listeners in the same order. In addition it
// notes its index in a list common to all fakes of this type when it is locked.
class FakeProOrchestrator : public ProVaultOrchestrator {
public:
    explicit FakeProOrchestrator(ProVaultPublicDescription description) : m_description(std::move(description)) {
        m_occurrenceListener = subscribe([this](const ProVaultStatePtr&) {
            const auto unlocked = unlockedState();
            if (unlocked) m_occurrences.update(unlocked, unlocked->internetAccounts);
            else m_occurrences.clear();
        });
        m_stateListener = subscribe([](const ProVaultStatePtr&) { vaultStateDidUpdate(); });
    }
    // Builds a description from three values; the device identifier follows from the index, so
    // index 4 gives "device-4".
    static ProVaultPublicDescription describe(int64_t index, const QString& bankName, const QString& email) {
        return ProVaultPublicDescription(index, QStringLiteral("device-") + QString::number(index), email,
                                         ProVaultConfig{bankName, std::nullopt, std::nullopt},
                                         QStringLiteral("https://pro.example"), ProVaultDeviceMetadata{});
    }
    static std::shared_ptr<FakeProOrchestrator> make(int64_t index, const QString& bankName, const QString& email) {
        return std::make_shared<FakeProOrchestrator>(describe(index, bankName, email));
    }

    void publish(ProVaultStatePtr state) { setValue(std::move(state)); }

    ProVaultPublicDescription description() const override { return m_description; }
    // There is no API behind the fake, so code under test must not follow this pointer.
    std::shared_ptr<TessarynProApi> proApi() const override { return nullptr; }
    QCoro::Task<> lock() override {
        ++lockCalls;
        // lockCalls counts for one vault only; this common list shows in which order several were
        // locked, such as 5 before 4.
        lockOrder.push_back(index());
        setValue(std::make_shared<const ProVaultStateLocked>());
        if (currentVault().value() && currentVault().value()->index == index()) currentVault().setValue(std::nullopt);
        co_return;
    }
    int64_t getPasswordOccurencesCount(const QString& password) const override {
        return m_occurrences.count(password);
    }
    QCoro::Task<bool> isBiometrySetup() override { co_return false; }
    QCoro::Task<> setupAuthenticationWithBiometrics() override { co_return; }
    QCoro::Task<> setupAuthenticationWithoutBiometrics() override { co_return; }
    QCoro::Task<std::vector<WebsiteConfig>> getUrlList() override { co_return {}; }
    QCoro::Task<std::vector<ProAuthorizedDevice>> getAuthorizedDevices() override { co_return {}; }
    QCoro::Task<std::vector<ProSharedVaultRecipientWithEmail>> getRecipientsForSharedVaults(int64_t) override {
        co_return {};
    }
    QCoro::Task<QStringList> getMatchingEmailAddressesForSharing(QString) override { co_return {}; }

    int lockCalls = 0;
    // Static, so it outlives the fakes and would carry entries into the next test if
    // resetVaultListValues() did not clear it.
    static inline std::vector<int64_t> lockOrder;

private:
    ProVaultPublicDescription m_description;
    PasswordOccurrenceCounter m_occurrences;
    Subscription m_occurrenceListener;
    Subscription m_stateListener;
};

// Puts every process-wide value of the vault list back to its start.
inline void resetVaultListValues() {
    // The current vault is unset before the orchestrator is reset, so it does not name a vault
    // that is being taken away. The empty raw list only takes effect through the recomputation
    // that follows it.
    currentVault().setValue(std::nullopt);
    vaultListOrchestrator().resetForTests();
    vaultListOrchestrator().setRawVaultList(PersistableVaultList::empty());
    vaultListOrchestrator().recomputeState();
    // Set after the steps above, so that any update they announce is not left in the counter.
    vaultStateUpdateCounter().setValue(0);
    paymentSearchQueryState().setValue(QString());
    FakeProOrchestrator::lockOrder.clear();
}

}  // namespace vaultlisttest
