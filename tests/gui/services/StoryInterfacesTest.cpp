// The story entries of the screens whose stories are not built yet: each
// throws NotImplementedError naming its story. When a story lands and its
// forwarding is written, its line goes from this list.

#include "gui/services/ClipboardStories.h"
#include "gui/services/EmergencyMessageBannerStories.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultEntranceStories.h"
#include "gui/services/VaultListStories.h"

#include "support/QtPrinters.h"
#include "support/AsyncTestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString notBuiltStory(const std::function<void()>& call) {
    try {
        call();
    } catch (const NotImplementedError& error) {
        return QString::fromUtf8(error.what()).remove(QStringLiteral("Story not built yet: "));
    }
    return QStringLiteral("(forwarded)");
}

TEST(StoryInterfacesTest, TheEntriesStillOpenNameTheirStories) {
    const QStringList open = {
        notBuiltStory([&] { VaultListStories::makeProduction()->showBrowserExtensionSetupsDialog(); }),
        notBuiltStory([&] { VaultEntranceStories::makeProduction()->showBrowserExtensionSetupsDialog(); }),
    };
    EXPECT_EQ(open, (QStringList{"BrowserExtensionConfigStories.showBrowserExtensionSetupsDialog",
                                 "BrowserExtensionConfigStories.showBrowserExtensionSetupsDialog"}));
}

TEST(StoryInterfacesTest, TheProductionImplementationIsRegisteredOnFirstUseAndFakesReplaceIt) {
    ServiceRegistry::instance().unregisterService<ShellServices>();
    ShellServices& first = storyInterface<ShellServices>();
    EXPECT_EQ(&first, &storyInterface<ShellServices>());
    {
        auto fake = ShellServices::makeProduction();
        ScopedStoryInterface<ShellServices> scoped(fake);
        EXPECT_EQ(&storyInterface<ShellServices>(), fake.get());
    }
    EXPECT_EQ(&storyInterface<ShellServices>(), &first);
    ServiceRegistry::instance().unregisterService<ShellServices>();
}

}  // namespace
