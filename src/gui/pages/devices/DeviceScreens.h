#pragma once

// Registers the device screens in the ScreenFactory: PersoDeviceListView and
// ProDeviceListView (the vault screen's Devices tab), ConnectNewDeviceScreen
// and VaultPairingScreen (argument "code": an optional QString).
void registerDeviceScreens();
