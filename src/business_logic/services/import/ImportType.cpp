/*
 * Picks the import kind from the name's ending alone; the file's content plays no part.
 */
#include "business_logic/services/import/ImportType.h"

ImportType importTypeFromFilename(const QString& name) {
    if (name.endsWith(QLatin1String(".xml"))) return ImportType::keepass;
    if (name.endsWith(QLatin1String(".xlsx"))) return ImportType::xlsx;
    if (name.endsWith(QLatin1String(".json"))) return ImportType::json;
    return ImportType::csv;
}
