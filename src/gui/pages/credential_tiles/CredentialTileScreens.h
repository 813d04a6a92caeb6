#pragma once

// Registers the bodies of the credential rows (account, secure code and
// connector account) and their Ctrl+C / Ctrl+B copies with the credential
// list, and the secure-code screens (the edition screen takes the code's
// "id", a text) and the connector account screens with the ScreenFactory.
void registerCredentialTileScreens();
// The secure-code and connector account screens back to placeholders (tests).
void unregisterCredentialTileScreens();
