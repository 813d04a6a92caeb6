#pragma once

// Screens of one issue are reached by others through the ScreenFactory, by
// the screen's name (its class name, which is also its route name). Until the
// issue that builds a screen registers it, create() gives a placeholder page
// named after the screen that lists its arguments, so every road can be
// walked (and photographed) before the screen exists.
//
//     // where the screen is built (once, at start: registerScreens() of its group)
//     ScreenFactory::registerScreen("VaultScreen", [](const ScreenArguments& args) -> Route* {
//         return new VaultScreen(*args.get<int64_t>("vaultIndex"));
//     });
//     // where it is opened
//     navigator.push(ScreenFactory::create("VaultScreen", ScreenArguments().set("vaultIndex", int64_t{3})));
//
// Arguments are named values of any type (callbacks too); the placeholder
// shows the text form of texts, numbers and booleans, and the type's name of others.

#include "gui/app/Route.h"

#include <QString>

#include <any>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

class ScreenArguments {
public:
    struct Argument {
        QString name;
        std::any value;
        QString displayed;
    };

    template <class T>
    ScreenArguments& set(const QString& name, T value) {
        QString displayed = displayedOf(value);
        m_arguments.push_back({name, std::any(std::move(value)), std::move(displayed)});
        return *this;
    }

    // The value of that name when it holds a T; nullptr otherwise.
    template <class T>
    const T* get(const QString& name) const {
        for (const Argument& argument : m_arguments) {
            if (argument.name == name) return std::any_cast<T>(&argument.value);
        }
        return nullptr;
    }

    const std::vector<Argument>& arguments() const { return m_arguments; }

private:
    template <class T>
    static QString displayedOf(const T& value) {
        if constexpr (std::is_same_v<T, bool>) return value ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_arithmetic_v<T>) return QString::number(value);
        else if constexpr (std::is_convertible_v<T, QString>) return QString(value);
        // A callback or a record: nothing a reader could use.
        else return QStringLiteral("(value)");
    }

    std::vector<Argument> m_arguments;
};

class ScreenFactory {
public:
    using Builder = std::function<Route*(const ScreenArguments&)>;

    static void registerScreen(const QString& name, Builder builder);
    // Back to the placeholder (tests).
    static void unregisterScreen(const QString& name);
    static bool isRegistered(const QString& name);
    // The registered builder, or an empty one (tests that stand in for a screen restore it).
    static Builder builderOf(const QString& name);

    // The registered screen, else a placeholder page of that name.
    static Route* create(const QString& name, const ScreenArguments& arguments = {});
};

// The stand-in of a screen not built yet: its name and its arguments, plain text.
class PlaceholderPage : public Route {
    Q_OBJECT

public:
    PlaceholderPage(const QString& screenName, const ScreenArguments& arguments, QWidget* parent = nullptr);
};
