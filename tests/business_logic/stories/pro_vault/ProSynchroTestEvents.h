#pragma once

// Events of the synchronisation tests: an internet account's creation and its
// renaming, at a fixed date.

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

namespace proenginetest {

inline DateTimeValue synchroTestDate() { return *DateTimeValue::fromLocalFields(2024, 6, 1, 10, 0); }

inline TessarynEvent synchroCreation(const QString& id, const QString& name) {
    InternetAccountCreationEvent event;
    event.elId = id;
    event.name = name;
    event.login = QStringLiteral("me");
    event.pwd = QStringLiteral("pw-") + id;
    event.parentID = QStringLiteral("0_0");
    event.date = synchroTestDate();
    return event;
}

inline TessarynEvent synchroRenaming(const QString& id, const QString& name) {
    return InternetAccountNameEditionEvent{id, name, synchroTestDate()};
}

}  // namespace proenginetest
