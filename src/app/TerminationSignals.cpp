#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::array<int, 2> kTakenSignals{SIGTERM, SIGINT};

// The socket pair of the process, made at the first object and never closed:
// a handler still running on another thread while an object goes can never
// write to a descriptor that meanwhile names something else.
int g_signalFds[2] = {-1, -1};
// The write end while an object takes the signals; -1: none.
volatile std::sig_atomic_t g_signalWriteFd = -1;

// The dispositions found when the signals were taken, restored at the end.
struct sigaction g_formerActions[kTakenSignals.size()];
bool g_taken[kTakenSignals.size()] = {};

// Async-signal-safe: one write, errno kept. A full socket drops the byte (a
// signal is already waiting to be read).
extern "C" void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const int fd = g_signalWriteFd;
    if (fd >= 0) {
        const char byte = static_cast<char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(Handler onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    if (g_signalFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalFds) != 0) {
        std::fprintf(stderr, "Tessaryn: SIGTERM and SIGINT keep their default action: %s\n", std::strerror(errno));
        g_signalFds[0] = g_signalFds[1] = -1;
        return;
    }
    m_readFd = g_signalFds[0];
    // What an earlier object left unread is not for this one.
    drain();
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
    g_signalWriteFd = g_signalFds[1];

    for (std::size_t i = 0; i < kTakenSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(kTakenSignals[i], nullptr, &g_formerActions[i]) != 0) continue;
        // A shell starts a background job with SIGINT ignored: it stays so.
        if (kTakenSignals[i] == SIGINT && g_formerActions[i].sa_handler == SIG_IGN) continue;
        g_taken[i] = ::sigaction(kTakenSignals[i], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < kTakenSignals.size(); ++i) {
        if (g_taken[i]) ::sigaction(kTakenSignals[i], &g_formerActions[i], nullptr);
        g_taken[i] = false;
    }
    g_signalWriteFd = -1;
    m_notifier.reset();
}

void TerminationSignals::drain() const {
    std::array<char, 16> bytes;
    while (m_readFd >= 0 && ::read(m_readFd, bytes.data(), bytes.size()) > 0) {
    }
}

void TerminationSignals::readSignals() {
    std::array<char, 16> bytes;
    ssize_t count;
    while ((count = ::read(m_readFd, bytes.data(), bytes.size())) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (m_onSignal) m_onSignal(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]));
        }
    }
}
