/*
 * Copies a device record into its display form and writes that as text.
 */
#include "business_logic/business_to_ui_model/PersoDeviceState.h"

#include "business_logic/services/foundation/TextForm.h"

// Values are matched by position, so their order must follow the member declarations.
PersoDeviceState PersoDeviceState::fromDTO(const DeviceDTO& dto) {
    return {dto.index, dto.name, dto.appVersion, dto.creationDate};
}

QString PersoDeviceState::toString() const {
    return TextForm(QStringLiteral("DeviceState"))
        .field("index", index)
        .field("name", name)
        .field("appVersion", appVersion)
        .field("creationDate", creationDate)
        .str();
}
