#pragma once

// The state that the screens observe is changed on the UI thread only (the
// thread of the application object). Setters assert it in debug builds.

#include <QtGlobal>

// True on the thread of the application object, or while there is none.
bool isUiThread();

inline void assertUiThread() { Q_ASSERT_X(isUiThread(), "assertUiThread", "state changed outside the UI thread"); }
