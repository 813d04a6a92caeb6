#pragma once

// What a start tells the user when it ends because another instance holds
// the data directory and cannot be reached (SingleInstance::Outcome::DataInUse),
// or took its message and never acknowledged it (Outcome::Unanswered: frozen,
// stopped): SingleInstance::dataInUseText() on the error output, and in a small window
// too when the platform shows windows to someone, so that a start from the
// desktop entry or a link does not end in silence. A headless platform
// ("offscreen", "minimal", "minimalegl": a test, a start without a screen) gets
// the error output only, and nothing waits there for a click.

#include <QString>

#include <memory>

class QMessageBox;

namespace DataInUseNotice {

// Whether the platform plugin named so shows windows to someone.
bool showsWindows(const QString& platformName);

// The window: a warning titled "Tessaryn" with the text and one OK button.
std::unique_ptr<QMessageBox> makeWindow();

// Prints the text on the error output; when the platform shows windows, shows
// the window and returns once the user closed it. Needs the application
// object and the language installed.
void tell(const QString& platformName);

}  // namespace DataInUseNotice
