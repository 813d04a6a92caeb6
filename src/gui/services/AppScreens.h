#pragma once

// The screens the program registers in the ScreenFactory at start, every
// group's registerXxxScreens() in one call. The program's start and the
// screenshot gallery both call it, so that the gallery shows each screen
// assembled as the program does (never a placeholder page). Again: the same
// registrations again.

void registerAppScreens();
