// Entry point of the program's own tests: the program's application object
// (it catches what escapes event handlers) and libsodium started once.
#include "app/TessarynApplication.h"

#include <gtest/gtest.h>
#include <sodium.h>

int main(int argc, char** argv) {
    // No display is needed, also when the tests are only listed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TessarynApplication app(argc, argv);
    if (sodium_init() < 0) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
