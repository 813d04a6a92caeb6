/*
 * Maps each export format to its lower-case file extension, without a dot; a value outside the
 * enumeration gives a null QString.
 */
#include "business_logic/services/export/ExportFormat.h"

QString exportFormatExtension(ExportFormat format) {
    switch (format) {
        case ExportFormat::csv: return QStringLiteral("csv");
        case ExportFormat::xlsx: return QStringLiteral("xlsx");
        case ExportFormat::pdf: return QStringLiteral("pdf");
        case ExportFormat::json: return QStringLiteral("json");
    }
    return QString();
}
