/*
 * Turns a biometry status into its text form by joining a fixed prefix to the name of the matching
 * enumerator.
 */
#include "tessaryn_core_platform_interface/BiometryAvailabilityStatus.h"

QString biometryAvailabilityStatusTextForm(BiometryAvailabilityStatus status) {
    // Stands for a value outside the enumerators, which a cast can produce.
    const char* name = "notAvailable";
    switch (status) {
        case BiometryAvailabilityStatus::notAvailable: name = "notAvailable"; break;
        case BiometryAvailabilityStatus::availableNotEnrolled: name = "availableNotEnrolled"; break;
        case BiometryAvailabilityStatus::availableAndEnrolled: name = "availableAndEnrolled"; break;
    }
    return QStringLiteral("BiometryAvailabilityStatus.") + QString::fromLatin1(name);
}
