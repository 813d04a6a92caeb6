#pragma once

// What the import readers accept at most. A file that passes one of these
// limits fails with ImportFileUnreadableException naming the limit, raised
// before the memory of the thing counted is taken.

#include "business_logic/business_state/exceptions/ImportExceptions.h"

#include <cstdint>

namespace importlimits {

// Bytes of one imported file.
inline constexpr int64_t kMaxFileBytes = int64_t{100} << 20;
// Inflated bytes of one part of a workbook (declared or actually read).
inline constexpr int64_t kMaxZipEntryBytes = int64_t{100} << 20;
// Inflated bytes read from all the parts of one workbook together.
inline constexpr int64_t kMaxWorkbookBytes = int64_t{400} << 20;
// Rows of one file (data rows of a CSV file, rows of all sheets of a workbook,
// entries of a KeePass file, objects of a JSON file).
inline constexpr int64_t kMaxRows = 200'000;
// Columns of one row or sheet.
inline constexpr int64_t kMaxColumns = 16'384;
// Characters (UTF-16 code units) of one cell, value or name.
inline constexpr int64_t kMaxCellCharacters = 1'000'000;

// Characters of the folder paths a file's nested groups make, all together
// (a path repeats the names of the folders above it).
inline constexpr int64_t kMaxFolderPathCharacters = 16'000'000;
// Folders one import creates.
inline constexpr int64_t kMaxCreatedFolders = 200'000;

// The names the errors give.
inline constexpr const char* kFileBytesName = "file size";
inline constexpr const char* kZipEntryBytesName = "workbook part size";
inline constexpr const char* kWorkbookBytesName = "workbook size";
inline constexpr const char* kRowsName = "row count";
inline constexpr const char* kColumnsName = "column count";
inline constexpr const char* kCellCharactersName = "cell length";
inline constexpr const char* kFolderPathCharactersName = "folder paths length";
inline constexpr const char* kCreatedFoldersName = "folder count";

// Raises the error of a passed limit: "<name> over the limit".
[[noreturn]] inline void throwLimitPassed(const char* name) {
    throw ImportFileUnreadableException(QString::fromLatin1(name) + QStringLiteral(" over the limit"));
}

}  // namespace importlimits
