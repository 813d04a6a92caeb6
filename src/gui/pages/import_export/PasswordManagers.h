#pragma once

// The guides that tell how to export the passwords of common browsers, in the
// order the import screen lists them.

#include <QString>

#include <utility>
#include <vector>

enum class PasswordManager { chromeDesktop, chromeMobile, brave, safariDesktop, firefox, edge, opera };

// One block of a guide: a sentence, a copy button holding the browser's own
// address of its password page, or the sentence about the menu followed by its
// three-dots icon (value: a Material Icons name; the dialog writes the sentence).
struct GuideStep {
    enum class Kind { text, link, menuIcon };
    Kind kind = Kind::text;
    // The sentence, the address, or the icon's name.
    QString value;
};

struct PasswordManagerData {
    QString label;
    // The picture of the card (an asset path).
    QString icon;
    std::vector<GuideStep> steps;
};

// In the current language, in the order of PasswordManager.
std::vector<std::pair<PasswordManager, PasswordManagerData>> getPasswordManagersMap();
