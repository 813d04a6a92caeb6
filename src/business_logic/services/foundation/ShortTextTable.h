#pragma once

// A table sharing the texts of short values met many times in one large JSON
// text (a folder identifier, a login, an algorithm's name): from its second
// sighting such a value comes back as the same shared QString, one allocation
// instead of thousands. Not for secrets: a secret must never sit in a table.

#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

class ShortTextTable {
public:
    // The longest bytes shared.
    static constexpr std::size_t kMaxBytes = 46;

    ShortTextTable();
    ~ShortTextTable();
    ShortTextTable(const ShortTextTable&) = delete;
    ShortTextTable& operator=(const ShortTextTable&) = delete;

    // The text of bytes that are UTF-8 text as they stand (no escape is
    // decoded), shared when met before: true with the text in out. False (out
    // untouched) when the bytes are longer than kMaxBytes or hold a backslash.
    // The 8 bytes after `bytes` must be readable (their values do not matter).
    bool text(std::string_view bytes, QString& out);

    // The text of UTF-8 bytes: ASCII widened directly, anything else through
    // the common decoder (byte-order mark kept, bad sequences replaced).
    static QString decode(std::string_view utf8);

private:
    // For each hash slot, the bytes met last (a copy, compared without going
    // back to where they were read) and, once met again, their shared text;
    // credit counts recent uses of that text, which bytes met once do not
    // displace while it lasts.
    struct Slot {
        QString text;  // null until the bytes are met a second time
        unsigned char size = 0;
        unsigned char credit = 0;
        bool used = false;
        char raw[kMaxBytes];
    };
    std::unique_ptr<Slot[]> m_slots;  // allocated at the first text
};
