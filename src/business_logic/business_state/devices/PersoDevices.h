#pragma once

// The devices of the current personal vault and their synchronisation
// statuses, for the device list.

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/business_to_ui_model/PersoDeviceState.h"
#include "business_logic/external_models/device_sync_status/DeviceSyncStatusResponse.h"

#include <QCoroTask>

#include <vector>

// When the current vault is a personal vault whose state is unlocked, its
// devices in the state's order; else []. Follows currentVault and
// vaultStateUpdateCounter.
CascadeValueNotifier<std::vector<PersoDeviceState>>& persoDeviceListState();

// The statuses last fetched for the current personal vault; [] at start.
// Changed only by fetchPersoDeviceStatuses.
CascadeValueNotifier<std::vector<DeviceStatus>>& persoDeviceStatusesState();

// No current vault: nothing. A Pro vault: the statuses become []. A personal
// vault: its orchestrator's getDeviceSyncStatuses() becomes the value, unless
// another vault became current meanwhile (the answer is then dropped). Never
// raises: a failure is reported under "fetchPersoDeviceStatuses" and the value
// stays as it was. Run at the end of every device synchronisation and by the
// contact stories.
QCoro::Task<> fetchPersoDeviceStatuses();
