#include "business_logic/platform_and_web_services/app_version/AppVersion.h"

#include "support/QtPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(AppVersionTest, VersionAndBuildNumberAreTheCompiledOnes) {
    initAppVersionCache();
    initAppVersionCache();  // a second call changes nothing
    EXPECT_EQ(cachedAppVersion(), QStringLiteral(TESSARYN_VERSION));
    const QString full = getAppVersionWithBuildNumber();
    EXPECT_TRUE(full.startsWith(cachedAppVersion() + u'+')) << full.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\+\\S+$")).match(full).hasMatch())
        << full.toStdString();
}
