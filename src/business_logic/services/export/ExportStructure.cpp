#include "business_logic/services/export/ExportStructure.h"

QString ExportStructure::toString() const {
    return QStringLiteral("ExportStructure(name: %1, urls: [%2], username: %3, password: ***, note: ***, folder: %4, "
                          "totp: ***)")
        .arg(name, urls.join(QStringLiteral(", ")), username, folder);
}
