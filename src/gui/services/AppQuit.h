#pragma once

// The ordered end of the run ("Quit" in the tray menu, or closing the window
// on a desktop without a tray): the window at once shows nothing of the
// vaults any more, only "Closing Tessaryn..." (App::showQuitting), every
// vault is locked (lockAll awaited), the synchronisation lock is taken once
// (so the locks of personal vaults that lockAll queued have run), then the
// run waits until every personal vault's file writer has landed its last
// snapshot; all of it at most kLimit, after which the quit goes on
// regardless. The requests in flight get kRequestsGrace to be answered; then
// they are cancelled, and so is every later one to the end of the program
// (HttpRequestsCancellation): a synchronisation waiting on a server that
// never answers fails as any transport failure does (what it had queued stays
// queued for the next run) and lets the locks and writes through. The
// application then ends through QApplication::quit(), so that aboutToQuit
// runs (the pending clearing of a sensitive clipboard copy); the waits after
// the event loop take kAfterLoopLimit each at most (main). Whichever of the
// sequence and the deadline ends the run, the pause the other waits in is cut
// short first: nothing of the quit is left waiting once the application has
// ended. The program also runs it on SIGTERM and SIGINT.
//
// Time and the quit itself are replaceable (tests). UI thread only.

#include <QCoroTask>

#include <chrono>
#include <functional>

class AppQuit {
public:
    static constexpr std::chrono::milliseconds kLimit{2500};
    // How long the requests in flight when Quit is asked may still be answered.
    static constexpr std::chrono::milliseconds kRequestsGrace{500};
    // Each wait of the program after its event loop (the reports on their
    // way, then the requests still in flight): the end takes at most
    // kLimit + 2 × kAfterLoopLimit (3 s), whatever a server does.
    static constexpr std::chrono::milliseconds kAfterLoopLimit{250};
    // How often the file writers are looked at while a write is under way.
    static constexpr std::chrono::milliseconds kWritesPollInterval{50};

    // Completes after that long (default: a timer).
    using Pause = std::function<QCoro::Task<>(std::chrono::milliseconds duration)>;

    // Runs the ordered end once: a request while one runs does nothing.
    static void requestQuit();
    // True from the first request on: the window's close is then let through.
    static bool isQuitting();

    // Tests: the pause, and what ends the application (default
    // QApplication::quit()); empty restores the default. resetForTests
    // forgets a run (isQuitting false again).
    static void setPauseForTests(Pause pause);
    static void setQuitForTests(std::function<void()> quit);
    static void resetForTests();
};
