/*
 * Finds installed browsers by looking their commands up on PATH, and opens a link by starting one
 * of them. desktopOpenOrThrow() tries the commands in order through runProgram(), which spawns the
 * program and hands its pipe and pidfd to a ProgramWatch. The event loop then wakes the watch,
 * which gathers the error output, reaps the process, fulfils the promise the coroutine waits on
 * and deletes itself. Because of these notifiers, runProgram() needs a thread with a running event
 * loop.
 */
#include "business_logic/platform_and_web_services/browsers/BrowserDetector.h"

#include "business_logic/business_state/exceptions/PlatformExceptions.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <QFuture>
#include <QPromise>
#include <QSocketNotifier>
#include <QUrl>
#include <QStandardPaths>
#include <QStringList>
#include <QCoroFuture>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool isOnPath(const std::optional<QString>& command) {
    return command && !QStandardPaths::findExecutable(*command).isEmpty();
}

// One started program: its end seen through a pidfd, its standard error read
// through a pipe. Deletes itself once the end is delivered.
struct ProgramWatch {
    pid_t pid = -1;
    int pidFd = -1;
    int errFd = -1;
    QByteArray standardError;
    std::unique_ptr<QSocketNotifier> endNotifier;
    std::unique_ptr<QSocketNotifier> errNotifier;
    QPromise<BrowserDetector::ProgramEnd> promise;

    ~ProgramWatch() {
        // The notifiers go before the descriptors they watch; closed first, a descriptor's number
        // could be reused while a notifier still listened on it.
        endNotifier.reset();
        errNotifier.reset();
        if (pidFd >= 0) ::close(pidFd);
        if (errFd >= 0) ::close(errFd);
    }

    // Reads what the pipe holds now; true at its end.
    bool drain() {
        char buffer[4096];
        while (true) {
            const ssize_t n = ::read(errFd, buffer, sizeof buffer);
            if (n > 0) {
                // Past the limit, output is still read but dropped, so that a talkative browser
                // never blocks on a full pipe. With 65000 bytes kept of 65536, a read of 4096 adds
                // only 536.
                const qsizetype room = BrowserDetector::kKeptStandardErrorBytes - standardError.size();
                if (room > 0) standardError.append(buffer, std::min<qsizetype>(room, n));
                continue;
            }
            if (n == 0) return true;
            if (errno == EINTR) continue;
            return false;  // EAGAIN: nothing more for now
        }
    }

    void ended() {
        int status = 0;
        pid_t waited;
        do {
            // Called once the pidfd has become readable, which means the process has ended, so
            // this collects its status without a real wait.
            waited = ::waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        // Picks up what was written just before the end, which the pipe's own notifier may not
        // have delivered yet.
        drain();
        BrowserDetector::ProgramEnd end;
        end.started = true;
        // A normal exit gives its own code; death by a signal gives 128 plus the signal's number,
        // so signal 9 becomes 137. If waitpid fails, status is still 0 and the result is 128.
        end.exitCode = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        end.standardError = QString::fromLocal8Bit(standardError);
        promise.addResult(std::move(end));
        promise.finish();
        delete this;
    }
};

}  // namespace

QCoro::Task<std::vector<BrowserApp>> BrowserDetector::getInstalledBrowsers() {
    std::vector<BrowserApp> found;
    QStringList names;
    for (const BrowserApp browser : BrowserApp::values()) {
        if (!browser.linuxCommand()) continue;
        if (isOnPath(browser.linuxCommand()) || isOnPath(browser.secondLinuxCommand())) {
            found.push_back(browser);
            names.append(browser.toString());
        }
    }
    addLog(QStringLiteral("- getInstalledBrowsers [") + names.join(QStringLiteral(", ")) + QStringLiteral("]"));
    co_return found;
}

