#pragma once

// Bringing the application's window to the front, when a link or a browser
// extension needs the user's attention. The program registers its main
// window; with none registered (or once it is gone) nothing happens.
//
// Event-loop thread only.

class QWidget;

// The window focusAppWindow brings forward (nullptr: none).
void registerAppWindow(QWidget* window);

// Shows the window (restoring it when minimised), raises it and asks the
// window manager to give it the focus.
void focusAppWindow();
