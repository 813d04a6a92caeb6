// The three-way carry of an element's changes onto its copy.

#include "business_logic/stories/perso_vault/CopiedElementCarry.h"

#include "business_logic/business_state/PersoVaultState.h"
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"

#include <utility>

namespace copycarry {

namespace {

// The edits of one copy, field by field.
class CarriedFields {
public:
    // A field the copy can be given by an edit: element, what the copy was
    // given, the copy now.
    template <class T, class MakeEdit>
    void field(const T& element, const T& copied, const T& copy, MakeEdit makeEdit) {
        // The order of the two tests does not matter, but both must come before the conflict test.
        // Given "a", element "a", copy "c": the element never changed, so the copy keeps its own
        // "c". Given "a", element "b", copy "b": the value is already there and no edit is needed.
        if (element == copied || copy == element) return;
        // From here the element did change and the copy does not have its value. Given "a",
        // element "b", copy "c": both sides moved apart and neither can win, so the whole carry is
        // marked lost.
        if (copy != copied) {
            m_lost = true;
            return;
        }
        // Reached only when the copy still holds what it was given: given "a", element "b", copy
        // "a" makes one edit to "b".
        m_edits.push_back(makeEdit(element));
    }
    // A field no edit of the copy sets: only an element that kept it, or a
    // copy that already holds its value, carries.
    template <class T>
    void fixed(const T& element, const T& copied, const T& copy) {
        // Given "x", element "y", copy "x" is a loss here, where field() would have made an edit.
        // A change made only in the copy is not a loss.
        if (element != copied && copy != element) m_lost = true;
    }
    void lost() { m_lost = true; }

