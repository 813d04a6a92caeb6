#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"

bool BrowserExtensionConfigStories::isBrowserSetupLink(const QUrl& uri) {
    return uri.scheme() == QStringLiteral("tessaryn") && uri.host() == QStringLiteral("browser-setup");
}
