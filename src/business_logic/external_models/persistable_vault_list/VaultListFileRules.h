#pragma once

// The rules the file layer applies to the vault list file ("vaults.json" under
// the common file-name prefix), as pure functions: the file layer reads the
// text, lists the vault indexes that still have files on disk, calls these and
// then does the writing (atomically) that the outcome asks for.
//
// Reading a text:
//  - 2 characters or fewer: the empty vault list;
//  - otherwise JSON read with PersistableVaultList::fromJson; a missing key, a
//    wrong type or a top level that is not an object fails the read (raised);
//  - a JSON syntax error is repaired by dropping characters from the end until
//    the text parses or is 2 characters or fewer (then: the empty list). So
//    trailing garbage after a valid object is dropped. Nothing else is damage:
//    a number beyond the range of a double fails the read like a wrong type,
//    and an escaped surrogate without its other half reads as U+FFFD.
// Safety rules kept by every outcome:
//  - a damaged text is handed back whole so that it is copied aside before the
//    repaired list is written over it; the log line names only its length and
//    the position of the first syntax error, never its content;
//  - nextVaultIndex is raised above every index in the list and every index
//    that still has files, so that a new vault never takes over (and
//    overwrites) the files of an existing or forgotten one.

#include "business_logic/external_models/persistable_vault_list/PersistableVaultList.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VaultListReadOutcome {
    PersistableVaultList list;
    // The file must be written with `list` (after damagedOriginal, if any, has
    // been copied aside): it was missing, repaired, or its next index was raised.
    bool mustPersist = false;
    // The text as read, when it had to be repaired.
    std::optional<std::string> damagedOriginal;
    // The line for the local log when the text was repaired.
    std::optional<QString> logLine;
};

namespace VaultListFileRules {

inline constexpr const char* kLogPrefix = "Vault list file bad format exception : ";

// The compact JSON text written to the file.
std::string toText(const PersistableVaultList& list);

// No file: the empty list (with a safe next index), to be written.
VaultListReadOutcome readMissingFile(const std::vector<int64_t>& indexesWithFiles);

// The file's text (UTF-8). Raises JsonTypeError / JsonFormatError when the text
// parses but is not a vault list object, or holds a number out of range.
VaultListReadOutcome readText(std::string_view text, const std::vector<int64_t>& indexesWithFiles);

// list with nextVaultIndex raised above every index of its descriptions and of
// indexesWithFiles (never lowered).
PersistableVaultList withSafeNextIndex(const PersistableVaultList& list, const std::vector<int64_t>& indexesWithFiles);

// The length of the longest prefix of text, longer than 2 characters, that is
// a complete JSON text whose numbers all fit a double, or none; never raises
// (a damaged file is repaired, whatever it holds). The result of the
// one-character-at-a-time repair, computed without re-parsing every prefix
// where the structure allows.
std::optional<std::size_t> longestParsablePrefix(std::string_view text);

}  // namespace VaultListFileRules
