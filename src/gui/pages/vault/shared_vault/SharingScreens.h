#pragma once

// Registers the shared-vault access screens in the ScreenFactory, where the
// credential and folder menus find them:
//   "PersoSharedVaultInfosScreen" and "ProSharedVaultInfosScreen", arguments
//   "id" (QString, the element's identifier) and "name" (QString).
void registerSharingScreens();
