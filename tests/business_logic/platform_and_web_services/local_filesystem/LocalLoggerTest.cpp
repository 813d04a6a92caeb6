/*
 * Runs LocalLogger on real files in the fixture's directory and compares the bytes it leaves there
 * with the expected text. In the tests that write lines, a hand-moved clock is handed to a new
 * logger, so the day in the file name and the time in each line are known beforehand; the lines
 * are then flushed and read back. The clean-up test first places files of other dates, and the two
 * collection tests place ready-made logs and write no line. Failures come from a directory
 * standing in the log's place or from FailingWrites, which makes a named file refuse writes. The
 * fixture's helpers take names without the "v6-" prefix that the files have on disk, so code that
 * goes around them spells it out.
 */
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"

#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"

#include "support/AsyncTestSupport.h"
#include "support/FailingWrites.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// A clock the test moves by hand.
struct LoggerTestClock {
    QDateTime now;
    // The returned function keeps a pointer to this object, not a copy of the time: setting now
    // changes what a running logger reads. The clock therefore has to outlive the logger, which is
    // why the tests declare it first.
    LocalLogger::Clock function() {
        return [this] { return now; };
    }
};

QDateTime loggerTestLocal(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

// Longer than a test runs, so lines reach the file through an explicit flush, a day change or the
// destructor, and not through the timer.
constexpr std::chrono::hours kNoTimerFlush{1};

class LocalLoggerTest : public localfilestest::LocalFilesTestDirectory {
protected:
    // Gives the name without "v6-", as readBytes and placeFile expect it.
    static QString logName(const QDate& date) {
        return QStringLiteral("local-") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    }
    // These names come from the directory listing and already start with "v6-": join them to
    // directory() and don't pass them to pathOf, which would add the prefix a second time.
    QStringList logFileNames() const { return fileNames().filter(QRegularExpression(QStringLiteral("\\.log$"))); }
};

}  // namespace

TEST_F(LocalLoggerTest, EachLineCarriesVersionAndLocalTime) {
    LoggerTestClock clock{loggerTestLocal(2024, 5, 6, 9, 5, 3, 7)};
    LocalLogger logger(clock.function(), kNoTimerFlush);
    logger.write(QStringLiteral("Log: started"));
    // A text of several lines gets one prefix: "#0 frame" follows without version or time.
    logger.write(QStringLiteral("❌ PROGRAMMING ERROR: boom\n#0 frame"));
    logger.flush();

    const QString version = cachedAppVersion();
    EXPECT_EQ(QString::fromUtf8(readBytes(logName(QDate(2024, 5, 6)))),
              version + QStringLiteral(" - 09:05:03.007 - Log: started\n") + version +
                  QStringLiteral(" - 09:05:03.007 - ❌ PROGRAMMING ERROR: boom\n#0 frame\n"));
    // Milliseconds are padded to three digits, so 7 gives ".007" above and 120 gives ".120" here.
    EXPECT_EQ(LocalLogger::formatLine(QStringLiteral("2.3.1"), QTime(23, 0, 0, 120), QStringLiteral("x")),
              QStringLiteral("2.3.1 - 23:00:00.120 - x\n"));
}

TEST_F(LocalLoggerTest, LinesAreBufferedUntilTheTimerOrAnExplicitFlush) {
    LoggerTestClock clock{loggerTestLocal(2024, 5, 6, 10, 0)};
    const QString file = logName(QDate(2024, 5, 6));
    {
        LocalLogger logger(clock.function(), kNoTimerFlush);
        logger.write(QStringLiteral("buffered"));
        // The line is still held in memory, so nothing can be read from the file yet.
        EXPECT_EQ(readBytes(file), QByteArray());
        logger.writeAndFlush(QStringLiteral("exception line"));
        EXPECT_TRUE(readBytes(file).endsWith(" - exception line\n"));
        logger.write(QStringLiteral("last"));
    }  // the destructor flushes
    EXPECT_TRUE(readBytes(file).endsWith(" - last\n"));

    // The flush timer (here without delay) runs on the event loop.
    LocalLogger timed(clock.function(), std::chrono::milliseconds(0));
    // No flush follows, so only the timer can bring this line to the file. Even with no delay it
    // needs a turn of the event loop, which spinUntil gives it.
    timed.write(QStringLiteral("timed"));
    spinUntil([&] { return readBytes(file).endsWith(" - timed\n"); });
}

