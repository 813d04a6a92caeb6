#pragma once

// Strict UTF-8 decoding of the imported text files (CSV, KeePass, JSON): a
// malformed byte sequence is an error, never a replacement character.

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// The offset of the first byte of the first malformed UTF-8 sequence (a stray
// continuation byte, an overlong form, an encoded surrogate, a code point above
// U+10FFFF, a sequence cut by the end), or none when every byte is well formed.
std::optional<int64_t> firstMalformedUtf8Byte(QByteArrayView bytes);

enum class LeadingByteOrderMark { keep, skip };

// The text of the bytes; a leading byte-order mark stays as U+FEFF (keep) or is
// dropped (skip, once). ImportFileNotUtf8Exception at the first malformed byte.
QString decodeStrictUtf8(QByteArrayView bytes, LeadingByteOrderMark mark);

// The bytes after one leading byte-order mark, once checked as above: the text
// of a reader that works on UTF-8 itself.
QByteArrayView checkedUtf8WithoutByteOrderMark(QByteArrayView bytes);
