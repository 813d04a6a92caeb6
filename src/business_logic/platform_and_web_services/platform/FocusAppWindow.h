#pragma once

// Bringing the application's window to the front, when a link or a browser
// extension needs the user's attention. The program registers its main
// window; with none registered (or once it is gone) nothing happens.
//
// Where the window system lets a program bring its window forward only with
// an activation token (Wayland), the window is activated with the token that
// came with the request (a later start's, handed over by the running
// instance: handActivationToken), else with one the program asks for, which
// compositors honour by marking the window as wanting attention at least
// (WindowActivation). On X11 the window manager activates the window on
// request, as before.
//
// Event-loop thread only.

#include <QString>

#include <functional>

class QWidget;
class QWindow;

// The window focusAppWindow brings forward (nullptr: none).
void registerAppWindow(QWidget* window);

// The activation token of the request that asks for the window now; the next
// focusAppWindow uses it, once (a later one asks for its own). Empty: none.
void handActivationToken(const QString& token);
// Whether a token waits for the next focusAppWindow.
bool hasActivationToken();

// Shows the window (restoring it when minimised), raises it and asks the
// window manager (or the compositor, with the token) to give it the focus.
void focusAppWindow();

// What asks the compositor to activate the window with a token (empty: ask
// for one): WindowActivation::activate; false where it cannot (not Wayland).
// Tests replace it; an empty function puts the real one back.
using WindowActivator = std::function<bool(QWindow* window, const QString& token)>;
void setWindowActivatorForTests(WindowActivator activator);