QCoro::Task<BrowserDetector::ProgramEnd> BrowserDetector::runProgram(QString program, QString argument) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the browser; the copy made by adddup2 lacks that
    // flag and stays open as its standard error. The parent closes its write end after the spawn,
    // or the pipe would never report its end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ProgramEnd failed;
        failed.startError = QString::fromLocal8Bit(std::strerror(errno));
        co_return failed;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the browser outlives this application.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const QByteArray programBytes = program.toLocal8Bit();
    const QByteArray argumentBytes = argument.toUtf8();
    char* argv[] = {const_cast<char*>(programBytes.constData()), const_cast<char*>(argumentBytes.constData()), nullptr};
    pid_t pid = -1;
    // Returns the error number instead of setting errno, hence strerror(spawnError) below.
    const int spawnError = ::posix_spawnp(&pid, programBytes.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        ProgramEnd failed;
        failed.startError = program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(spawnError));
        co_return failed;
    }
    auto* watch = new ProgramWatch;
    watch->pid = pid;
    watch->errFd = pipeFds[0];
    ::fcntl(watch->errFd, F_SETFL, ::fcntl(watch->errFd, F_GETFL) | O_NONBLOCK);
    watch->pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Taken while the watch is sure to exist: it deletes itself on delivery, so the wait at the
    // end uses only this future.
    QFuture<ProgramEnd> future = watch->promise.future();
    watch->promise.start();
    if (watch->pidFd < 0) {
        // Without a pidfd (kernels before 5.3) the end cannot be awaited
        // without blocking: the start counts as the opening.
        delete watch;
        ProgramEnd started;
        started.started = true;
        co_return started;
    }
    {
        watch->errNotifier = std::make_unique<QSocketNotifier>(watch->errFd, QSocketNotifier::Read);
        QObject::connect(watch->errNotifier.get(), &QSocketNotifier::activated, [watch] {
            // A pipe at its end stays readable, so an enabled notifier would fire again and again.
            if (watch->drain()) watch->errNotifier->setEnabled(false);
        });
        watch->endNotifier = std::make_unique<QSocketNotifier>(watch->pidFd, QSocketNotifier::Read);
        QObject::connect(watch->endNotifier.get(), &QSocketNotifier::activated, [watch] {
            watch->endNotifier->setEnabled(false);
            watch->ended();
        });
    }
    ProgramEnd end = co_await future;
    co_return end;
}

namespace {

// A failing browser may quote the link it was given, and a set-up link holds
// its session key: the link (whole, decoded, or its query) is cut out of the
// browser's message before the message reaches a report or the screen.
QString withoutLink(QString text, const QString& url) {
    // Everything after the first question mark: "page?a=1&b=2" gives "a=1&b=2", and a link without
    // one gives an empty text.
    const QString query = url.section(u'?', 1);
    // The whole link comes first: cutting out the query before it would break the match and leave
    // the rest of the link standing.
    for (const QString& form : {url, QUrl::fromPercentEncoding(url.toUtf8()), query,
                                QUrl::fromPercentEncoding(query.toUtf8())}) {
        // Replacing an empty text would insert the marker between all characters of the message.
        if (!form.isEmpty()) text.replace(form, QStringLiteral("<link>"));
    }
    return text;
}

}  // namespace

QCoro::Task<> BrowserDetector::desktopOpenOrThrow(BrowserApp browser, QString url) {
    QString lastStartError = QStringLiteral("no Linux command");
    for (const std::optional<QString>& command : {browser.linuxCommand(), browser.secondLinuxCommand()}) {
        if (!command) continue;
        auto running = runProgram(*command, url);
        const ProgramEnd end = co_await std::move(running);
        if (!end.started) {
            lastStartError = end.startError;
            continue;
        }
        // 127 is the shell's code for a command not found, as a wrapper script may return it, so
        // the next command gets its turn.
        if (end.exitCode == 127) {
            lastStartError =
                end.standardError.isEmpty() ? *command + QStringLiteral(": not found") : withoutLink(end.standardError, url);
            continue;
        }
        if (end.exitCode != 0 && !end.standardError.isEmpty()) {
            throw CannotOpenBrowser(withoutLink(end.standardError, url), end.exitCode, browser.displayName());
        }
        co_return;
    }
    throw CannotOpenBrowser(lastStartError, 127, browser.displayName());
}
