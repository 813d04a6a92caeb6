/*
 * Gives a reset status as text, prefixed with the enum's name; any value other than mailSent reads
 * as pendingAdminCheck.
 */
#include "business_logic/external_models/password_reset_request_status/PasswordResetRequestStatus.h"

QString toString(PasswordResetRequestStatus value) {
    return QStringLiteral("PasswordResetRequestStatus.") +
           (value == PasswordResetRequestStatus::mailSent ? QStringLiteral("mailSent")
                                                          : QStringLiteral("pendingAdminCheck"));
}
