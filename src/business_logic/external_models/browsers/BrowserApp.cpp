/*
 * Describes browsers through one constant table, which the accessors index with the enum value.
 * Lookup by name goes the other way, walking the values in order and comparing the name in each
 * row. The enum and the table must therefore keep the same order, or a browser would take on
 * another one's name, commands and icon.
 */
#include "business_logic/external_models/browsers/BrowserApp.h"

namespace {

struct Row {
    const char* name;
    const char* displayName;
    const char* command;
    const char* secondCommand;
    const char* icon;
};

// Row n belongs to the enumerator with value n: vivaldi is 6 and reads the seventh row. A null
// command marks a browser without one. Only the vivaldi row has two different commands; where the
// others have commands, both are the same.
constexpr std::array<Row, 9> kRows = {{
    {"googlechrome", "Google Chrome", "google-chrome", "google-chrome", "assets/icons/browsers/chrome.svg"},
    {"firefox", "Mozilla Firefox", "firefox", "firefox", "assets/icons/browsers/mozillafirefox.svg"},
    {"edge", "Microsoft Edge", "microsoft-edge", "microsoft-edge", "assets/icons/browsers/edge.svg"},
    {"safari", "Safari", nullptr, nullptr, "assets/icons/browsers/safari.svg"},
    {"opera", "Opera", "opera", "opera", "assets/icons/browsers/opera.svg"},
    {"brave", "Brave Browser", "brave-browser", "brave-browser", "assets/icons/browsers/brave.svg"},
    {"vivaldi", "Vivaldi", "vivaldi", "vivaldi.vivaldi-stable", "assets/icons/browsers/vivaldi.svg"},
    {"tor", "Tor", "tor-browser", "tor-browser", "assets/icons/browsers/tor.svg"},
    {"unknown", "Unknown", nullptr, nullptr, "assets/icons/browsers/chromium.svg"},
}};

const Row& row(BrowserApp b) { return kRows[static_cast<std::size_t>(b.index())]; }

// Turns a null table entry into an empty optional, so that callers can tell a missing command from
// a text.
std::optional<QString> optionalText(const char* text) {
    return text ? std::optional<QString>(QString::fromLatin1(text)) : std::nullopt;
}

}  // namespace

const std::array<BrowserApp, 9>& BrowserApp::values() {
    static const std::array<BrowserApp, 9> all = {googlechrome, firefox, edge, safari, opera,
                                                  brave,        vivaldi, tor,  unknown};
    return all;
}

// The comparison is case-sensitive: "firefox" finds its row, while "Firefox" falls through to
// unknown.
BrowserApp BrowserApp::fromName(const QString& text) {
    for (const BrowserApp b : values())
        if (text == QLatin1String(row(b).name)) return b;
    return unknown;
}

QString BrowserApp::name() const { return QString::fromLatin1(row(*this).name); }
QString BrowserApp::displayName() const { return QString::fromLatin1(row(*this).displayName); }
std::optional<QString> BrowserApp::linuxCommand() const { return optionalText(row(*this).command); }
std::optional<QString> BrowserApp::secondLinuxCommand() const { return optionalText(row(*this).secondCommand); }
QString BrowserApp::iconAsset() const { return QString::fromLatin1(row(*this).icon); }
QString BrowserApp::toString() const { return QStringLiteral("BrowserApp.") + name(); }
