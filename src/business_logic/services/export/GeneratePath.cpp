#include "business_logic/services/export/GeneratePath.h"

#include "business_logic/external_models/element_id/ElementId.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

using ExportFolderIndex = QHash<QString, const FolderState*>;

// Whether the chain of parents from id loops before it reaches a folder at
// the top, a missing folder or "0_0". One walk settles every folder it
// passes (they all share its outcome), kept in `known`.
bool exportPathHasCycle(const QString& id, const ExportFolderIndex& index, QHash<QString, bool>& known) {
    QStringList walked;
    QSet<QString> seen;
    QString current = id;
    bool loops = false;
    while (true) {
        const auto settled = known.constFind(current);
        if (settled != known.constEnd()) {
            loops = *settled;
            break;
        }
        if (current == elementid::kRoot) break;
        const auto found = index.constFind(current);
        if (found == index.constEnd() || (*found)->parentID() == elementid::kRoot) break;
        if (seen.contains(current)) {
            loops = true;
            break;
        }
        seen.insert(current);
        walked.append(current);
        current = (*found)->parentID();
    }
    for (const QString& folder : walked) known.insert(folder, loops);
    return loops;
}

}  // namespace

// Walks up iteratively (a deep chain cannot exhaust the stack) and joins the
// segments from the top. Each folder is entered at most once: a walk that
// comes back to a folder it already named (a loop met at a shared vault's
// root folder itself) ends there.
QString generatePath(const QString& parentID, std::span<const FolderStatePtr> folders) {
    if (folders.empty()) return QString();
    ExportFolderIndex index;
    index.reserve(static_cast<qsizetype>(folders.size()));
    for (const FolderStatePtr& folder : folders) {
        if (folder && !index.contains(folder->id())) index.insert(folder->id(), folder.get());
    }

    QStringList segments;
    QSet<QString> named;
    QHash<QString, bool> loops;
    QString current = parentID;
    while (true) {
        if (current == elementid::kRoot) break;
        const auto found = index.constFind(current);
        if (found == index.constEnd()) {
            // A missing folder above a named one contributes the leading "/".
            if (!segments.isEmpty()) segments.append(QString());
            break;
        }
        if (named.contains(current)) break;
        named.insert(current);
        const FolderState& folder = **found;
        QString segment = folder.name();
        segment.replace(u'/', u'\\');
        segments.append(segment);
        if (folder.parentID() == elementid::kRoot) break;
        if (exportPathHasCycle(current, index, loops)) {
            if (!elementid::isShared(folder.id())) break;
            current = elementid::vaultRoot(folder.id());
        } else {
            current = folder.parentID();
        }
    }
    std::reverse(segments.begin(), segments.end());
    return segments.join(u'/');
}
