// Entry point of every test program: a QCoreApplication for event loops and
// libsodium started once.
#include <QCoreApplication>

#include <gtest/gtest.h>
#include <sodium.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
