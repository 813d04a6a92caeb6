#pragma once

// Screens reach the stories through small abstract interfaces, one per screen
// group (ShellServices.h is the shell's own), each registered in the
// ServiceRegistry. The production implementation of an interface forwards
// every member to its story, with the story's arguments and callbacks in the
// story's order; tests register a recording fake (tests/support/gui/).
//
// An entry whose story is not built yet throws notImplementedStory(name): a
// NotImplementedError "Story not built yet: <story>", which the screen shows
// as a failure. Whichever lands second, the screen or the story, writes the
// forwarding. An entry that calls a slot the program's start fills (the
// browser-extension dialog) throws the same error while the slot is empty.
//
//     class VaultListStories {  // one interface
//     public:
//         virtual ~VaultListStories() = default;
//         virtual QCoro::Task<> storyRemoveVault(int64_t index, std::function<void()> onError, ...) = 0;
//     };
//     storyInterface<VaultListStories>().storyRemoveVault(...);

#include "business_logic/services/foundation/NotImplementedError.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include <QCoroTask>
#include <QString>

#include <memory>

[[noreturn]] void notImplementedStory(const char* storyName);

// Starts a story a screen runs without waiting (a button's, a menu's): a
// failure that escapes it (a story not built yet) shows as an error toast
// (showErrorToast) instead of a report. name: the context of fireAndForget.
void fireStory(QCoro::Task<> story, const QString& name);

// The registered implementation of Interface; the production one is
// registered on first use when none is (makeProduction must exist for it).
template <class Interface>
Interface& storyInterface() {
    std::shared_ptr<Interface> found = ServiceRegistry::instance().get<Interface>();
    if (!found) {
        found = Interface::makeProduction();
        ServiceRegistry::instance().registerService<Interface>(found);
    }
    return *found;
}

// Registers an implementation for a scope (tests and the gallery), the previous one restored afterwards.
template <class Interface>
class ScopedStoryInterface {
public:
    explicit ScopedStoryInterface(std::shared_ptr<Interface> implementation)
        : m_previous(ServiceRegistry::instance().get<Interface>()) {
        ServiceRegistry::instance().registerService<Interface>(std::move(implementation));
    }
    ~ScopedStoryInterface() {
        if (m_previous) ServiceRegistry::instance().registerService<Interface>(m_previous);
        else ServiceRegistry::instance().unregisterService<Interface>();
    }
    ScopedStoryInterface(const ScopedStoryInterface&) = delete;
    ScopedStoryInterface& operator=(const ScopedStoryInterface&) = delete;

private:
    std::shared_ptr<Interface> m_previous;
};
