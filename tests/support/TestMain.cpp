// Entry point of every test program: an application object for event loops and
// libsodium started once (and, in the programs of the layers that use GMP, its
// memory wiping installed). Programs whose layer uses the clipboard or windows
// (TESSARYN_TEST_GUI_APPLICATION) get a QApplication; the others a
// QCoreApplication. The programs of the vault engines and the stories
// (TESSARYN_TEST_LOWEST_ARGON2_COSTS) write their password texts at the lowest
// Argon2 costs unless the run asks for the production ones
// (support/TestArgon2Costs.h).
#ifdef TESSARYN_TEST_GUI_APPLICATION
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#ifdef TESSARYN_TEST_GMP_MEMORY_WIPING
#include "business_logic/stories/pro_vault/shamir/GmpMemoryWiping.h"
#endif

#ifdef TESSARYN_TEST_LOWEST_ARGON2_COSTS
#include "support/TestArgon2Costs.h"
#endif

#include <gtest/gtest.h>
#include <sodium.h>

int main(int argc, char** argv) {
#ifdef TESSARYN_TEST_GMP_MEMORY_WIPING
    // As the program does: before any GMP number exists.
    installGmpMemoryWiping();
#endif
    TestApplication app(argc, argv);
    if (sodium_init() < 0) return 2;
#ifdef TESSARYN_TEST_LOWEST_ARGON2_COSTS
    testsupport::useTestProgramArgon2Costs();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
