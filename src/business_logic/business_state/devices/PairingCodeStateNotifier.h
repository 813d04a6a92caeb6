#pragma once

// The pairing code shown while a new device is being connected to a personal
// vault. The device-connection screen makes one notifier for its lifetime
// (ready()); each press makes a new code:
//
//     Ready -> Loading -> Success(code) or Error(failure)
//
// and a new generateCode from either end goes through Loading again. The code
// is a secret: it is never logged nor reported (see PairingCodeState).

#include "business_logic/business_to_ui_model/PairingCodeState.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>

class PairingCodeStateNotifier : public ObservableValue<PairingCodeState>,
                                 public std::enable_shared_from_this<PairingCodeStateNotifier> {
public:
    // A new notifier holding PairingCodeReady.
    static std::shared_ptr<PairingCodeStateNotifier> ready();

    // Loading, then the personal orchestrator of that index hands the vault's
    // content to the personal server as a one-time transfer and the transfer's
    // codes become the Success value. A handled failure (see isHandledFailure)
    // becomes the Error value and is reported under
    // "PairingCodeState.generateCode"; any other failure, and an index that
    // names no personal vault (StateError), go on to the caller. Keeps the
    // notifier alive until it ends.
    QCoro::Task<> generateCode(int64_t vaultIndex);

    // generateCode started without waiting; what goes on to the caller is
    // reported under "PairingCodeState.generateCode".
    void startGeneratingCode(int64_t vaultIndex);

private:
    struct Key {};

public:
    explicit PairingCodeStateNotifier(Key);
};
