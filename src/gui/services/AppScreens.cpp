/*
 * Fills the ScreenFactory by calling the registration function of each feature group in turn, on
 * the caller's thread and with no state of its own.
 */
#include "gui/services/AppScreens.h"

#include "gui/pages/browser_extension/BrowserManualSetupScreen.h"
#include "gui/pages/credential_tiles/CredentialTileScreens.h"
#include "gui/pages/devices/DeviceScreens.h"
#include "gui/pages/import_export/ImportCredentialsScreen.h"
#include "gui/pages/internet_account/InternetAccountScreens.h"
#include "gui/pages/payment/PaymentsView.h"
#include "gui/pages/settings/SettingsScreen.h"
#include "gui/pages/shamir/ShamirApprovalScreens.h"
#include "gui/pages/trusted_contacts/NewContactScreens.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/pages/vault/shared_vault/SharingScreens.h"
#include "gui/pages/vault_creation/ProVaultCreationScreens.h"
#include "gui/pages/vault_creation/VaultCreationScreens.h"
#include "gui/widgets/credential/CredentialsView.h"

// The calls take no argument and return nothing, so a group left out raises no error here: its
// screens are simply not registered by this function. A new group needs its header included above
// and its call added to this list.
void registerAppScreens() {
    registerVaultScreens();
    registerVaultCreationScreens();
    registerProVaultCreationScreens();
    registerCredentialScreens();
    registerCredentialTileScreens();
    registerPaymentScreens();
    registerInternetAccountScreens();
    registerImportScreens();
    registerSettingsScreens();
    registerShamirScreens();
    registerDeviceScreens();
    registerTrustedContactScreens();
    registerSharingScreens();
    registerBrowserExtensionScreens();
}
