// Entry point of every test program: a QCoreApplication for event loops (a
// QApplication for the programs that test widgets) and libsodium started once.
#ifdef TESSARYN_TESTS_WITH_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>
#include <sodium.h>

int main(int argc, char** argv) {
    TestApplication app(argc, argv);
    if (sodium_init() < 0) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
