#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"

#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/local_filesystem/FileWriteFaults.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFutureSynchronizer>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace {

constexpr const char* kDateFormat = "yyyy-MM-dd";

QString dateText(const QDate& date) { return date.toString(QString::fromLatin1(kDateFormat)); }

// The last `budget` bytes of bytes, starting on a UTF-8 character boundary.
QByteArray utf8Tail(const QByteArray& bytes, int64_t budget) {
    if (budget <= 0) return {};
    qsizetype start = bytes.size() > budget ? bytes.size() - static_cast<qsizetype>(budget) : 0;
    while (start < bytes.size() && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) ++start;
    return bytes.mid(start);
}

QByteArray readWhole(QFile& file) {
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw LocalFileException(QStringLiteral("read"), QFileInfo(file.fileName()).fileName(), file.errorString());
    }
    return bytes;
}

LocalLogger* g_shared = nullptr;

}  // namespace

struct LocalLogger::Private {
    // An open day's file, appended to without a buffer of its own: the lines
    // wait in `held` until they are handed to it.
    class LogSink {
    public:
        LogSink(const QString& path, const QDate& date) : m_fileName(QFileInfo(path).fileName()), m_date(date) {
            m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (m_fd < 0) {
                throw LocalFileException(QStringLiteral("open"), m_fileName, systemErrorText(errno));
            }
        }
        LogSink(const LogSink&) = delete;
        LogSink& operator=(const LogSink&) = delete;
        ~LogSink() { ::close(m_fd); }

        const QDate& date() const { return m_date; }
        const QString& fileName() const { return m_fileName; }

        // Appends bytes from `done` on, `done` growing by what the system
        // took; the error number of the failure, 0 once all is written.
        int writeFrom(const QByteArray& bytes, qsizetype& done) {
            return FileWriteFaults::writeFrom(m_fd, bytes, done, m_fileName);
        }

    private:
        QString m_fileName;
        QDate m_date;
        int m_fd = -1;
    };

    // One entry waiting for the file: its bytes, and for the line that counts
    // dropped entries, how many it counts.
    struct HeldLine {
        QByteArray bytes;
        int64_t counted = 0;
    };
    using HeldLines = std::deque<HeldLine>;

    // Lines wait until this many bytes are held, then go to the file at once.
    static constexpr qsizetype kBufferLimit = 64 * 1024;

    Clock clock;
    std::mutex mutex;
    // The open day's file; at most one is open.
    std::shared_ptr<LogSink> sink;
    // The entries not yet handed to the system, oldest first; of the first,
    // `frontWritten` bytes are in the file already.
    HeldLines held;
    qsizetype heldBytes = 0;
    qsizetype frontWritten = 0;
    // A write or an open failed: the lines wait for the retry (a worker, at
    // most once per retry delay); callers do no input or output meanwhile.
    bool failing = false;
    // Entries dropped while failing that no line in the file counts yet.
    int64_t dropped = 0;
    bool retryScheduled = false;
    bool retryRunning = false;
    // Changes when the file is closed: a retry started before gives up.
    uint64_t generation = 0;
    QFuture<void> retryRun;
    bool flushScheduled = false;
    QTimer flushTimer;
    QTimer retryTimer;
    QFutureSynchronizer<void> cleanUps;

