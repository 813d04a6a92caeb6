#pragma once

// What an element's copy in another log needs so that it holds what the
// element holds now. A sharing or an unsharing copies elements, and deletes
// them (or their shared vault) later, once the copies are on the server: the
// user may have changed an element in between (its sharing cut in two by the
// end of the program, a server out of reach). Before the element goes, what
// changed in it since the copy was made is carried onto the copy as edits,
// field by field, three ways: the element as it now stands, what the copy's
// creation gave it, and the copy as it now stands.

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <QString>

#include <optional>
#include <vector>

namespace copycarry {

// The edits of the copy (copyIdInLog: its id as its log knows it) that give
// it what the element changed since `copied` (the event that created the
// copy) made it; none when nothing changed. A field the element changed is
// carried when the copy still holds what it was given, and left when the copy
// already holds the element's value. Nothing (no vector) when the copy cannot
// take the element's state without losing something: the element and the
// copy both changed a field since, differently; the element changed a field
// no edit of the copy can set (a partner account's address, identifier or
// password, a cleared note of a partner account); kinds that do not match.
std::optional<std::vector<TessarynEvent>> contentEdits(const CredentialElementState& element,
                                                       const TessarynEvent& copied, const CredentialElementState& copy,
                                                       const QString& copyIdInLog, const DateTimeValue& date);

// The id and the parent a creation event gives its element (as its log
// knows them); none for an event that creates no element of a folder tree.
std::optional<QString> createdId(const TessarynEvent& event);
std::optional<QString> createdParent(const TessarynEvent& event);

// The move of an element of that kind (its id and the parent as its log
// knows them); none for a kind that has no move (a shared vault's root).
std::optional<TessarynEvent> moveOf(const CredentialElementState& kind, const QString& idInLog,
                                    const QString& parentInLog, const DateTimeValue& date);

}  // namespace copycarry
