#pragma once

// The names screens are opened by through the ScreenFactory, all in one list.
// ScreenFactory::create takes a ScreenName, and only this list makes them, so
// a screen opened by a new name gets its line below; the program's tests check
// that its start registers every name of the list.
//
//     navigator.push(ScreenFactory::create(ScreenNames::VaultSettingsScreen));

#include <QString>

#include <array>

class ScreenName {
public:
    QString text() const { return QString::fromLatin1(m_name); }
    const char* latin1() const { return m_name; }

private:
    friend struct ScreenNames;
    constexpr explicit ScreenName(const char* name) : m_name(name) {}

    const char* m_name;
};

// Each name once, as the identifier X is given.
#define TESSARYN_SCREEN_NAMES(X)            \
    X(ConnectNewDeviceScreen)               \
    X(ContactListView)                      \
    X(CreateConnectorAccountScreen)         \
    X(CreateMasterPasswordScreen)           \
    X(CreatePersoVaultScreen)               \
    X(CreateProVaultScreen)                 \
    X(CreateVaultScreen)                    \
    X(CreateVirginVaultScreen)              \
    X(CredentialSelectionAppBar)            \
    X(CredentialsView)                      \
    X(CreditCardCreationScreen)             \
    X(CreditCardEditionScreen)              \
    X(EditConnectorAccountScreen)           \
    X(EmailConfirmationScreen)              \
    X(FolderPickerFormField)                \
    X(ForgottenPasswordScreen)              \
    X(IbanCreationScreen)                   \
    X(IbanEditionScreen)                    \
    X(ImportCredentialsScreen)              \
    X(InternetAccountCreationScreen)        \
    X(InternetAccountEditionScreen)         \
    X(NewContactSetNameScreen)              \
    X(NewTotpScanScreen)                    \
    X(PaymentsView)                         \
    X(PersoDeviceListView)                  \
    X(PersoSharedVaultInfosScreen)          \
    X(ProDeviceListView)                    \
    X(ProSharedVaultInfosScreen)            \
    X(ProVaultEmailSetupScreen)             \
    X(ProVaultFallbackRecoveryPage)         \
    X(ProVaultResetPasswordScreen)          \
    X(ProVaultSsoOrMailConfigScreen)        \
    X(RecoverVaultScreen)                   \
    X(SecureCodeCreationScreen)             \
    X(SecureCodeEditionScreen)              \
    X(SettingsScreen)                       \
    X(ShamirApprovalPage)                   \
    X(ShamirRequestsToApprove)              \
    X(VaultPairingScreen)                   \
    X(VaultScreen)                          \
    X(VaultSettingsScreen)                  \
    X(showRequestConnectorAccountTitlePage)

struct ScreenNames {
#define TESSARYN_SCREEN_NAME_CONSTANT(name) static constexpr ScreenName name{#name};
    TESSARYN_SCREEN_NAMES(TESSARYN_SCREEN_NAME_CONSTANT)
#undef TESSARYN_SCREEN_NAME_CONSTANT

#define TESSARYN_SCREEN_NAME_ENTRY(name) name,
    // Every name above, in the list's order.
    static constexpr std::array all{TESSARYN_SCREEN_NAMES(TESSARYN_SCREEN_NAME_ENTRY)};
#undef TESSARYN_SCREEN_NAME_ENTRY
};