    static QByteArray joined(const HeldLines& lines, qsizetype frontWritten) {
        QByteArray bytes;
        qsizetype size = 0;
        for (const HeldLine& line : lines) size += line.bytes.size();
        bytes.reserve(size - frontWritten);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const QByteArray& line = lines[i].bytes;
            if (i == 0) bytes.append(line.constData() + frontWritten, line.size() - frontWritten);
            else bytes.append(line);
        }
        return bytes;
    }

    // Takes `done` written bytes off the front of lines.
    static void consumeWritten(HeldLines& lines, qsizetype& frontWritten, qsizetype& bytes, qsizetype done) {
        while (done > 0 && !lines.empty()) {
            const qsizetype rest = lines.front().bytes.size() - frontWritten;
            if (done < rest) {
                frontWritten += done;
                bytes -= done;
                return;
            }
            done -= rest;
            bytes -= rest;
            frontWritten = 0;
            lines.pop_front();
        }
    }

    void appendLocked(QByteArray bytes, int64_t counted = 0) {
        heldBytes += bytes.size();
        held.push_back({std::move(bytes), counted});
        // While a retry runs its lines stay whole; it bounds them when it comes back.
        if (failing && !retryRunning) boundLocked();
    }

    // Drops the oldest entries while more than kHeldBytesLimit are held,
    // counting them; the newest stays, and so does an entry already begun in
    // the file.
    void boundLocked() {
        const std::size_t first = frontWritten > 0 ? 1 : 0;
        while (heldBytes > kHeldBytesLimit && held.size() > first + 1) {
            const auto gone = held.begin() + static_cast<std::ptrdiff_t>(first);
            heldBytes -= gone->bytes.size();
            dropped += gone->counted > 0 ? gone->counted : 1;
            held.erase(gone);
        }
    }

    void openSinkLocked(const QDate& date) {
        sink.reset();
        // A clean-up still running for the previous date would take the new
        // day's file for an old one.
        cleanUps.waitForFinished();
        sink = std::make_shared<LogSink>(TessarynFiles::getFile(fileNameForDate(date)), date);
        const QString directory = TessarynFiles::applicationDirectory();
        cleanUps.addFuture(QtConcurrent::run([directory, date] { cleanUpOldFiles(directory, date); }));
    }

    // Hands the held lines to the open file; a failure starts the failing
    // state and is raised.
    void flushLocked() {
        flushScheduled = false;
        if (failing || !sink || held.empty()) return;
        const QByteArray bytes = joined(held, frontWritten);
        qsizetype done = 0;
        const int error = sink->writeFrom(bytes, done);
        consumeWritten(held, frontWritten, heldBytes, done);
        if (error != 0) {
            enterFailingLocked();
            throw LocalFileException(QStringLiteral("write"), sink->fileName(), systemErrorText(error));
        }
    }

    void writeLocked(const QString& text, bool flushNow) {
        const QDateTime now = clock();
        std::exception_ptr failure;
        if (!failing && sink && sink->date() != now.date()) {
            // The previous day's lines end in the previous day's file.
            try {
                flushLocked();
                sink.reset();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        appendLocked(formatLine(cachedAppVersion(), now.time(), text).toUtf8());
        if (failure) std::rethrow_exception(failure);
        if (failing) return;  // the retry hands it to the file
        try {
            if (!sink) openSinkLocked(now.date());
        } catch (...) {
            enterFailingLocked();
            throw;
        }
        if (flushNow || heldBytes >= kBufferLimit) flushLocked();
    }

    void enterFailingLocked() {
        failing = true;
        boundLocked();
        scheduleRetryLocked();
    }

    void scheduleRetryLocked() {
        if (retryScheduled || retryRunning) return;
        retryScheduled = true;
        QTimer* timer = &retryTimer;
        QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::AutoConnection);
    }

    // On the timer's thread: the retry goes to a worker.
    void startRetry() {
        uint64_t run = 0;
        {
            std::lock_guard lock(mutex);
            retryScheduled = false;
            if (!failing || retryRunning) return;
            retryRunning = true;
            run = generation;
        }
        retryRun = QtConcurrent::run([this, run] { retryOnce(run); });
    }

    // In a worker: the held lines (with a line counting those dropped) to
    // today's file, outside the mutex. Meanwhile callers only add lines at
    // the end (nothing is dropped while a retry runs), so that what the
    // file took is still at the front when the worker comes back.
    void retryOnce(uint64_t run) {
        QByteArray bytes;
        std::shared_ptr<LogSink> target;
        QDate today;
        {
            std::lock_guard lock(mutex);
            if (run != generation || !failing) {
                retryRunning = false;
                return;
            }
            const QDateTime now = clock();
            today = now.date();
            if (dropped > 0) {
                const auto at = held.begin() + (frontWritten > 0 ? 1 : 0);
                HeldLine count{formatLine(cachedAppVersion(), now.time(),
                                          QStringLiteral("LocalLogger: %1 lines dropped while the log file could "
                                                         "not be written")
                                              .arg(dropped))
                                   .toUtf8(),
                               dropped};
                heldBytes += count.bytes.size();
                held.insert(at, std::move(count));
                dropped = 0;
            }
            if (sink && sink->date() == today) target = sink;
            bytes = joined(held, frontWritten);
        }

        int error = 0;
        if (!target) {
            try {
                target = std::make_shared<LogSink>(TessarynFiles::getFile(fileNameForDate(today)), today);
            } catch (...) {
                error = EIO;  // not opened: tried again later
            }
        }
        qsizetype done = 0;
        if (target) error = target->writeFrom(bytes, done);

        std::lock_guard lock(mutex);
        retryRunning = false;
        if (run != generation) return;  // closed meanwhile
        if (target) sink = target;
        consumeWritten(held, frontWritten, heldBytes, done);
        if (error != 0) {
            boundLocked();
            scheduleRetryLocked();
            return;
        }
        failing = false;
        if (!held.empty()) scheduleFlushLocked();
    }

    void scheduleFlushLocked() {
        if (flushScheduled) return;
        flushScheduled = true;
        QTimer* timer = &flushTimer;
        // Started on the timer's own thread (at once when that is this thread).
        QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::AutoConnection);
    }

    // One last hand-over of the held lines, then the file closed and what
    // could not be written let go.
    void closeSinkLocked() {
        try {
            if (sink && !held.empty()) {
                const QByteArray bytes = joined(held, frontWritten);
                qsizetype done = 0;
                (void)sink->writeFrom(bytes, done);
            }
        } catch (...) {
        }
        ++generation;
        flushScheduled = false;
        sink.reset();
        held.clear();
        heldBytes = 0;
        frontWritten = 0;
        failing = false;
        dropped = 0;
    }
};

