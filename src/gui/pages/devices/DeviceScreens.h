#pragma once

// Registers the device screens in the ScreenFactory: PersoDeviceListView and
// ProDeviceListView (the vault screen's Devices tab), ConnectNewDeviceScreen
// and VaultPairingScreen (argument "code": an optional QString), and makes
// the device-pairing links open VaultPairingScreen with their code.
void registerDeviceScreens();