    // Callable only on an rvalue, because it moves the edits out: the collector must not be used
    // afterwards.
    std::optional<std::vector<TessarynEvent>> result() && {
        // All or nothing: one lost field drops the edits gathered for the others too, so a copy is
        // never half updated. An empty vector means something else, that nothing had to be
        // carried.
        if (m_lost) return std::nullopt;
        return std::move(m_edits);
    }

private:
    std::vector<TessarynEvent> m_edits;
    // Never reset once set, so the order in which fields are compared cannot change the outcome.
    bool m_lost = false;
};

}  // namespace

// The element's dynamic type picks the branch, and each branch compares field by field through one
// CarriedFields. The edits are only returned, in the order of the field calls and all with the
// same date; applying them is left to the caller.
std::optional<std::vector<TessarynEvent>> contentEdits(const CredentialElementState& element,
                                                       const TessarynEvent& copied, const CredentialElementState& copy,
                                                       const QString& copyIdInLog, const DateTimeValue& date) {
    CarriedFields carried;
    // The lambdas below capture this reference and the date by reference. That holds because
    // field() calls them before it returns and stores only the finished event.
    const QString& id = copyIdInLog;
    if (const auto* e = dynamic_cast<const InternetAccountState*>(&element)) {
        const auto* given = copied.getIf<InternetAccountCreationEvent>();
        const auto* k = dynamic_cast<const InternetAccountState*>(&copy);
        // The creation event and the copy must both be of the element's kind, otherwise there is
        // no common set of fields to compare.
        if (!given || !k) return std::nullopt;
        carried.field(e->name(), given->name, k->name(), [&](const QString& v) -> TessarynEvent {
            return InternetAccountNameEditionEvent{id, v, date};
        });
        carried.field(e->login(), given->login, k->login(), [&](const QString& v) -> TessarynEvent {
            return InternetAccountLoginEditionEvent{id, v, date};
        });
        carried.field(e->password(), given->pwd, k->password(), [&](const QString& v) -> TessarynEvent {
            return InternetAccountPasswordEditionEvent{id, v, date};
        });
        // The creation event's list goes through keptUrls before it is compared with the lists of
        // the two states. If the baseline differed from what an untouched copy holds, that copy
        // would look edited, and a real change of the element would count as a conflict.
        carried.field(e->urls(), PersoVaultStateUnlocked::keptUrls(given->urls), k->urls(),
                      [&](const QStringList& v) -> TessarynEvent {
                          return InternetAccountUrlsEditionEvent{id, v, date};
                      });
        carried.field(e->note(), given->note, k->note(), [&](const std::optional<QString>& v) -> TessarynEvent {
            return InternetAccountNoteEditionEvent{id, v, date};
        });
        carried.field(e->totp(), given->totp, k->totp(),
                      [&](const std::optional<TotpUrlDescriptor>& v) -> TessarynEvent {
                          return InternetAccountTotpEditionEvent{id, v, date};
                      });
        return std::move(carried).result();
    }
    if (const auto* e = dynamic_cast<const SecureCodeState*>(&element)) {
        const auto* given = copied.getIf<SecureCodeCreationEvent>();
        const auto* k = dynamic_cast<const SecureCodeState*>(&copy);
        if (!given || !k) return std::nullopt;
        carried.field(e->name(), given->name, k->name(), [&](const QString& v) -> TessarynEvent {
            return SecureCodeNameEditionEvent{id, v, date};
        });
        carried.field(e->code(), given->code, k->code(), [&](const QString& v) -> TessarynEvent {
            return SecureCodeCodeEditionEvent{id, v, date};
        });
        carried.field(e->note(), given->note, k->note(), [&](const std::optional<QString>& v) -> TessarynEvent {
            return SecureCodeNoteEditionEvent{id, v, date};
        });
        return std::move(carried).result();
    }
    if (const auto* e = dynamic_cast<const ConnectorAccountState*>(&element)) {
        const auto* given = copied.getIf<ConnectorAccountCreationEvent>();
        const auto* k = dynamic_cast<const ConnectorAccountState*>(&copy);
        if (!given || !k) return std::nullopt;
        carried.field(e->name(), given->name, k->name(), [&](const QString& v) -> TessarynEvent {
            return ConnectorAccountNameEditionEvent{id, v, date};
        });
        // The state's userId is compared with the event's login: the same field under two names.
        carried.fixed(e->url(), given->url, k->url());
        carried.fixed(e->userId(), given->login, k->userId());
        carried.fixed(e->password(), given->pwd, k->password());
        // A note edit without a note leaves the note as it was: a cleared
        // note cannot be carried.
        if (e->note()) {
            carried.field(e->note(), given->note, k->note(), [&](const std::optional<QString>& v) -> TessarynEvent {
                return ConnectorAccountNoteEditionEvent{id, v, date};
            });
        } else {
            // With the element's note now empty, given "n" and copy "n" is a loss, while a copy
            // whose note is also empty passes.
            carried.fixed(e->note(), given->note, k->note());
        }
        // The vector is compared and carried whole: changes to different entries on the two sides
        // still conflict.
        carried.field(e->accountData(), given->accountData, k->accountData(),
                      [&](const std::vector<OpaqueJson>& v) -> TessarynEvent {
                          return ConnectorAccountDataEditionEvent{id, v, date};
                      });
        return std::move(carried).result();
    }
    if (dynamic_cast<const FolderState*>(&element)) {
        const auto* given = copied.getIf<FolderCreationEvent>();
        if (!given || !dynamic_cast<const FolderState*>(&copy)) return std::nullopt;
        // The name is all that is compared for a folder; where it sits is not looked at here.
        carried.field(element.name(), given->name, copy.name(), [&](const QString& v) -> TessarynEvent {
            return FolderEditionEvent{id, v, date};
        });
        return std::move(carried).result();
    }
    // An element of another kind gives no vector, which a caller must not read as "nothing
    // changed".
    return std::nullopt;
}

// Tests the same four kinds that contentEdits can carry; a kind added there needs its creation
// event here and in createdParent.
std::optional<QString> createdId(const TessarynEvent& event) {
    if (const auto* e = event.getIf<InternetAccountCreationEvent>()) return e->elId;
    if (const auto* e = event.getIf<SecureCodeCreationEvent>()) return e->elId;
    if (const auto* e = event.getIf<ConnectorAccountCreationEvent>()) return e->elId;
    if (const auto* e = event.getIf<FolderCreationEvent>()) return e->elId;
    return std::nullopt;
}

std::optional<QString> createdParent(const TessarynEvent& event) {
    if (const auto* e = event.getIf<InternetAccountCreationEvent>()) return e->parentID;
    if (const auto* e = event.getIf<SecureCodeCreationEvent>()) return e->parentID;
    if (const auto* e = event.getIf<ConnectorAccountCreationEvent>()) return e->parentID;
    if (const auto* e = event.getIf<FolderCreationEvent>()) return e->parentID;
    return std::nullopt;
}

// Only the dynamic type of kind is read, never its own id or parent, so the ids that go into the
// event are those passed in.
std::optional<TessarynEvent> moveOf(const CredentialElementState& kind, const QString& idInLog,
                                    const QString& parentInLog, const DateTimeValue& date) {
    if (dynamic_cast<const InternetAccountState*>(&kind)) return InternetAccountMoveEvent{idInLog, parentInLog, date};
    if (dynamic_cast<const SecureCodeState*>(&kind)) return SecureCodeMoveEvent{idInLog, parentInLog, date};
    if (dynamic_cast<const ConnectorAccountState*>(&kind)) return ConnectorAccountMoveEvent{idInLog, parentInLog, date};
    // A folder that is a shared vault fails this test and falls through to the empty result.
    if (const auto* folder = dynamic_cast<const FolderState*>(&kind); folder && !folder->isSharedVault()) {
        return FolderMoveEvent{idInLog, parentInLog, date};
    }
    return std::nullopt;
}

}  // namespace copycarry
