// The program itself: a first start runs, a second start with a link hands it
// over and ends at once, and the first logs the link without its query. Each
// start gets this test's own runtime, data, configuration and cache
// directories, so that nothing of the user's session is touched.

#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using testsupport::spinUntil;

namespace {

class SingleInstanceProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* name : {"run", "data", "config", "cache"}) ASSERT_TRUE(QDir(m_root.path()).mkdir(name));
        ASSERT_TRUE(QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void TearDown() override {
        for (QProcess* process : {&m_first, &m_second}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(30000)) {
                process->kill();
                process->waitForFinished(30000);
            }
        }
    }

    QString path(const char* name) const { return QDir(m_root.path()).filePath(QString::fromLatin1(name)); }

    void start(QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TESSARYN_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted(60000));
    }

    // Today's daily log of the first start (its only one).
    QString dailyLog() const {
        const QDir directory(path("data") + QStringLiteral("/Tessaryn/Tessaryn"));
        QString text;
        for (const QString& name : directory.entryList({QStringLiteral("v6-local-*.log")}, QDir::Files)) {
            QFile file(directory.filePath(name));
            if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    QProcess m_first;
    QProcess m_second;

private:
    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
};

TEST_F(SingleInstanceProgramTest, ASecondStartHandsItsLinkToTheFirstAndEnds) {
    start(m_first, {});
    const QString socket = path("run") + QStringLiteral("/tessaryn.socket");
    spinUntil([&] { return QFile::exists(socket) || m_first.state() == QProcess::NotRunning; });
    ASSERT_EQ(m_first.state(), QProcess::Running);

    // Only that it ends: under the sanitizers on a loaded machine a start
    // takes seconds.
    start(m_second, {QStringLiteral("tessaryn://openidconnect/?code=x&state=y")});
    ASSERT_TRUE(m_second.waitForFinished(60000));
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);

    const QString line = QStringLiteral("AppLink = tessaryn://openidconnect//");
    spinUntil([&] { return dailyLog().contains(line) || m_first.state() == QProcess::NotRunning; });
    const QString log = dailyLog();
    EXPECT_TRUE(log.contains(line));
    EXPECT_FALSE(log.contains(QStringLiteral("code=x")));
    EXPECT_FALSE(log.contains(QStringLiteral("state=y")));
    EXPECT_EQ(m_first.state(), QProcess::Running);
}

}  // namespace
