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
#include <cstring>
#include <functional>
#include <utility>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>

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
    // An open day's file: appended to through a buffer of our own, so that the
    // sink belongs to no thread and any thread may write it under the mutex.
    class LogSink {
    public:
        static constexpr qsizetype kBufferLimit = 64 * 1024;

        LogSink(const QString& path, const QDate& date) : m_fileName(QFileInfo(path).fileName()), m_date(date) {
            m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (m_fd < 0) fail(QStringLiteral("open"), errno);
        }
        LogSink(const LogSink&) = delete;
        LogSink& operator=(const LogSink&) = delete;
        ~LogSink() {
            try {
                flush();
            } catch (...) {
            }
            ::close(m_fd);
        }

        const QDate& date() const { return m_date; }

        void append(const QByteArray& line) {
            m_buffer += line;
            if (m_buffer.size() >= kBufferLimit) flush();
        }

        void flush() {
            qsizetype done = 0;
            while (done < m_buffer.size()) {
                const int injected = FileWriteFaults::injectedError(m_fileName);
                if (injected != 0) errno = injected;
                const ssize_t written = injected != 0 ? -1 : ::write(m_fd, m_buffer.constData() + done, static_cast<size_t>(m_buffer.size() - done));
                if (written < 0) {
                    if (errno == EINTR) continue;
                    const int error = errno;
                    m_buffer.remove(0, done);
                    fail(QStringLiteral("write"), error);
                }
                done += written;
            }
            m_buffer.clear();
        }

    private:
        [[noreturn]] void fail(const QString& operation, int error) const {
            throw LocalFileException(operation, m_fileName, QString::fromLocal8Bit(std::strerror(error)));
        }

        QString m_fileName;
        QDate m_date;
        int m_fd = -1;
        QByteArray m_buffer;
    };

    Clock clock;
    std::mutex mutex;
    // The open day's file; at most one is open.
    std::unique_ptr<LogSink> sink;
    bool flushScheduled = false;
    QTimer flushTimer;
    QFutureSynchronizer<void> cleanUps;

    void openSinkLocked(const QDate& date) {
        sink.reset();  // flushes and closes the previous day's file
        // A clean-up still running for the previous date would take the new
        // day's file for an old one.
        cleanUps.waitForFinished();
        sink = std::make_unique<LogSink>(TessarynFiles::getFile(fileNameForDate(date)), date);
        const QString directory = TessarynFiles::applicationDirectory();
        cleanUps.addFuture(QtConcurrent::run([directory, date] { cleanUpOldFiles(directory, date); }));
    }

    void writeLocked(const QString& text) {
        const QDateTime now = clock();
        if (!sink || sink->date() != now.date()) openSinkLocked(now.date());
        sink->append(formatLine(cachedAppVersion(), now.time(), text).toUtf8());
    }

    void scheduleFlushLocked() {
        if (flushScheduled) return;
        flushScheduled = true;
        QTimer* timer = &flushTimer;
        // Started on the timer's own thread (at once when that is this thread).
        QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::AutoConnection);
    }

    void flushLocked() {
        flushScheduled = false;
        if (sink) sink->flush();
    }

    void closeSinkLocked() {
        flushScheduled = false;
        sink.reset();
    }
};

LocalLogger::LocalLogger(Clock clock, std::chrono::milliseconds flushDelay) : d(std::make_unique<Private>()) {
    d->clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
    d->flushTimer.setSingleShot(true);
    d->flushTimer.setInterval(flushDelay);
    QObject::connect(&d->flushTimer, &QTimer::timeout, [this] {
        try {
            flush();
        } catch (...) {
            // The next write or flush meets the same failure and raises it.
        }
    });
    // The timer must run on a thread with an event loop: the application's.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
        d->flushTimer.moveToThread(app->thread());
    }
}

LocalLogger::~LocalLogger() {
    {
        std::lock_guard lock(d->mutex);
        d->closeSinkLocked();
    }
    d->cleanUps.waitForFinished();
}

LocalLogger& LocalLogger::shared() {
    static LocalLogger* const instance = [] {
        // Never destroyed (lines may be written until the very end); flushed at exit instead.
        g_shared = new LocalLogger();
        std::atexit([] {
            try {
                g_shared->flush();
            } catch (...) {
            }
        });
        return g_shared;
    }();
    return *instance;
}

void LocalLogger::write(const QString& text) {
    std::lock_guard lock(d->mutex);
    d->writeLocked(text);
    d->scheduleFlushLocked();
}

void LocalLogger::writeAndFlush(const QString& text) {
    std::lock_guard lock(d->mutex);
    d->writeLocked(text);
    d->flushLocked();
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
