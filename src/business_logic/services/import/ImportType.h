#pragma once

// The kinds of file the import reads.

enum class ImportType { csv, keepass, xlsx, json };
