#pragma once

// Which password-encrypted text format a text, or a Pro server's password
// challenge, uses.

#include <QString>
#include <QStringView>

enum class PasswordEncryptedDataFormat { deprecatedP002, p003 };

// "PasswordEncryptedDataFormat." followed by the value's name.
QString toString(PasswordEncryptedDataFormat format);

namespace XPasswordEncryptedDataFormat {
// By the text's beginning: "formatP002…" gives deprecatedP002, "formatP003…"
// gives p003; anything else raises NotImplementedError.
PasswordEncryptedDataFormat fromString(QStringView text);
}  // namespace XPasswordEncryptedDataFormat
