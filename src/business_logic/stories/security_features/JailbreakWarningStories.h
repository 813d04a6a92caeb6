#pragma once

// The warning about a modified system (never shown on this platform).

#include <QCoroTask>

// Logs "storyDeactivateJailbreakWarning"; stores that the warning is not to be
// shown again. A failure is reported under the story's name.
QCoro::Task<> storyDeactivateJailbreakWarning();
