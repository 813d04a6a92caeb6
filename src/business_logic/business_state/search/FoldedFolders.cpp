/*
 * Keeps the set of folded folders as an immutable shared set and saves it per vault through a
 * replaceable Storage. Loading awaits the read, then filters the result against the folder list;
 * edits publish a new set first and save it afterwards, because persistNewState() takes what it
 * writes from valueNotifier.
 */
#include "business_logic/business_state/search/FoldedFolders.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/FireAndForget.h"

#include <optional>
#include <utility>

namespace {

// A free coroutine with parameters by value: they are copied into its frame, so it needs nothing
// of the FoldedFolders that started it. Without a vault there is no index to write under, and it
// ends at once.
QCoro::Task<> foldedFoldersWrite(FoldedFolders::Storage storage, std::optional<CurrentVault> vault,
                                 QSet<QString> folded) {
    if (!vault) co_return;
    co_await storage.write(vault->index, std::move(folded));
}

}  // namespace

FoldedFolders::Storage FoldedFolders::settingsStorage() {
    return Storage{
        [](int64_t index) { return FoldingStatePersistor::getFoldingState(index); },
        [](int64_t index, QSet<QString> folded) { return FoldingStatePersistor::setFoldingState(index, std::move(folded)); },
    };
}

FoldedFolders::FoldedFolders(Storage storage)
    : valueNotifier(std::make_shared<const FolderIdSet>(), QStringLiteral("FoldedFolders")),
      m_storage(std::move(storage)) {}

QCoro::Task<> FoldedFolders::initForCurrentVault() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) {
        valueNotifier.setValue(std::make_shared<const FolderIdSet>());
        co_return;
    }
    const QSet<QString> stored = co_await m_storage.read(vault->index);
    // A quick switch of vault: this set belongs to a vault no longer shown.
    if (currentVault().value() != vault) co_return;

    auto set = std::make_shared<FolderIdSet>();
    // The folder list must already be the vault's own: a stored identifier missing from it is
    // treated as a folder that no longer exists and leaves the setting too.
    for (const FolderStatePtr& folder : *folderListState().value())
        if (stored.contains(folder->id())) set->add(folder->id());
    // With a, b and c stored and only a and c in the list, the set holds 2 against 3, so the
    // shorter set is written back.
    const bool pruned = set->size() != static_cast<std::size_t>(stored.size());
    valueNotifier.setValue(std::move(set));
    if (pruned) persistNewState();
}

void FoldedFolders::switchFolderState(const QString& folderId) {
    // Works on a copy, since readers may still hold the published set, and a new pointer is what
    // marks the change.
    auto next = std::make_shared<FolderIdSet>(*valueNotifier.value());
    if (next->contains(folderId)) next->remove(folderId);
    else next->add(folderId);
    valueNotifier.setValue(std::move(next));
    persistNewState();
}

void FoldedFolders::bulkSetFoldingState(FolderIdSet set) {
    valueNotifier.setValue(std::make_shared<const FolderIdSet>(std::move(set)));
    persistNewState();
}

void FoldedFolders::persistNewState() {
    // Everything the write needs is taken now: the task may outlive this object.
    fireAndForget(foldedFoldersWrite(m_storage, currentVault().value(), valueNotifier.value()->toSet()),
                  QStringLiteral("FoldedFolders.doPersist"));
}

FoldedFolders& foldedFolders() {
    static FoldedFolders instance;
    return instance;
}
