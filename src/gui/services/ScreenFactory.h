#pragma once

// Screens of one group are reached by others through the ScreenFactory, by
// the screen's name (its class name, which is also its route name; the names
// opened are the constants of ScreenNames.h). The program's start registers a
// builder for every name. A name without one is a fault of the program:
// create() reports it (UnregisteredScreenError through the error reporter)
// and gives a placeholder page named after the screen that lists its
// arguments.
//
//     // where the screen is built (once, at start: registerScreens() of its group)
//     ScreenFactory::registerScreen("VaultScreen", [](const ScreenArguments& args) -> Route* {
//         return new VaultScreen(*args.get<int64_t>("vaultIndex"));
//     });
//     // where it is opened
//     navigator.push(ScreenFactory::create(ScreenNames::VaultScreen,
//                                          ScreenArguments().set("vaultIndex", int64_t{3})));
//
// Arguments are named values of any type (callbacks too); the placeholder
// shows the text form of texts, numbers and booleans, and the type's name of others.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "gui/app/Route.h"
#include "gui/services/ScreenNames.h"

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

// A screen opened by a name that has no registration.
class UnregisteredScreenError final : public ProgrammingError {
public:
    explicit UnregisteredScreenError(const QString& screenName)
        : ProgrammingError(QStringLiteral("No screen registered under the name ") + screenName) {}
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

    // The registered screen; else, the fault reported, a placeholder page of that name.
    static Route* create(ScreenName name, const ScreenArguments& arguments = {});
};

// Pushes VaultScreen(shouldPromptPasswordSetup, shouldSuggestBiometry), the open
// vault's screen, on navigator; nothing without one. The push stands when its task is dropped.
void pushVaultScreen(Navigator* navigator, bool shouldPromptPasswordSetup, bool shouldSuggestBiometry);

// The stand-in of a screen that has no builder, named after it (the fault is
// already reported): an app bar whose back arrow leaves it and a sentence
// saying the page is not available. The arguments are kept for diagnosis,
// never shown.
class PlaceholderPage : public Route {
    Q_OBJECT

public:
    PlaceholderPage(const QString& screenName, const ScreenArguments& arguments, QWidget* parent = nullptr);

    // One "name: value" line per argument, in order.
    const QStringList& argumentLines() const { return m_argumentLines; }

private:
    QStringList m_argumentLines;
};

// A screen that cannot be shown with the arguments it was given (the item it
// edits is gone): once pushed, it leaves at the next turn of the event loop
// and says why in an error toast.
class UnavailableScreen : public Route {
    Q_OBJECT

public:
    UnavailableScreen(const QString& screenName, QString message, QWidget* parent = nullptr);

private:
    QString m_message;
};
