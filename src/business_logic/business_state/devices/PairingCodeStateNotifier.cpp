/*
 * Drives one observable value through the states of a pairing-code request. Each generateCode run
 * sets Loading first, then looks up the vault's orchestrator and awaits its transfer, so observers
 * see the wait before any result. startGeneratingCode runs the same coroutine detached and shares
 * its report context.
 */
#include "business_logic/business_state/devices/PairingCodeStateNotifier.h"

#include "business_logic/business_state/HandledFailure.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/StateError.h"

#include <utility>

namespace {
const QString kPairingCodeContext = QStringLiteral("PairingCodeState.generateCode");
}  // namespace

PairingCodeStateNotifier::PairingCodeStateNotifier(Key)
    : ObservableValue<PairingCodeState>(PairingCodeReady{}, QStringLiteral("PairingCodeStateNotifier")) {}

std::shared_ptr<PairingCodeStateNotifier> PairingCodeStateNotifier::ready() {
    return std::make_shared<PairingCodeStateNotifier>(Key{});
}

QCoro::Task<> PairingCodeStateNotifier::generateCode(int64_t vaultIndex) {
    // Held in the coroutine frame, this keeps the notifier alive across the await even if the
    // screen drops its own pointer. It requires an object already owned by a shared_ptr, as
    // ready() provides.
    const std::shared_ptr<PairingCodeStateNotifier> self = shared_from_this();
    setValue(PairingCodeLoading{});
    const PersoVaultOrchestratorPtr orchestrator = personalVault(vaultIndex);
    if (!orchestrator) throw StateError("PairingCodeStateNotifier.generateCode: no personal vault has that index");
    std::exception_ptr failure;
    try {
        auto generating = orchestrator->generateDevicePairingCode();
        const PhysicalDataTransferDTO transfer = co_await std::move(generating);
        setValue(PairingCodeSuccess{transfer.physicalTransferCodes});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Decided outside the catch block, so an unhandled failure leaves the coroutine before Error
    // is set or anything is reported here.
    if (!isHandledFailure(failure)) std::rethrow_exception(failure);
    setValue(PairingCodeError{failure});
    reportException(failure, kPairingCodeContext);
}

void PairingCodeStateNotifier::startGeneratingCode(int64_t vaultIndex) {
    fireAndForget(generateCode(vaultIndex), kPairingCodeContext);
}
