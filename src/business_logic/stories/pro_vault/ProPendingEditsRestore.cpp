/*
 * Fits edits restored from disk to freshly loaded content in two passes. The first works out, on a
 * scratch copy, which restored creations the content already holds. The second walks the edits in
 * order, drops those creations, renumbers the others from the content's counter and applies the
 * result to the real content. Both content types go through the same templates, and the order of
 * the edits matters because later ones may refer to elements created earlier.
 */
#include "business_logic/stories/pro_vault/ProPendingEditsRestore.h"

#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"

#include <QSet>

#include <cstdint>
#include <string>

namespace {

// The element of a content's JSON form with that identifier (in any of its lists), or null.
const Json* pendingRestoreElementOf(const Json& content, const std::string& id) {
    // Each array directly under the content is searched, whatever its key, and the first match
    // wins. The result points into content, so it is valid only while content lives unchanged.
    for (const auto& [key, list] : content.items()) {
        if (!list.is_array()) continue;
        for (const Json& element : list) {
            if (!element.is_object()) continue;
            const auto found = element.find("id");
            if (found != element.end() && found->is_string() && found->template get<std::string>() == id) return &element;
        }
    }
    return nullptr;
}

void pendingRestoreRemoveElement(Json& content, const std::string& id) {
    for (auto& [key, list] : content.items()) {
        if (!list.is_array()) continue;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (!it->is_object()) continue;
            const auto found = it->find("id");
            if (found != it->end() && found->is_string() && found->template get<std::string>() == id) {
                // The erase invalidates the iterator, so the function leaves at once; only the
                // first match is removed.
                list.erase(it);
                return;
            }
        }
    }
}

// The two content types name their counter differently; these overloads give the template one
// writable access to it.
int64_t& pendingRestoreCounter(RawProVaultContent& content) { return content.lastElementIndex; }
int64_t& pendingRestoreCounter(RawProSharedVaultContent& content) { return content.lastElementID; }

// The creations whose element the content holds exactly as the restored edits
// leave it: the edits are replayed on a copy without those elements, and the
// results compared.
template <typename Content>
QSet<QString> pendingRestoreUploadedCreations(const Content& content, const std::vector<TessarynEvent>& restored) {
    const Json loaded = content.toJson();
    QSet<QString> candidates;
    Json stripped = loaded;
    for (const TessarynEvent& event : restored) {
        const std::optional<QString> id = proCreatedElementId(event);
        if (!id || !pendingRestoreElementOf(loaded, id->toStdString())) continue;
        candidates.insert(*id);
        pendingRestoreRemoveElement(stripped, id->toStdString());
    }
    QSet<QString> uploaded;
    if (candidates.isEmpty()) return uploaded;
    Content scratch = Content::fromJson(stripped);
    // All the edits are replayed, not just the creations, because a later edit may change a
    // created element and the comparison needs its final form.
    for (const TessarynEvent& event : restored) scratch.applyEventOrSkip(event);
    const Json replayed = scratch.toJson();
    for (const QString& id : candidates) {
        const Json* before = pendingRestoreElementOf(loaded, id.toStdString());
        const Json* after = pendingRestoreElementOf(replayed, id.toStdString());
        if (before && after && *before == *after) uploaded.insert(id);
    }
    return uploaded;
}

template <typename Content>
ProRestoredEdits pendingRestoreInto(Content& content, const std::vector<TessarynEvent>& restored) {
    ProRestoredEdits result;
    if (restored.empty()) return result;
    const QSet<QString> uploaded = pendingRestoreUploadedCreations(content, restored);
    // Read once before the loop, so applying an event cannot shift the numbering. With a counter
    // of 8 and creations 7 and 8 not found uploaded, they become 9 and 10, and a later edit of 7
    // goes to 9.
    const int64_t base = pendingRestoreCounter(content);
    int64_t created = 0;
    IdRemapping renaming;
    for (const TessarynEvent& event : restored) {
        if (const std::optional<QString> id = proCreatedElementId(event)) {
            if (uploaded.contains(*id)) {
                // No renaming is recorded here, so later edits of this element keep its identifier
                // and are still applied and returned.
                ++result.droppedCreations;
                continue;
            }
            ++created;
            renaming.insert(*id, QString::number(base + created));
        }
        TessarynEvent renamed = proRenamedEvent(event, renaming);
        content.applyEventOrSkip(renamed);
        result.events.push_back(std::move(renamed));
    }
    // The counter is only ever raised here, in case applying the events has already moved it
    // further.
    if (base + created > pendingRestoreCounter(content)) pendingRestoreCounter(content) = base + created;
    return result;
}

}  // namespace

ProRestoredEdits restoreProPendingEdits(RawProVaultContent& content, const std::vector<TessarynEvent>& restored) {
    return pendingRestoreInto(content, restored);
}

ProRestoredEdits restoreProPendingEdits(RawProSharedVaultContent& content, const std::vector<TessarynEvent>& restored) {
    return pendingRestoreInto(content, restored);
}