TEST_F(LocalLoggerTest, TheFirstLineAfterMidnightGoesToTheNewDaysFile) {
    LoggerTestClock clock{loggerTestLocal(2024, 5, 6, 23, 59, 59, 999)};
    LocalLogger logger(clock.function(), kNoTimerFlush);
    logger.write(QStringLiteral("before midnight"));
    // One millisecond later by the clock, but another calendar date, and the date is what chooses
    // the file.
    clock.now = loggerTestLocal(2024, 5, 7, 0, 0, 0, 0);
    logger.write(QStringLiteral("after midnight"));

    // The old day's file was closed (so flushed) when the new one opened.
    EXPECT_EQ(QString::fromUtf8(readBytes(logName(QDate(2024, 5, 6)))),
              cachedAppVersion() + QStringLiteral(" - 23:59:59.999 - before midnight\n"));
    // The new day's line is still buffered; only the old file was written out by the change of
    // day.
    logger.flush();
    EXPECT_EQ(QString::fromUtf8(readBytes(logName(QDate(2024, 5, 7)))),
              cachedAppVersion() + QStringLiteral(" - 00:00:00.000 - after midnight\n"));
}

TEST_F(LocalLoggerTest, CleanUpKeepsSevenCalendarDatesAcrossTheSpringClockChange) {
    // Europe/Paris moved to summer time on 31 March 2024: that day had 23 hours.
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Paris"));
    // In Paris 00:30 on 1 April is 22:30 UTC on 31 March. Going back 24 hours gives 22:30 UTC on
    // 30 March, which is 23:30 local time there, as the clocks had not yet moved: 31 March is
    // jumped over.
    const QDateTime justAfterMidnight = loggerTestLocal(2024, 4, 1, 0, 30);
    // Stepping back by 24-hour periods would skip 31 March and delete yesterday's log.
    ASSERT_EQ(justAfterMidnight.addSecs(-86400).date(), QDate(2024, 3, 30));

    QStringList kept;
    // 26 to 31 March are six dates, and 1 April, added below, makes the seventh.
    for (int day = 26; day <= 31; ++day) kept << QStringLiteral("local-2024-03-%1.log").arg(day);
    kept << QStringLiteral("local-android-autofill-2024-03-31.log") << QStringLiteral("vaults.json")
         << QStringLiteral("local-2024-04-01.log");
    // 25 March is the first date outside the seven. Names that start like a log but hold no date
    // are removed as well, while vaults.json above is no log and stays.
    const QStringList removed = {QStringLiteral("local-2024-03-25.log"), QStringLiteral("local-2024-03-19.log"),
                                 QStringLiteral("local-android-autofill-2024-03-20.log"),
                                 QStringLiteral("local-garbage.log"), QStringLiteral("local.log")};
    for (const QString& name : kept + removed) placeFile(name, "old line\n");
    // A directory with an outdated log name: the clean-up deletes files only, so it must still be
    // there at the end.
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("v6-local-2020-01-01.log")));

    // Started by the first line of the day, without waiting for it.
    LoggerTestClock clock{justAfterMidnight};
    LocalLogger logger(clock.function(), kNoTimerFlush);
    logger.write(QStringLiteral("first line of the day"));
    // The clean-up runs beside the write, so without this wait the checks below would race with
    // the deletions.
    logger.waitForCleanUp();

    for (const QString& name : kept) EXPECT_TRUE(exists(name)) << name.toStdString();
    for (const QString& name : removed) EXPECT_FALSE(exists(name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("local-2020-01-01.log"))).isDir());
    QDir(directory()).rmdir(QStringLiteral("v6-local-2020-01-01.log"));
}

TEST_F(LocalLoggerTest, CollectionTakesWholeNewestFilesThenTheEndOfTheNext) {
    // Exactly 4 MiB, counting the line feed.
    const QByteArray today = QByteArray(4 * 1024 * 1024 - 1, 'a') + '\n';
    QByteArray yesterday;
    // Each line is 15 digits and a line feed, 16 bytes, and no two are alike, so a tail cut at the
    // wrong place would not compare equal. 3 MiB is 196608 such lines.
    for (int i = 0; yesterday.size() < 3 * 1024 * 1024; ++i) yesterday += QByteArray::number(i).rightJustified(15, '0') + '\n';
    yesterday.truncate(3 * 1024 * 1024);
    placeFile(QStringLiteral("local-2024-04-01.log"), today);
    placeFile(QStringLiteral("local-2024-03-31.log"), yesterday);
    placeFile(QStringLiteral("local-2024-03-30.log"), "older");
    placeFile(QStringLiteral("settings.json"), "{}");

    // The expected sizes add up to 6 MiB: today's 4 MiB whole, then the last 2 MiB (2097152 bytes)
    // of yesterday's 3 MiB. Nothing is left for the 30 March file, and settings.json is not a log.
    const std::vector<LogFileContent> logs = runTask(LocalLogger::shared().getLogsLimited());
    ASSERT_EQ(logs.size(), 2U);
    EXPECT_EQ(logs[0].name, QStringLiteral("v6-local-2024-04-01.log"));
    EXPECT_EQ(logs[0].content.toUtf8(), today);
    EXPECT_EQ(logs[1].name, QStringLiteral("v6-local-2024-03-31.log"));
    // size() counts UTF-16 units, which equals the number of bytes here because the text is ASCII.
    EXPECT_EQ(logs[1].content.size(), 2097152);
    EXPECT_EQ(logs[1].content.toUtf8(), yesterday.right(2097152));
}

