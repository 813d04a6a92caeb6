#pragma once

// Element identifiers: texts naming the items and folders of a vault.
//   "3_12"        element of a personal vault (device index, counter)
//   "1_3_5"       element inside a personal shared vault (recipient, device, counter)
//   "42"          element of a Pro vault or Pro shared vault (counter)
//   "0_0"         the root folder of every vault
//   "3_17/1_3_5"  an element of a shared vault as the holding vault sees it:
//   "sv12/7"      the shared vault's key, "/", the identifier inside it
// The key of a personal shared vault is the identifier of its creation event;
// the key of a Pro shared vault is "sv" and its decimal server identifier.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace elementid {

inline const QString kRoot = QStringLiteral("0_0");

// True when the identifier contains "/".
bool isShared(const QString& id);
// The text before the first "/" (the whole identifier when there is none), less
// its first occurrence of "sv": "sv12/7" gives "12", "3_17/1_3_5" gives "3_17".
QString parentSharedVaultID(const QString& id);
// The text after the last "/" (the whole identifier when there is none).
QString elementIDInSharedVault(const QString& id);
// The root folder of the vault holding the element: "<key>/0_0" for a shared
// identifier, "0_0" otherwise.
QString vaultRoot(const QString& id);

// parentSharedVaultID read as the decimal server identifier of a Pro shared
// vault; nullopt unless the whole text is a decimal integer.
std::optional<int64_t> parentSharedVaultServerId(const QString& id);

// The decimal numbers of an identifier without "/" joined by "_" ("3_12" gives
// {3, 12}, "42" gives {42}); nullopt when any part is not a decimal integer.
std::optional<std::vector<int64_t>> numericParts(const QString& id);

}  // namespace elementid

// The identifier under which an element of a Pro shared vault shows in its Pro
// vault: "sv", the server identifier, "/", the element identifier ("sv12/7").
QString stateID(int64_t sharedVaultId, const QString& elementId);
