#include "business_logic/stories/pro_vault/CreateProVaultStory.h"

#include "business_logic/services/foundation/NotImplementedError.h"

QCoro::Task<> CreateProVaultStory::storyCreateProVaultWithPreconfig(OnError, OnDnsLookupFailure,
                                                                    OnNoPreconfiguration, OnServerNotFound,
                                                                    OnSuccess) {
    throw NotImplementedError("CreateProVaultStory.storyCreateProVaultWithPreconfig is not built yet");
    co_return;
}

QCoro::Task<> CreateProVaultStory::storyCreateProVaultWithUrl(QString, OnServerNotFound, OnError,
                                                              OnDnsLookupFailure, OnSuccess) {
    throw NotImplementedError("CreateProVaultStory.storyCreateProVaultWithUrl is not built yet");
    co_return;
}
