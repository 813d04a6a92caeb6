#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"

#include "business_logic/services/foundation/Json.h"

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
