#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include "business_logic/services/foundation/NotImplementedError.h"

QCoro::Task<> subStoryClearAllLocalVaultData(int64_t) {
    throw NotImplementedError("subStoryClearAllLocalVaultData is not built yet");
}

QCoro::Task<> subStoryDeleteProVaultFromVaultListAndLocalData(int64_t) {
    throw NotImplementedError("subStoryDeleteProVaultFromVaultListAndLocalData is not built yet");
}

QCoro::Task<> subStoryDeleteProVaultFromVaultListAndLocalData(int64_t, const SyncScope&) {
    throw NotImplementedError("subStoryDeleteProVaultFromVaultListAndLocalData is not built yet");
}
