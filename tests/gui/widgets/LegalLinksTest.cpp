// The legal pages' addresses in both languages, and the privacy tile opening
// its page through the injected opener.

#include "gui/widgets/LegalLinks.h"

#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "gui/widgets/ClickableArea.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QLabel>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Compares the page addresses with ones built on the website origin of this build's own settings,
// so the checks hold whichever origin is configured. The tile test replaces the URL opener with
// one that only records, then clicks the tile and calls openTOS, so both pages are seen going
// through the same opener.
TEST(LegalLinks, AddressesFollowTheLanguage) {
    const QString origin = DeploymentSettings::fromBuild().publicWebsiteOrigin;
    struct Case {
        QString locale;
        QString terms;
        QString privacy;
    };
    const std::vector<Case> cases = {
        {"en", origin + "/en/CGVU", origin + "/en/appPrivacyPolicy"},
        {"fr", origin + "/fr/CGVU", origin + "/fr/appPrivacyPolicy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getTermsOfServiceUrl(c.locale), c.terms);
        EXPECT_EQ(getPrivacyPolicyUrl(c.locale), c.privacy);
    }
}

TEST(LegalLinks, TheTileOpensThePrivacyPolicyInTheScreensLanguage) {
    guitest::ScopedLanguage french(AppLanguage::french);
    QStringList opened;
    // The recorder refers to the local list, so it must not stay installed after this test
    // returns.
    const UrlOpener previous = setUrlOpener([&](const QUrl& url) {
        opened.append(url.toString());
        return true;
    });
    PrivacyPolicyTile tile;
    tile.resize(400, 60);
    tile.show();
    EXPECT_TRUE(tile.textLabel()->text().contains(QStringLiteral("charte données personnelles")));
    QTest::mouseClick(tile.findChild<ClickableArea*>(), Qt::LeftButton);
    openTOS();
    // Restored before the last check, which reads only the list.
    setUrlOpener(previous);
    // The order matters: the click on the tile comes first, then the direct call for the terms.
    EXPECT_EQ(opened, (QStringList{getPrivacyPolicyUrl("fr"), getTermsOfServiceUrl("fr")}));
}

}  // namespace
