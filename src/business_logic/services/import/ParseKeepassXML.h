#pragma once

// The reader of KeePass XML exports.

#include "business_logic/services/import/CSVParseResult.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

// The internet accounts of the export's entries, in document order (each
// group's entries and sub-groups before the group's next sibling).
//  - The root element must be "KeePassFile" (NotKeepassFileException); its first
//    "Root" child holds the groups (none: no rows).
//  - A group's path is its parent's path, "/" and the text of its first "Name"
//    child with every "/" written as a backslash (the name alone at the top; a
//    group without a name keeps its parent's path).
//  - An entry's direct "String" children map their first "Key" text to their
//    first "Value" text (a later key wins): "Title", "UserName", "Password",
//    "Notes", "URL"; the one-time key from the "TimeOtp-*" strings, else from a
//    valid "otp" link, written as an "otpauth://totp/" address.
//  - History, deleted objects, metadata and anything else are skipped; so is
//    the recycle bin (the group named by Meta/RecycleBinUUID unless
//    Meta/RecycleBinEnabled is "False") with everything under it.
// Failures: ImportFileUnreadableException for malformed XML, a document type
// declaration, a "String" without "Key" or "Value", a value marked
// Protected="True" (the encrypted inner document of a database, not an
// export) or a limit passed; JsonFormatError for a bad one-time key length or
// period. Nothing is given when anything fails.
std::vector<CSVParseResult> parseKeepassXML(const QString& text);

// The same over bytes already checked as UTF-8 (without a leading byte-order
// mark), read a block at a time; a declared encoding other than UTF-8 is not
// followed (the bytes are read as UTF-8, as the text form above reads them).
std::vector<CSVParseResult> parseKeepassXMLUtf8(QByteArrayView utf8);