TEST_F(LocalLoggerTest, CollectionCountsBytesAndCutsOnCharacterBoundaries) {
    struct Case {
        const char* name;
        QList<QPair<QString, QByteArray>> files;  // newest last in name order
        int64_t limit;
        QList<QPair<QString, QByteArray>> expected;
    };
    const QByteArray accents = QStringLiteral("éàü").repeated(4).toUtf8();  // 24 bytes, 2 per character
    // The limit is in bytes, and results come newest first. In the third case the newer file takes
    // 10 of 15 bytes; the 5 left would begin in the middle of a two-byte character, so only the
    // last 4 bytes, two characters, are taken. In the last case the budget is used up, and the
    // older file gets no entry at all, not an empty one.
    const Case cases[] = {
        {"empty directory", {}, 100, {}},
        {"a file filling the budget exactly is taken whole",
         {{QStringLiteral("local-2024-01-01.log"), "12345"}, {QStringLiteral("local-2024-01-02.log"), "1234567890"}},
         15,
         {{QStringLiteral("v6-local-2024-01-02.log"), "1234567890"},
          {QStringLiteral("v6-local-2024-01-01.log"), "12345"}}},
        {"the cut never splits a character",
         {{QStringLiteral("local-2024-01-01.log"), accents}, {QStringLiteral("local-2024-01-02.log"), "0123456789"}},
         15,
         {{QStringLiteral("v6-local-2024-01-02.log"), "0123456789"},
          {QStringLiteral("v6-local-2024-01-01.log"), accents.right(4)}}},
        {"nothing of the next file when the budget is spent",
         {{QStringLiteral("local-2024-01-01.log"), "abc"}, {QStringLiteral("local-2024-01-02.log"), "0123456789"}},
         10,
         {{QStringLiteral("v6-local-2024-01-02.log"), "0123456789"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the logs of the case before, which would otherwise be collected too.
        for (const QString& name : logFileNames()) QFile::remove(directory() + u'/' + name);
        for (const auto& [name, content] : c.files) placeFile(name, content);
        const std::vector<LogFileContent> logs = LocalLogger::collectLogsLimited(directory(), c.limit);
        ASSERT_EQ(logs.size(), static_cast<std::size_t>(c.expected.size()));
        for (std::size_t i = 0; i < logs.size(); ++i) {
            EXPECT_EQ(logs[i].name, c.expected[static_cast<qsizetype>(i)].first);
            EXPECT_EQ(logs[i].content.toUtf8(), c.expected[static_cast<qsizetype>(i)].second);
            // Decoding half a character would put U+FFFD in the text.
            EXPECT_FALSE(logs[i].content.contains(QChar::ReplacementCharacter));
        }
    }
}

TEST_F(LocalLoggerTest, LinesFromManyThreadsNeverMix) {
    LoggerTestClock clock{loggerTestLocal(2024, 5, 6, 12, 0)};
    LocalLogger logger(clock.function(), kNoTimerFlush);
    constexpr int kThreads = 4;
    constexpr int kLines = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The logger can be captured
        // by reference since the threads are joined before it is destroyed.
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kLines; ++i) {
                // The long run of x makes a line into which another thread's text would visibly
                // break; the pattern below asks for exactly 200 of them.
                logger.write(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(200, u'x'));
            }
        });
    }
    // Joining comes before the flush, as a line written after it would stay in the buffer and be
    // missing from the count.
    for (std::thread& thread : threads) thread.join();
    logger.flush();

    const QStringList lines = QString::fromUtf8(readBytes(logName(QDate(2024, 5, 6)))).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kThreads * kLines);
    const QRegularExpression whole(QStringLiteral("^\\S+ - 12:00:00\\.000 - thread \\d line \\d+ x{200}$"));
    for (const QString& line : lines) EXPECT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
}

TEST_F(LocalLoggerTest, AFailingWriteReachesTheCaller) {
    // A directory where today's file should be.
    LoggerTestClock clock{loggerTestLocal(2024, 5, 6, 12, 0)};
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("v6-local-2024-05-06.log")));
    LocalLogger logger(clock.function(), kNoTimerFlush);
    // The failure shows in write itself, with no flush needed, because the day's file can't be
    // opened.
    EXPECT_ANY_THROW(logger.write(QStringLiteral("line")));
    EXPECT_NO_THROW(logger.tryWrite(QStringLiteral("line")));
    QDir(directory()).rmdir(QStringLiteral("v6-local-2024-05-06.log"));
}

