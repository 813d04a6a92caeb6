#pragma once

// The devices authorised on the current Pro vault, and whether the user
// should add a device.
//
// Three plain values: the list (empty at start), the loading flag (true at
// start and after each reset: the list reads as loading until the first fetch
// of a Pro vault ends) and the error flag (false at start).

#include "business_logic/business_to_ui_model/ProDevicesResult.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>

#include <cstddef>
#include <vector>

ObservableValue<std::vector<ProAuthorizedDevice>>& proDevices();
ObservableValue<bool>& isLoadingProDevices();
ObservableValue<bool>& proDevicesError();

// List [], loading, no error. Run when a Pro vault locks.
void resetProDevices();

// The error flag goes down; then, with a Pro vault current, the flag goes up
// while its orchestrator's getAuthorizedDevices() runs and the answer becomes
// the list; with a personal vault current the list is emptied (the loading
// flag is left as it is); without a current vault nothing more. Never raises:
// a failure is reported under "fetchProDevices" and raises the error flag
// (loading down, the list kept). An answer or failure that arrives after
// another vault became current changes nothing (the failure is still reported).
QCoro::Task<> fetchProDevices();

// Read once: loading while the loading flag is up; otherwise the error while
// the error flag is up; otherwise the list.
ProDevicesResult proDevicesResult();

// The rule of the "add a device" prompt: with a personal device list that is
// not empty, true when it holds fewer than 2 devices; otherwise true only when
// the Pro result is a list of fewer than 2 devices and the Pro vault has no
// Shamir backup in place.
bool needsMoreDevices(std::size_t persoDeviceCount, const ProDevicesResult& proResult, bool hasShamirBackup);
