#pragma once

// The daily log: plain UTF-8 text in the application directory, one file per
// local calendar day ("v6-local-yyyy-MM-dd.log"), kept for seven days. Each
// entry is one line:
//
//     <app version> - HH:mm:ss.zzz - <text>\n
//
// (the text may itself hold line feeds, as stack traces do).
//
// The logger may be called from any thread: a whole line is written under one
// mutex, so lines never mix, and they land in the order in which callers got
// the mutex. The open file is buffered: it is flushed one second after the
// first unflushed line (a timer on the thread that created the logger),
// at once by writeAndFlush (exception lines), by flush(), and at exit for the
// shared logger. The first line of a new local date closes the previous day's
// file, opens the new one and starts, in the background, the clean-up of the
// files of dates older than the seven kept ones.
//
// When the file cannot be opened or written (a full disk, a read-only file
// system), the failure reaches the caller that met it, and from then on the
// callers only keep their lines: no caller tries the file again, so none
// waits on a failing disk. A worker tries again at most once per retry
// delay (a few seconds) and, once the file takes them, writes what was kept
// and the logger goes back to its usual way. At most kHeldBytesLimit bytes
// are kept meanwhile: the oldest lines go first, and a line in the file
// ("LocalLogger: <n> lines dropped while the log file could not be written")
// counts them where they were.
//
// The rest of the system logs through addLog (the error reporter), which
// writes here; a few readers of local files write here directly.

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One collected log file: its name in the application directory and its text.
struct LogFileContent {
    QString name;
    QString content;

    bool operator==(const LogFileContent&) const = default;
};

class LocalLogger {
public:
    // Gives the local date and time of now; injected by tests.
    using Clock = std::function<QDateTime()>;

    // The most a support request carries: 6 MiB of log text.
    static constexpr int64_t kLogsLimitBytes = 6291456;
    // Dates whose file is kept: today and the six days before.
    static constexpr int kKeptDates = 7;
    // The most kept in memory while the file cannot be written: 1 MiB of lines.
    static constexpr int64_t kHeldBytesLimit = 1024 * 1024;

    // clock defaults to the system's local time. retryDelay: the least time
    // between two tries of a file that could not be written.
    explicit LocalLogger(Clock clock = {}, std::chrono::milliseconds flushDelay = std::chrono::seconds(1),
                         std::chrono::milliseconds retryDelay = std::chrono::seconds(5));
    // Flushes and closes the open file and waits for a running clean-up.
    ~LocalLogger();
    LocalLogger(const LocalLogger&) = delete;
    LocalLogger& operator=(const LocalLogger&) = delete;

    // The logger of the whole run (system clock), flushed at exit.
    static LocalLogger& shared();

    // Appends one line for text to today's file. A failure to open or write
    // the file (no application directory, disk full) is raised to the caller
    // that meets it as ReadFilesDirectoryException / LocalFileException; the
    // line is kept for the retry, and so are the lines of the callers after
    // it, without a failure.
    void write(const QString& text);
    // write, then flushes the file at once: for exception lines, which must
    // reach the disk even if the process ends right after.
    void writeAndFlush(const QString& text);
    // write for callers whose own work must not fail because the log cannot be
    // written (readers of damaged files): a failure is dropped.
    void tryWrite(const QString& text) noexcept;

    // Hands every buffered line to the system (nothing while the file fails:
    // the retry does it).
    void flush();
    // Bytes of the lines not yet handed to the system.
    std::size_t heldBytes() const;
    // Flushes and closes the open file (one last try while it fails; what it
    // does not take is let go); the next line opens it again.
    void closeSinks();
    // Waits for the clean-up of old files started by the last date change.
    void waitForCleanUp();

    // The latest log files within kLogsLimitBytes, newest first: whole files
    // while they fit, then the end of the next file cut to the remaining bytes
    // (on a UTF-8 character boundary). Read in a worker thread; listing and
    // reading failures reach the caller.
    QCoro::Task<std::vector<LogFileContent>> getLogsLimited();

    // ---- the rules, as plain functions ----

    // "local-yyyy-MM-dd.log": the name given to TessarynFiles::getFile.
    static QString fileNameForDate(const QDate& date);
    // The line written for text (line feed included).
    static QString formatLine(const QString& appVersion, const QTime& time, const QString& text);
    // Deletes the legacy "v6-local.log" and every "v6-local-…" file whose date
    // (the name without "v6-local-", ".log" and "android-autofill-") is not one
    // of the kept calendar dates ending with today. Failures are ignored.
    static void cleanUpOldFiles(const QString& directory, const QDate& today);
    // The collection of getLogsLimited over a directory, synchronously.
    static std::vector<LogFileContent> collectLogsLimited(const QString& directory,
                                                          int64_t limitBytes = kLogsLimitBytes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
