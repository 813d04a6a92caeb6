#pragma once

// Registers the bodies of the credential rows (account, secure code and
// connector account) and their Ctrl+C / Ctrl+B copies with the credential
// list, and the secure-code screens with the ScreenFactory (the edition
// screen takes the code's "id", a text).
void registerCredentialTileScreens();
// The secure-code screens back to placeholders (tests).
void unregisterCredentialTileScreens();
