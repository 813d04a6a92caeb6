#pragma once

// The web browsers the browser-extension bridge knows, in this order. `name`
// identifies a value in set-up links and remembered sessions; `unknown` stands
// for any browser that is not listed.

#include <QString>

#include <array>
#include <optional>

class BrowserApp {
public:
    enum Value { googlechrome, firefox, edge, safari, opera, brave, vivaldi, tor, unknown };

    constexpr BrowserApp() = default;
    constexpr BrowserApp(Value value) : m_value(value) {}  // NOLINT: implicit like an enumeration

    // Every value, in table order.
    static const std::array<BrowserApp, 9>& values();

    // The value whose name equals the text exactly; unknown for any other text.
    static BrowserApp fromName(const QString& text);

    constexpr Value value() const { return m_value; }
    constexpr int index() const { return static_cast<int>(m_value); }
    // "googlechrome", "firefox", ...
    QString name() const;
    // "Google Chrome", "Mozilla Firefox", ...
    QString displayName() const;
    // The commands that start the browser on Linux; none for safari and unknown.
    std::optional<QString> linuxCommand() const;
    std::optional<QString> secondLinuxCommand() const;
    QString iconAsset() const;
    // "BrowserApp." + name.
    QString toString() const;

    constexpr bool operator==(const BrowserApp&) const = default;

private:
    Value m_value = unknown;
};

template <>
struct std::hash<BrowserApp> {
    std::size_t operator()(const BrowserApp& b) const noexcept { return std::hash<int>{}(b.index()); }
};
