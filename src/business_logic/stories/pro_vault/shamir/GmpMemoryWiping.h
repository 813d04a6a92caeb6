#pragma once

// GMP keeps the digits of its numbers in memory of its own. Shamir sharing
// holds the master password in such numbers, so every block GMP gives back
// (freed, or left behind by a reallocation) is zeroed first. The program's
// start and the test programs install this once, before any GMP number exists;
// installing again does nothing.

void installGmpMemoryWiping();

// Whether GMP's memory functions are the wiping ones.
bool isGmpMemoryWipingInstalled();
