/*
 * Ties two screen names to factories that read the same two text arguments and build the matching
 * screen.
 */
#include "gui/pages/vault/shared_vault/SharingScreens.h"

#include "gui/pages/vault/shared_vault/PersoSharedVaultInfosScreen.h"
#include "gui/pages/vault/shared_vault/ProSharedVaultInfosScreen.h"
#include "gui/services/ScreenFactory.h"

namespace {

QString sharingArgument(const ScreenArguments& arguments, const char* name) {
    const QString* value = arguments.get<QString>(QString::fromLatin1(name));
    // A null pointer from get becomes an empty string, so a screen is still built when an argument
    // is absent.
    return value ? *value : QString();
}

}  // namespace

void registerSharingScreens() {
    ScreenFactory::registerScreen(QStringLiteral("PersoSharedVaultInfosScreen"), [](const ScreenArguments& arguments) -> Route* {
        // Both arguments are text, so the compiler does not notice a swap: the identifier goes
        // first, the name second.
        return new PersoSharedVaultInfosScreen(sharingArgument(arguments, "id"), sharingArgument(arguments, "name"));
    });
    ScreenFactory::registerScreen(QStringLiteral("ProSharedVaultInfosScreen"), [](const ScreenArguments& arguments) -> Route* {
        return new ProSharedVaultInfosScreen(sharingArgument(arguments, "id"), sharingArgument(arguments, "name"));
    });
}