// A full disk (or a read-only file system) under the daily log: the caller
// that meets the failure hears of it; after that no caller tries the file
// again (lines are only kept, at most kHeldBytesLimit of them, the oldest
// dropped), a worker retries on its own timer, and once the file takes
// writes again it holds a line counting the dropped lines, then the newest
// lines in order.
TEST_F(LocalLoggerTest, WhileTheFileFailsLinesAreKeptWithinABoundAndWrittenByARetryOffTheCallersThread) {
    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        // Each error gets a day, and so a file, of its own; the second pass would otherwise find
        // the lines of the first.
        const QDate day(2024, 5, error == ENOSPC ? 6 : 7);
        LoggerTestClock clock{loggerTestLocal(day.year(), day.month(), day.day(), 12, 0)};
        const QString file = QStringLiteral("v6-") + logName(day);
        testsupport::FailingWrites disk;
        // The third argument is the delay between the worker's retries: zero keeps the test short.
        // The logger is declared after disk, so it is destroyed while disk still exists.
        LocalLogger logger(clock.function(), kNoTimerFlush, std::chrono::milliseconds(0));
        logger.write(QStringLiteral("before"));
        // Puts this line in the file before the failure begins, so that it comes first when the
        // file is read at the end.
        logger.flush();
        disk.fail(file, error);
        // The caller gets the exception, yet the line is held like those that follow and enters
        // the count further down.
        EXPECT_THROW(logger.writeAndFlush(QStringLiteral("exception line")), LocalFileException);

        const std::thread::id caller = std::this_thread::get_id();
        // The caller's attempts so far: this number must not grow while the 3000 lines are
        // written.
        const int askedByCaller = disk.askedFrom(file, caller);
        constexpr int kLines = 3000;
        // With this padding the lines come to over 1.2 million characters, meant to exceed the
        // bound so that some have to be dropped.
        const QString padding(400, u'x');
        for (int i = 0; i < kLines; ++i) {
            const QString text = QStringLiteral("line %1 ").arg(i) + padding;
            // Every hundredth line asks for a flush, which must neither throw nor touch the file
            // while it is failing.
            if (i % 100 == 0) EXPECT_NO_THROW(logger.writeAndFlush(text));
            else EXPECT_NO_THROW(logger.write(text));
        }
        EXPECT_NO_THROW(logger.flush());
        EXPECT_EQ(disk.askedFrom(file, caller), askedByCaller) << "a caller tried the failing file again";
        EXPECT_LE(logger.heldBytes(), static_cast<std::size_t>(2 * LocalLogger::kHeldBytesLimit));
        // asked counts the attempts of all threads. The caller's share is fixed at askedByCaller,
        // so a total above askedByCaller + 1 means at least two attempts from elsewhere.
        spinUntil([&] { return disk.asked(file) > askedByCaller + 1; });  // the worker retried meanwhile

        disk.clear();
        // Lines are written in order, so once the last one is there the kept lines before it are
        // too. No flush is called: the retry alone has to do this.
        spinUntil([&] { return readBytes(logName(day)).endsWith(QStringLiteral("line %1 ").arg(kLines - 1).toUtf8() + padding.toUtf8() + "\n"); });
        const QStringList lines = QString::fromUtf8(readBytes(logName(day))).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - before")));
        static const QRegularExpression count(QStringLiteral(" - LocalLogger: (\\d+) lines dropped while the log file could not be written$"));
        const QRegularExpressionMatch counted = count.match(lines[1]);
        ASSERT_TRUE(counted.hasMatch()) << lines[1].left(200).toStdString();
        // The dropped lines, then every line after them in order: none lost unsaid.
        const int dropped = counted.captured(1).toInt();
        EXPECT_GT(dropped, 0);
        // The exception line and the 3000 numbered ones make 3001, each either dropped or written.
        // If 1000 were dropped, 2001 would follow the first two lines.
        EXPECT_EQ(lines.size() - 2, kLines + 1 - dropped);
        for (int i = 2; i < lines.size(); ++i) {
            // Counted from the end: the last line has i = size - 1 and gives 2999. The exception
            // line is the oldest one held, so it is the first to be dropped and needs no number.
            const int number = kLines - (static_cast<int>(lines.size()) - i);
            EXPECT_TRUE(lines[i].contains(QStringLiteral(" - line %1 x").arg(number))) << lines[i].left(60).toStdString();
        }
        EXPECT_EQ(logger.heldBytes(), 0u);
    }
}
