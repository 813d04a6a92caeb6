#pragma once

// Whether the machine can unlock a vault with biometry. This desktop platform
// always answers notAvailable.

#include <QString>

enum class BiometryAvailabilityStatus {
    notAvailable,
    // A sensor exists but nothing is enrolled.
    availableNotEnrolled,
    availableAndEnrolled,
};

// "BiometryAvailabilityStatus." followed by the value's name.
QString biometryAvailabilityStatusTextForm(BiometryAvailabilityStatus status);
