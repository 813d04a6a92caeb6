#pragma once

#include <QString>

// Outcome of asking the Pro server for a master-password reset ("resetStatus"
// mail_sent, pending_admin_check).
enum class PasswordResetRequestStatus { mailSent, pendingAdminCheck };

// "PasswordResetRequestStatus.pendingAdminCheck".
QString toString(PasswordResetRequestStatus value);