LocalLogger::LocalLogger(Clock clock, std::chrono::milliseconds flushDelay, std::chrono::milliseconds retryDelay)
    : d(std::make_unique<Private>()) {
    d->clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
    d->flushTimer.setSingleShot(true);
    d->flushTimer.setInterval(flushDelay);
    QObject::connect(&d->flushTimer, &QTimer::timeout, [this] {
        try {
            flush();
        } catch (...) {
            // The retry takes it from here.
        }
    });
    d->retryTimer.setSingleShot(true);
    d->retryTimer.setInterval(retryDelay);
    QObject::connect(&d->retryTimer, &QTimer::timeout, [this] { d->startRetry(); });
    // The timers must run on a thread with an event loop: the application's.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
        d->flushTimer.moveToThread(app->thread());
        d->retryTimer.moveToThread(app->thread());
    }
}

LocalLogger::~LocalLogger() {
    {
        std::lock_guard lock(d->mutex);
        d->closeSinkLocked();
    }
    d->retryRun.waitForFinished();
    d->cleanUps.waitForFinished();
}

LocalLogger& LocalLogger::shared() {
    static LocalLogger* const instance = [] {
        // Never destroyed (lines may be written until the very end); its file
        // closed at exit instead, with a last try at what it holds (also while
        // a failed write has it wait for its retry).
        g_shared = new LocalLogger();
        std::atexit([] { g_shared->closeSinks(); });
        return g_shared;
    }();
    return *instance;
}

void LocalLogger::write(const QString& text) {
    std::lock_guard lock(d->mutex);
    d->writeLocked(text, false);
    if (!d->failing) d->scheduleFlushLocked();
}

void LocalLogger::writeAndFlush(const QString& text) {
    std::lock_guard lock(d->mutex);
    d->writeLocked(text, true);
}

