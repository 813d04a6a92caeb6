#pragma once

// The signals that end the run from outside: SIGTERM (the desktop session
// ending, a service manager stopping the program) and SIGINT (Ctrl+C in the
// terminal that started it). Instead of their default death, each calls
// onSignal on the UI thread, from the event loop (the program runs the
// tray's Quit there: vaults locked, the ordered end, exit status 0).
//
// The signal handler itself does only what is safe in a handler: it writes
// the signal's number to one end of a socket pair. A QSocketNotifier on the
// other end reads it in the event loop and calls onSignal; nothing of Qt or
// of the program runs inside the handler. A signal the program was started
// with ignored (SIGINT for a background job of a shell) stays ignored. The
// former dispositions come back when the object goes.
//
// At most one object at a time in a process; create it on the UI thread,
// once the application object exists.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(int signalNumber)>;

    explicit TerminationSignals(Handler onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the signals are taken: false when the socket pair could not be
    // made (the default dispositions then stay).
    bool isActive() const { return m_notifier != nullptr; }

private:
    void readSignals();
    void drain() const;

    Handler m_onSignal;
    int m_readFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
