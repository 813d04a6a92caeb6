#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"

#include "business_logic/services/foundation/Json.h"

#include <QSet>

#include <type_traits>

namespace {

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
    bool anyHeld = false;
    for (const TessarynEvent& event : carried) {
        const std::optional<QString> created = proCreatedElementId(event);
        if (!created) continue;
        const QString local = proUnprefixed(*created);
        const QString sent = renaming.value(local, local);
        // none: the upload no longer held it (deleted by a later edit it carried).
        std::optional<bool> alike;
        proForEachItemList(server, uploaded, [&](const auto& serverList, const auto& uploadedList) {
            if (alike) return;
            const auto* uploadedElement = proFindElement(uploadedList, sent);
            if (!uploadedElement) return;
            const auto* serverElement = proFindElement(serverList, sent);
            alike = serverElement && *serverElement == *uploadedElement;
        });
        if (!alike) continue;
        if (!*alike) return false;
        anyHeld = true;
    }
    return anyHeld;
}

std::optional<QString> proElementName(const RawProSharedVaultContent& content, const QString& id) {
    std::optional<QString> name;
    proForEachItemList(content, content, [&](const auto& list, const auto&) {
        if (name) return;
        if (const auto* element = proFindElement(list, id)) name = element->name;
    });
    return name;
}

}  // namespace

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
    Json map = event.toJson();
    bool renamed = false;
    for (const char* key : {"elId", "parentID"}) {
        if (!map.contains(key) || !map.at(key).is_string()) continue;
        const QString id = QString::fromStdString(map.at(key).get<std::string>());
        const qsizetype slash = id.lastIndexOf(u'/');
        const QString local = slash < 0 ? id : id.mid(slash + 1);
        const auto found = renaming.constFind(local);
        if (found == renaming.constEnd()) continue;
        const QString prefix = slash < 0 ? QString() : id.left(slash + 1);
        map[key] = (prefix + *found).toStdString();
        renamed = true;
    }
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
        seen.insert(id);
        std::optional<QString> name = proElementName(server, id);
        if (!name) name = proElementName(local, id);
        if (name) names << *name;
    }
    return names;
}
