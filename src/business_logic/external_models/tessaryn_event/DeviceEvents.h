#pragma once

// Events that keep the devices and the master password of a personal vault;
// they stand only in the vault's own log. The password backup key and the
// master password are secrets. Integer fields accept any JSON number, cut
// toward zero.

#include "business_logic/external_models/tessaryn_event/EventShapes.h"

// The key in force is that of the last such event of the log.
TESSARYN_SINGLE_FIELD_EVENT(PasswordBackupKeyGenerationEvent, "generatePasswordBackupKey", QString, passwordBackupKey,
                            secretField);

struct DeviceAdditionEvent {
    static constexpr std::string_view tag = "addDevice";
    int64_t deviceIndex = 0;
    QString name;
    QString appVersion;
    DateTimeValue date;
    static constexpr auto fields() {
        using E = DeviceAdditionEvent;
        return std::tuple{field("deviceIndex", &E::deviceIndex), field("name", &E::name),
                          field("appVersion", &E::appVersion), field("date", &E::date)};
    }
    bool operator==(const DeviceAdditionEvent&) const = default;
};

struct MasterPasswordUpdate {
    static constexpr std::string_view tag = "updateMasterPassword";
    int64_t deviceIndex = 0;
    QString masterPwd;
    DateTimeValue date;
    static constexpr auto fields() {
        using E = MasterPasswordUpdate;
        return std::tuple{field("deviceIndex", &E::deviceIndex), secretField("masterPwd", &E::masterPwd),
                          field("date", &E::date)};
    }
    bool operator==(const MasterPasswordUpdate&) const = default;
};

TESSARYN_SINGLE_FIELD_EVENT(DeviceRemovalEvent, "removeDevice", int64_t, index, field);
