#pragma once

// Registers the bodies of the credential rows (account, secure code and
// connector account) with the credential list, and the secure-code screens
// with the ScreenFactory.
void registerCredentialTileScreens();
