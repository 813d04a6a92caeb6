/*
 * Connects the credential list and the screen factory to the concrete bodies, copies and screens,
 * so that the list needs no knowledge of them. Registration fills hooks that are called later with
 * a generic element; each hook casts it to the type it expects and answers null or false when it
 * does not match.
 */
#include "gui/pages/credential_tiles/CredentialTileScreens.h"

#include "gui/pages/credential_tiles/ConnectorAccountScreens.h"
#include "gui/pages/credential_tiles/ConnectorAccountTile.h"
#include "gui/pages/credential_tiles/InternetAccountTileContent.h"
#include "gui/pages/credential_tiles/SecureCodeScreens.h"
#include "gui/pages/credential_tiles/SecureCodeTileContent.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/CredentialTileStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/credential/CredentialList.h"

void registerCredentialTileScreens() {
    // The provider is returned by reference and assigned here, so a second registration replaces
    // the first. The cast pointer shares ownership with the list's element, and an element of
    // another type gives a null body instead of a wrong cast.
    CredentialTile::bodyProvider(CredentialTile::Kind::internetAccount) =
        [](const CredentialElementStatePtr& element) -> QWidget* {
        auto account = std::dynamic_pointer_cast<const InternetAccountState>(element);
        return account ? new InternetAccountTileContent(std::move(account)) : nullptr;
    };
    CredentialTile::bodyProvider(CredentialTile::Kind::secureCode) =
        [](const CredentialElementStatePtr& element) -> QWidget* {
        auto code = std::dynamic_pointer_cast<const SecureCodeState>(element);
        return code ? new SecureCodeTileContent(std::move(code)) : nullptr;
    };
    CredentialTile::bodyProvider(CredentialTile::Kind::connectorAccount) =
        [](const CredentialElementStatePtr& element) -> QWidget* {
        auto account = std::dynamic_pointer_cast<const ConnectorAccountState>(element);
        return account ? new ConnectorAccountTile(std::move(account)) : nullptr;
    };
    // The result tells whether the element's type has a shortcut, not whether something was
    // copied: a blind user or an empty password still gives true.
    CredentialListView::copyShortcut() = [](const CredentialElementStatePtr& element, CredentialListView::CopyKey key) {
        if (auto account = std::dynamic_pointer_cast<const InternetAccountState>(element)) {
            if (key == CredentialListView::CopyKey::login) {
                InternetAccountTileContent::copyLogin(*account);
            } else {
                // The level is read at the moment of the key press, since no body needs to be
                // unfolded for the shortcut to work.
                const bool maySee =
                    maySeeSecrets(storyInterface<CredentialTileStories>().watchAccessLevel(account->id())->value());
                InternetAccountTileContent::copyPassword(*account, maySee);
            }
            return true;
        }
        if (auto code = std::dynamic_pointer_cast<const SecureCodeState>(element)) {
            // A code has one value to copy, so the other key does nothing but still counts as
            // handled.
            if (key == CredentialListView::CopyKey::main)
                SecureCodeTileContent::copyCode(
                    *code, maySeeSecrets(storyInterface<CredentialTileStories>().watchAccessLevel(code->id())->value()));
            return true;
        }
        return false;
    };
    ScreenFactory::registerScreen(QStringLiteral("SecureCodeCreationScreen"),
                                  [](const ScreenArguments&) -> Route* { return new SecureCodeCreationScreen; });
    ScreenFactory::registerScreen(QStringLiteral("SecureCodeEditionScreen"), [](const ScreenArguments& arguments) -> Route* {
        // The argument is looked up by name and type; without it the screen gets an empty id.
        const QString* id = arguments.get<QString>(QStringLiteral("id"));
        return new SecureCodeEditionScreen(id ? *id : QString());
    });
    registerConnectorAccountScreens();
}

// Undoes the screens only: the row bodies and the copy shortcut stay as registered.
void unregisterCredentialTileScreens() {
    ScreenFactory::unregisterScreen(QStringLiteral("SecureCodeCreationScreen"));
    ScreenFactory::unregisterScreen(QStringLiteral("SecureCodeEditionScreen"));
    unregisterConnectorAccountScreens();
}
