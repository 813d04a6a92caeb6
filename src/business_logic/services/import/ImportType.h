#pragma once

// The kinds of file the import reads.

#include <QString>

enum class ImportType { csv, keepass, xlsx, json };

// By the end of the whole path, case-sensitively: ".xml" keepass, ".xlsx"
// xlsx, ".json" json, anything else csv (".JSON" too).
ImportType importTypeFromFilename(const QString& name);
