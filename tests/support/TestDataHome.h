#pragma once

// Where a test makes its data home (the XDG_DATA_HOME of its application
// directory, see LocalFilesTestDirectory.h).
//
// Under ctest, TESSARYN_TEST_DATA_ROOT names a directory of the build: each
// test's home is made there, named after the program and the test, and kept
// after the test, so that the step run after every other
// (tests/check_data_modes.sh) walks all that the tests, and the programs they
// started, left there: every file 0600, every directory 0700. Run by hand,
// without the variable, a home is an ordinary temporary directory, removed
// after its test.

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

inline constexpr const char* kTestDataRootVariable = "TESSARYN_TEST_DATA_ROOT";

// True when homes are kept for the walk after the run.
inline bool keepsTestDataHomes() { return !qEnvironmentVariableIsEmpty(kTestDataRootVariable); }

// The template of a new home's QTemporaryDir.
inline QString testDataHomeTemplate() {
    QString name = QCoreApplication::applicationName();
    if (!keepsTestDataHomes()) return QDir::tempPath() + u'/' + name + QStringLiteral("-XXXXXX");
    const QString root = qEnvironmentVariable(kTestDataRootVariable);
    QDir().mkpath(root);
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        name += u'.' + QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
    }
    // Parameterised names hold slashes; a file name is at most 255 bytes.
    for (QChar& c : name) {
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'_') || c.unicode() > 0x7F) c = u'_';
    }
    return root + u'/' + name.left(200) + QStringLiteral("-XXXXXX");
}

}  // namespace testsupport
