#pragma once

// Bringing a window forward where the window system lets a program ask for
// it only with an activation token (Wayland, the xdg-activation protocol):
// the token a launcher gave a start of the program (XDG_ACTIVATION_TOKEN),
// handed on to the running instance, lets the compositor give the window the
// focus; without one, the program asks the compositor for a token of its own,
// with which compositors mark the window as wanting attention (or focus it,
// as they see fit). Qt asks nothing of the compositor there: its
// requestActivate() and alert() do nothing on Wayland.
//
// Elsewhere (X11, where the window manager activates a window on request, and
// the offscreen platform) nothing is done and activate() answers false.
//
// Event-loop thread only; the program's own connection to the compositor is
// used, on an event queue of its own.

#include <QString>

class QWindow;

namespace WindowActivation {

// Whether the program runs on Wayland and the compositor offers xdg-activation.
bool available();

// Asks the compositor to activate the window: with token, or, when it is
// empty, with a token asked for the window's surface now. A window that is
// not shown on the screen yet (just shown again from the tray) is activated
// once it is. Whether the request is made (or will be, once the window shows).
bool activate(QWindow* window, const QString& token);

}  // namespace WindowActivation
