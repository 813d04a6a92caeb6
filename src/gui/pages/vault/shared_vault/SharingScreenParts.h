#pragma once

// Small pieces the shared-vault screens share: the message of a failure, the
// way back to the vault screen, and the confirmation colours.

#include <QColor>
#include <QString>

class Navigator;
class Route;
class TessarynException;

namespace sharingscreens {

inline const QColor kOrange{0xDD, 0x6B, 0x20};

// The translated message of the failure, else "An error occurred.".
QString failureMessage(const TessarynException* error);
// Pops every route above the vault screen, or route itself when no vault screen is below it.
void popBackToVaultScreen(Navigator& navigator, Route* route);
// Whether route is still on navigator's stack.
bool isOnStack(const Navigator* navigator, const Route* route);

}  // namespace sharingscreens
