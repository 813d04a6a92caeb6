/*
 * Links queued edit events to the elements they concern in a server's and a local content. Events
 * may carry ids with a shared vault prefix while the content lists are searched by the bare id, so
 * ids are cut at the last "/" before they are compared. The check for an unanswered upload and the
 * naming of edited elements both walk the lists through proForEachItemList, so an item kind
 * missing there is unseen by both. The kinds that proCreatedElementId and proDeletionUndoing
 * accept are listed separately in each.
 */
#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"

#include "business_logic/services/foundation/Json.h"

#include <QSet>

#include <type_traits>

namespace {

// Gives a pointer into the list, valid only while the list lives unchanged; null when the id is
// absent, the first match when it occurs twice.
template <class List>
const typename List::value_type* proFindElement(const List& list, const QString& id) {
    for (const auto& element : list) {
        if (element.id == id) return &element;
    }
    return nullptr;
}

// Calls visit with each item list of both contents, kind by kind.
template <class Content, class Visit>
void proForEachItemList(const Content& a, const Content& b, Visit&& visit) {
    visit(a.folderList, b.folderList);
    visit(a.internetAccountList, b.internetAccountList);
    visit(a.secureCodeList, b.secureCodeList);
    visit(a.connectorAccountList, b.connectorAccountList);
    // Dropped at compile time for the shared vault content, whose type therefore needs neither of
    // these lists. The visitor must be generic, as each list has its own element type.
    if constexpr (std::is_same_v<Content, RawProVaultContent>) {
        visit(a.ibanList, b.ibanList);
        visit(a.creditCardList, b.creditCardList);
    }
}

// The element's id without the shared vault's prefix ("sv12/5" -> "5").
QString proUnprefixed(const QString& id) {
    const qsizetype slash = id.lastIndexOf(u'/');
    return slash < 0 ? id : id.mid(slash + 1);
}

template <class Content>
bool proCreationsFoundIn(const Content& server, const Content& uploaded, std::span<const TessarynEvent> carried,
                         const IdRemapping& renaming) {
    // The ids the upload gave the elements it created.
    QSet<QString> sentIds;
    for (const TessarynEvent& event : carried) {
        if (const std::optional<QString> created = proCreatedElementId(event)) {
            const QString local = proUnprefixed(*created);
            // With a renaming of 5 to 8, a creation of "sv12/5" is looked for as "8"; an id the
            // renaming does not hold keeps its own value.
            sentIds.insert(renaming.value(local, local));
        }
    }
    if (sentIds.isEmpty()) return false;
    // Each list read once, however many elements the upload created: every
    // one it still held (a later edit it carried may have deleted one) is in
    // the server's list of its kind with the very values it sent.
    bool anyHeld = false;
    // Starts true, so alone it would also hold when no created element was left to compare;
    // anyHeld is what rules that case out.
    bool alike = true;
    proForEachItemList(server, uploaded, [&](const auto& serverList, const auto& uploadedList) {
        using Element = typename std::decay_t<decltype(serverList)>::value_type;
        QHash<QString, const Element*> serverById;
        bool indexed = false;
        for (const Element& element : uploadedList) {
            // Leaves only this visit: the remaining lists are still visited, and each stops here
            // at its first element.
            if (!alike) return;
            if (!sentIds.contains(element.id)) continue;
            // The index is built at the first created element of this kind, so a kind the upload
            // created nothing in costs no pass over the server's list.
            if (!indexed) {
                for (const Element& held : serverList) {
                    // Keeps the first of two elements with the same id, as proFindElement does; a
                    // plain insert would keep the last.
                    if (!serverById.contains(held.id)) serverById.insert(held.id, &held);
                }
                indexed = true;
            }
            const Element* held = serverById.value(element.id);
            // value() gives a null pointer for an id the server lacks, so a missing element and
            // one with different values both settle the answer as false.
            alike = held && *held == element;
            anyHeld = true;
        }
    });
    return alike && anyHeld;
}

std::optional<QString> proElementName(const RawProSharedVaultContent& content, const QString& id) {
    std::optional<QString> name;
    // The helper walks two contents side by side; here the same one is passed twice and the second
    // list ignored. The first kind that holds the id gives the name.
    proForEachItemList(content, content, [&](const auto& list, const auto&) {
        if (name) return;
        if (const auto* element = proFindElement(list, id)) name = element->name;
    });
    return name;
}

}  // namespace

