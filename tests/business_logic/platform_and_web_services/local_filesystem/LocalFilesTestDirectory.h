#pragma once

// A fixture giving each test an empty application directory: XDG_DATA_HOME
// points at a fresh temporary directory and every process-wide cache of the
// local files (directory, settings map, open log file) is forgotten before and
// after the test. After each test it checks the rights of everything the test
// run left in the directory: the directory 0700, every plain file 0600. Under
// ctest the home is kept for the walk of every home after the whole run
// (support/TestDataHome.h).

#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "support/TestDataHome.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace localfilestest {

// The rights bits of a path (links not followed), or -1 when it does not exist.
inline int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

inline void forgetLocalFilesState() {
    LocalLogger::shared().closeSinks();
    LocalLogger::shared().waitForCleanUp();
    SimpleStorage::forgetCachedMap();
    TessarynFiles::forgetApplicationDirectory();
}

class LocalFilesTestDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        m_hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_previousXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
        forgetLocalFilesState();
        m_directory = TessarynFiles::applicationDirectory();
    }

    void TearDown() override {
        forgetLocalFilesState();
        if (!m_skipRightsCheck) expectOwnerOnlyRights();
        // A test that leaves wider rights on purpose does not keep its home.
        m_home.setAutoRemove(m_skipRightsCheck || !testsupport::keepsTestDataHomes());
        if (m_hadXdg) qputenv("XDG_DATA_HOME", m_previousXdg);
        else qunsetenv("XDG_DATA_HOME");
    }

    void expectOwnerOnlyRights() const {
        EXPECT_EQ(modeOf(m_directory), 0700) << "application directory";
        for (const QString& name : TessarynFiles::plainFileNames(m_directory)) {
            EXPECT_EQ(modeOf(m_directory + u'/' + name), 0600) << name.toStdString();
        }
    }

    const QString& directory() const { return m_directory; }
    // Full path of the file "v6-" + name.
    QString pathOf(const QString& name) const { return m_directory + QStringLiteral("/v6-") + name; }

    bool exists(const QString& name) const { return QFile::exists(pathOf(name)); }

    QByteArray readBytes(const QString& name) const {
        QFile file(pathOf(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }

    // Puts a file in place as an earlier run (or another program) left it.
    void placeFile(const QString& name, const QByteArray& content, QFileDevice::Permissions rights =
                                                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner) {
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate, rights));
        ASSERT_EQ(file.write(content), content.size());
        file.close();
        ASSERT_TRUE(file.setPermissions(rights));
    }

    QStringList fileNames() const { return TessarynFiles::plainFileNames(m_directory); }

    // Everything the shared logger has written so far.
    QString logText() const {
        LocalLogger::shared().flush();
        QString text;
        for (const QString& name : fileNames()) {
            if (name.startsWith(QStringLiteral("v6-local-"))) {
                QFile file(m_directory + u'/' + name);
                if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
            }
        }
        return text;
    }

    QTemporaryDir m_home{testsupport::testDataHomeTemplate()};
    QString m_directory;
    bool m_skipRightsCheck = false;

private:
    bool m_hadXdg = false;
    QByteArray m_previousXdg;
};

}  // namespace localfilestest
