#pragma once

// The browsers installed on this machine, and the start of one of them on a
// link.
//
// Detection: for each value of BrowserApp in table order, its first Linux
// command, else its second, looked up on PATH (QStandardPaths::findExecutable,
// the rule of `which`); safari and unknown have none and are never listed.
// Logs "- getInstalledBrowsers [BrowserApp.firefox, ...]".
//
// Launch: the program is started directly (posix_spawnp, the link as its only
// argument, no shell), in its own session, so that it outlives this
// application; its standard error is read through a pipe (first 64 KiB kept)
// and its end observed through a pidfd, without blocking the event loop.
// "Not found" is a failed start or exit code 127; the second command is then
// tried. A non-zero exit code with a non-empty standard error raises
// CannotOpenBrowser; with an empty one it counts as opened. Neither command
// found: CannotOpenBrowser with exit code 127 and the start failure's text.
// A launch still waiting when the application quits is abandoned, never killed.

#include "business_logic/external_models/browsers/BrowserApp.h"

#include <QCoroTask>
#include <QString>

#include <vector>

class BrowserDetector {
public:
    static QCoro::Task<std::vector<BrowserApp>> getInstalledBrowsers();
    static QCoro::Task<> desktopOpenOrThrow(BrowserApp browser, QString url);

    struct ProgramEnd {
        // False when the program could not be started (startError says why).
        bool started = false;
        int exitCode = 0;
        QString standardError;
        QString startError;
    };
    // Starts program with one argument and completes when it has ended.
    static QCoro::Task<ProgramEnd> runProgram(QString program, QString argument);

    static constexpr int kKeptStandardErrorBytes = 64 * 1024;
};
