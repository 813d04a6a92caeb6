#pragma once

#include <QCoroTask>

#include <cstdint>

// True when the vault's offline cache file exists (an empty file counts).
QCoro::Task<bool> hasOfflineCache(int64_t vaultIndex);
