#pragma once

// Platform flags fixed at start-up from the platform facade's answers (false
// on this desktop). The facade's query is given by the caller:
//
//     co_await checkIOS16OrLess([] { return platform->isIOS16OrLess(); });

#include <QCoroTask>

#include <functional>

using PlatformFlagQuery = std::function<QCoro::Task<bool>()>;

// Fixes isIOS16OrLess() to the query's answer. A second call fails with a
// LateInitializationError naming "isIOS16OrLess" (before asking the query).
QCoro::Task<> checkIOS16OrLess(PlatformFlagQuery query);

// The flag; LateInitializationError naming "isIOS16OrLess" before checkIOS16OrLess.
bool isIOS16OrLess();

// Asks the platform whether it runs on ChromeOS and keeps nothing of the answer.
QCoro::Task<> fetchIsChromeOS(PlatformFlagQuery query);
