#pragma once

// The folded folders of the current vault's tree: loaded from the vault's
// setting when the vault screen opens, written back after each change. A
// plain observable value (nothing is derived from it); every change publishes
// a new set (compared by identity).

#include "business_logic/business_state/search/FolderIdSet.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

using FolderIdSetPtr = std::shared_ptr<const FolderIdSet>;

class FoldedFolders {
public:
    // Where the folded set of a vault is kept (the vault's setting by default).
    struct Storage {
        std::function<QCoro::Task<QSet<QString>>(int64_t index)> read;
        std::function<QCoro::Task<>(int64_t index, QSet<QString> folded)> write;
    };
    static Storage settingsStorage();

    explicit FoldedFolders(Storage storage = settingsStorage());
    FoldedFolders(const FoldedFolders&) = delete;
    FoldedFolders& operator=(const FoldedFolders&) = delete;

    // Empty at start.
    ObservableValue<FolderIdSetPtr> valueNotifier;

    // Without a current vault: an empty set. Otherwise reads the vault's
    // stored set and publishes the folders of folderListState, in that list's
    // order, that it names, unless another vault became current meanwhile
    // (then nothing is published). When stored folders no longer exist the
    // pruned set is written back. A failed read leaves the set as it was and
    // ends the task with that failure.
    QCoro::Task<> initForCurrentVault();

    // Folds a folder that is open, opens one that is folded; then writes the set.
    void switchFolderState(const QString& folderId);
    // Replaces the whole set (fold or open everything); then writes it.
    void bulkSetFoldingState(FolderIdSet set);

private:
    // Starts writing the current set for the current vault, without waiting;
    // a failure is reported under "FoldedFolders.doPersist".
    void persistNewState();

    Storage m_storage;
};

// The one instance of the run, created at first use.
FoldedFolders& foldedFolders();
