#pragma once

// Opening web addresses in the default browser: an address given by a screen
// (an account's, a message's link, a help page), and the release notes. Only
// http and https addresses are opened (serviceOpenUrl refuses the others).

#include <QCoroTask>
#include <QString>

// serviceOpenUrl(url) without query parameters; a failure (a refused scheme
// among them) is reported under "storyOpenUrl".
QCoro::Task<> storyOpenUrl(QString url);

// Opens the public website origin + "/resources/release-notes/app"; a failure
// is reported under "storyOpenReleaseNotes".
QCoro::Task<> storyOpenReleaseNotes();