void LocalLogger::tryWrite(const QString& text) noexcept {
    try {
        write(text);
    } catch (...) {
    }
}

void LocalLogger::flush() {
    std::lock_guard lock(d->mutex);
    d->flushLocked();
}

std::size_t LocalLogger::heldBytes() const {
    std::lock_guard lock(d->mutex);
    return static_cast<std::size_t>(d->heldBytes);
}

void LocalLogger::closeSinks() {
    std::lock_guard lock(d->mutex);
    d->closeSinkLocked();
}

void LocalLogger::waitForCleanUp() { d->cleanUps.waitForFinished(); }

QCoro::Task<std::vector<LogFileContent>> LocalLogger::getLogsLimited() {
    flush();
    const QString directory = TessarynFiles::applicationDirectory();
    struct Outcome {
        std::vector<LogFileContent> files;
        std::exception_ptr error;
    };
    auto future = QtConcurrent::run([directory] {
        Outcome outcome;
        try {
            outcome.files = collectLogsLimited(directory);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(outcome.files);
}

QString LocalLogger::fileNameForDate(const QDate& date) {
    return QStringLiteral("local-") + dateText(date) + QStringLiteral(".log");
}

QString LocalLogger::formatLine(const QString& appVersion, const QTime& time, const QString& text) {
    return appVersion + QStringLiteral(" - ") + time.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" - ") +
           text + u'\n';
}

void LocalLogger::cleanUpOldFiles(const QString& directory, const QDate& today) {
    try {
        const QString prefix = QString::fromLatin1(TessarynFiles::kFilePrefix);
        TessarynFiles::removeFile(directory + u'/' + prefix + QStringLiteral("local.log"));

        QStringList kept;
        for (int i = 0; i < kKeptDates; ++i) kept << dateText(today.addDays(-i));

        const QString logPrefix = prefix + QStringLiteral("local-");
        for (const QString& name : TessarynFiles::plainFileNames(directory)) {
            if (!name.startsWith(logPrefix)) continue;
            QString date = name;
            date.remove(logPrefix).remove(QStringLiteral(".log")).remove(QStringLiteral("android-autofill-"));
            if (kept.contains(date)) continue;
            try {
                TessarynFiles::removeFile(directory + u'/' + name);
            } catch (...) {
                // A file that cannot be deleted stays; the others are still cleaned.
            }
        }
    } catch (...) {
        // The clean-up never fails anything.
    }
}

std::vector<LogFileContent> LocalLogger::collectLogsLimited(const QString& directory, int64_t limitBytes) {
    QStringList names;
    for (const QString& name : TessarynFiles::plainFileNames(directory)) {
        if (name.endsWith(QStringLiteral(".log"))) names << name;
    }
    std::sort(names.begin(), names.end(), std::greater<>());

    std::vector<LogFileContent> files;
    int64_t total = 0;
    for (const QString& name : std::as_const(names)) {
        QFile file(directory + u'/' + name);
        if (!file.open(QIODevice::ReadOnly)) {
            throw LocalFileException(QStringLiteral("read"), name, file.errorString());
        }
        const int64_t size = file.size();
        const int64_t remaining = limitBytes - total;
        if (size <= remaining) {
            const QByteArray bytes = readWhole(file);
            // A file that grew since its size was read is cut like the next one.
            if (static_cast<int64_t>(bytes.size()) <= remaining) {
                files.push_back({name, QString::fromUtf8(bytes)});
                total += bytes.size();
                continue;
            }
            files.push_back({name, QString::fromUtf8(utf8Tail(bytes, remaining))});
            break;
        }
        // The walk stops on this file; its end fills what is left of the budget.
        if (remaining > 0) {
            file.seek(size - remaining);
            const QByteArray bytes = readWhole(file);
            files.push_back({name, QString::fromUtf8(utf8Tail(bytes, remaining))});
        }
        break;
    }
    return files;
}
