/*
 * Fills the factory that builds screens by name with the device screens and gives the pairing
 * story its way into the GUI. Registering builds no screen: each creator runs when its name is
 * asked for, so registerDeviceScreens has to run before the first such request or pairing link.
 */
#include "gui/pages/devices/DeviceScreens.h"

#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"
#include "gui/app/Navigator.h"
#include "gui/pages/devices/ConnectNewDeviceScreen.h"
#include "gui/pages/devices/PersoDeviceListView.h"
#include "gui/pages/devices/ProDeviceListView.h"
#include "gui/pages/devices/VaultPairingScreen.h"
#include "gui/services/ScreenFactory.h"

void registerDeviceScreens() {
    ScreenFactory::registerScreen(QStringLiteral("PersoDeviceListView"),
                                  [](const ScreenArguments&) -> Route* { return new PersoDeviceListView; });
    ScreenFactory::registerScreen(QStringLiteral("ProDeviceListView"),
                                  [](const ScreenArguments&) -> Route* { return new ProDeviceListView; });
    ScreenFactory::registerScreen(QStringLiteral("ConnectNewDeviceScreen"),
                                  [](const ScreenArguments&) -> Route* { return new ConnectNewDeviceScreen; });
    ScreenFactory::registerScreen(QStringLiteral("VaultPairingScreen"), [](const ScreenArguments& arguments) -> Route* {
        std::optional<QString> code;
        // The argument is accepted as a plain QString, the form the link handler below stores, or
        // as an optional one. With neither, the code stays unset and the screen still opens.
        if (const auto* text = arguments.get<QString>(QStringLiteral("code"))) code = *text;
        else if (const auto* optionalText = arguments.get<std::optional<QString>>(QStringLiteral("code")))
            code = *optionalText;
        return new VaultPairingScreen(code);
    });
    // A device-pairing link opens the pairing screen with its code.
    PersoPairingStories::goToPairing() = [](const QString& code) {
        // Looked up when a link arrives, not at registration. Without a current navigator the link
        // is dropped.
        if (Navigator* navigator = Navigator::current())
            navigator->push(ScreenFactory::create(ScreenNames::VaultPairingScreen,
                                                  ScreenArguments().set(QStringLiteral("code"), code)));
    };
}
