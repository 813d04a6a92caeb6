/*
 * Lets a test decide how and when a vault's server calls end. The scripted orchestrators override
 * those calls and pass each to a ScriptedCall, a public field the test can edit at any moment. The
 * usual order is to build orchestrators with make(), register them with installVaults, publish a
 * state built by persoState, and then make a vault current. Functions outside classes are inline
 * or templates because several test programs' sources include this header.
 */
#pragma once

// Fake orchestrators whose server-side answers a test scripts: the value or
// the failure each call ends with, an optional gate the call waits on (to
// finish it after the test changed something), and the number of calls.

#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "support/AsyncTestSupport.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace scriptedtest {

// One scripted call: waits on the gate when one is set, then fails or answers.
template <class T>
struct ScriptedCall {
    // The order of these four fields matters: the pairing script below fills them by position.
    T answer{};
    // Null means that the call succeeds with the answer.
    std::exception_ptr failure;
    // Not owned: the gate must stay alive until the calls waiting on it have resumed.
    testsupport::Gate* gate = nullptr;
    int calls = 0;

    // The task works on this object's fields, so the orchestrator must outlive it.
    QCoro::Task<T> run() {
        // Counted before the wait, so a call held at the gate already shows.
        ++calls;
        // Read after the wait: the test may change the script meanwhile.
        if (gate) co_await *gate;
        // Checked before the answer: a test that wants a success after a failure has to set this
        // back to null.
        if (failure) std::rethrow_exception(failure);
        T copy = answer;  // the answer stays for later calls
        co_return copy;
    }
};

// Builds an unlocked state in which everything but devices, contacts and shared vaults is empty.
inline PersoVaultStateUnlockedPtr persoState(std::vector<DeviceDTO> devices, std::vector<TrustedContactDTO> contacts = {},
                                             InsertionOrderedMap<SharedVaultDTO> sharedVaults = {}) {
    return std::make_shared<const PersoVaultStateUnlocked>(
        std::vector<CreditCardDTO>{}, std::vector<IbanDTO>{}, std::move(devices), std::vector<FolderStatePtr>{},
        std::vector<SecureCodeStatePtr>{}, std::vector<InternetAccountStatePtr>{},
        std::vector<ConnectorAccountStatePtr>{}, std::move(contacts), std::move(sharedVaults));
}

// Version and date are fixed, so two calls with the same index and name give equal devices.
inline DeviceDTO device(int64_t index, const QString& name) {
    return {index, name, QStringLiteral("6.1.0"), *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7)};
}

class ScriptedPersoOrchestrator : public vaultlisttest::FakePersoOrchestrator {
public:
    using FakePersoOrchestrator::FakePersoOrchestrator;
    static std::shared_ptr<ScriptedPersoOrchestrator> make(int64_t index, const QString& name) {
        return std::make_shared<ScriptedPersoOrchestrator>(PersoVaultPublicDescription{index, name});
    }

    QCoro::Task<std::vector<DeviceStatus>> getDeviceSyncStatuses() override { return statuses.run(); }
    // A locked vault has no current device, even when the index matches.
    bool isCurrentDevice(int64_t deviceIndex) const override {
        return unlockedState() != nullptr && deviceIndex == currentDeviceIndex;
    }
    QCoro::Task<PhysicalDataTransferDTO> generateDevicePairingCode() override { return pairing.run(); }

    ScriptedCall<std::vector<DeviceStatus>> statuses;
    // Starts with empty parts, so a test that checks a code has to script an answer first.
    ScriptedCall<PhysicalDataTransferDTO> pairing{
        PhysicalDataTransferDTO(QString(), QString(), QString(), DateTimeValue{}), nullptr, nullptr, 0};
    // Matches none of the devices the tests publish until a test sets it.
    int64_t currentDeviceIndex = -1;
};

class ScriptedProOrchestrator : public vaultlisttest::FakeProOrchestrator {
public:
    using FakeProOrchestrator::FakeProOrchestrator;
    static std::shared_ptr<ScriptedProOrchestrator> make(int64_t index, const QString& bankName, const QString& email) {
        return std::make_shared<ScriptedProOrchestrator>(describe(index, bankName, email));
    }

    std::shared_ptr<TessarynProApi> proApi() const override { return api; }
    QCoro::Task<std::vector<ProAuthorizedDevice>> getAuthorizedDevices() override { return devices.run(); }
    QCoro::Task<std::vector<ProSharedVaultRecipientWithEmail>> getRecipientsForSharedVaults(
        int64_t sharedVaultId) override {
        // Noted before the call runs, so the argument is kept even when the call fails or waits.
        askedSharedVaults.push_back(sharedVaultId);
        return recipients.run();
    }
    QCoro::Task<QStringList> getMatchingEmailAddressesForSharing(QString text) override {
        searchedTexts.push_back(text);
        return candidates.run();
    }

    // Null unless a test sets it.
    std::shared_ptr<TessarynProApi> api;
    ScriptedCall<std::vector<ProAuthorizedDevice>> devices;
    ScriptedCall<std::vector<ProSharedVaultRecipientWithEmail>> recipients;
    ScriptedCall<QStringList> candidates;
    std::vector<int64_t> askedSharedVaults;
    QStringList searchedTexts;
};

// A vault list of the given orchestrators (personal then Pro), none current.
inline void installVaults(const std::vector<std::shared_ptr<ScriptedPersoOrchestrator>>& persos,
                          const std::vector<std::shared_ptr<ScriptedProOrchestrator>>& pros) {
    // Comes first, so that vaults installed by an earlier test do not remain beside the new ones.
    vaultlisttest::resetVaultListValues();
    PersistableVaultList list = PersistableVaultList::empty();
    for (const auto& perso : persos) {
        // Each vault goes in twice, as an orchestrator under its index and as a description in the
        // list; the two must name the same vaults.
        vaultListOrchestrator().persoVaultOrchestrators[perso->index()] = perso;
        list.persoVaultList.push_back(perso->description());
    }
    for (const auto& pro : pros) {
        vaultListOrchestrator().proVaultOrchestrators[pro->index()] = pro;
        list.proVaultList.push_back(pro->description());
    }
    // Above the indexes these tests use (2, 3, 5 and 6), so a vault added later would not take one
    // of them.
    list.nextVaultIndex = 20;
    vaultListOrchestrator().setRawVaultList(list);
    // Runs last, when both the orchestrators and the list are in place for it to work from.
    vaultListOrchestrator().recomputeState();
}

}  // namespace scriptedtest