// The id is returned as the event carries it, prefix included, so a caller that compares it with
// content ids must cut it first.
std::optional<QString> proCreatedElementId(const TessarynEvent& event) {
    if (const auto* e = event.getIf<InternetAccountCreationEvent>()) return e->elId;
    if (const auto* e = event.getIf<SecureCodeCreationEvent>()) return e->elId;
    if (const auto* e = event.getIf<FolderCreationEvent>()) return e->elId;
    if (const auto* e = event.getIf<ConnectorAccountCreationEvent>()) return e->elId;
    if (const auto* e = event.getIf<IbanCreationEvent>()) return e->elId;
    if (const auto* e = event.getIf<CreditCardCreationEvent>()) return e->elId;
    return std::nullopt;
}

TessarynEvent proRenamedEvent(const TessarynEvent& event, const QHash<QString, QString>& renaming) {
    if (renaming.isEmpty() || event.isUnknown()) return event;
    // Working on the JSON form covers every known kind that has these keys, with no case for each
    // event type.
    Json map = event.toJson();
    bool renamed = false;
    for (const char* key : {"elId", "parentID"}) {
        if (!map.contains(key) || !map.at(key).is_string()) continue;
        const QString id = QString::fromStdString(map.at(key).get<std::string>());
        const qsizetype slash = id.lastIndexOf(u'/');
        const QString local = slash < 0 ? id : id.mid(slash + 1);
        // Looked up once, not followed further: with 5 to 6 and 6 to 7 in the renaming, "sv12/5"
        // becomes "sv12/6" and not "sv12/7".
        const auto found = renaming.constFind(local);
        if (found == renaming.constEnd()) continue;
        const QString prefix = slash < 0 ? QString() : id.left(slash + 1);
        map[key] = (prefix + *found).toStdString();
        renamed = true;
    }
    // An event with no matching id is returned as it came, without the round trip through JSON.
    return renamed ? TessarynEvent::fromJson(map) : event;
}

bool proUploadCreationsFoundIn(const RawProVaultContent& server, const RawProVaultContent& uploaded,
                               std::span<const TessarynEvent> carried, const IdRemapping& renaming) {
    return proCreationsFoundIn(server, uploaded, carried, renaming);
}

bool proUploadCreationsFoundIn(const RawProSharedVaultContent& server, const RawProSharedVaultContent& uploaded,
                               std::span<const TessarynEvent> carried, const IdRemapping& renaming) {
    return proCreationsFoundIn(server, uploaded, carried, renaming);
}

QStringList proEditedElementNames(const RawProSharedVaultContent& server, const RawProSharedVaultContent& local,
                                  const std::vector<TessarynEvent>& events) {
    QStringList names;
    QSet<QString> seen;
    for (const TessarynEvent& event : events) {
        if (event.isUnknown()) continue;
        const Json map = event.toJson();
        const auto found = map.find("elId");
        if (found == map.end() || !found->is_string()) continue;
        const QString id = proUnprefixed(QString::fromStdString(found->get<std::string>()));
        if (seen.contains(id)) continue;
        // Marked before the name is looked up, so an element neither content holds is searched for
        // once, however many events concern it.
        seen.insert(id);
        std::optional<QString> name = proElementName(server, id);
        if (!name) name = proElementName(local, id);
        if (name) names << *name;
    }
    return names;
}

// IBAN and credit card creations give none here although proCreatedElementId accepts them, so an
// id from that function does not imply that a deletion exists. The id is kept whole, prefix
// included.
std::optional<TessarynEvent> proDeletionUndoing(const TessarynEvent& creation) {
    if (const auto* e = creation.getIf<InternetAccountCreationEvent>()) return InternetAccountDeletionEvent{e->elId};
    if (const auto* e = creation.getIf<SecureCodeCreationEvent>()) return SecureCodeDeletionEvent{e->elId};
    if (const auto* e = creation.getIf<ConnectorAccountCreationEvent>()) return ConnectorAccountDeletionEvent{e->elId};
    if (const auto* e = creation.getIf<FolderCreationEvent>()) return FolderDeletionEvent{e->elId};
    return std::nullopt;
}
