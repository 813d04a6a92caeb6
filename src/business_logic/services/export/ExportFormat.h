#pragma once

// The formats of an export file, in the order the screen offers them.

#include <QString>

enum class ExportFormat { csv, xlsx, pdf, json };

// "csv", "xlsx", "pdf", "json".
QString exportFormatExtension(ExportFormat format);
