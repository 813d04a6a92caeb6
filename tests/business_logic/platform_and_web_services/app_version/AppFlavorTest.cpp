#include "business_logic/platform_and_web_services/app_version/AppFlavor.h"

#include "business_logic/services/foundation/LateInitializationError.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string appFlavorFailureText(void (*action)()) {
    try {
        action();
    } catch (const LateInitializationError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(AppFlavorTest, IsSetOnceToProduction) {
    forgetAppFlavor();
    EXPECT_EQ(appFlavorFailureText([] { appFlavor(); }),
              "LateInitializationError: Field 'appFlavor' has not been initialized.");

    initAppFlavor();
    EXPECT_EQ(appFlavor(), AppFlavor::prod);
    EXPECT_EQ(toString(appFlavor()), "AppFlavor.prod");
    EXPECT_EQ(toString(AppFlavor::dev), "AppFlavor.dev");

    EXPECT_EQ(appFlavorFailureText(&initAppFlavor),
              "LateInitializationError: Field 'appFlavor' has already been initialized.");
    EXPECT_EQ(appFlavor(), AppFlavor::prod);
    forgetAppFlavor();
}
