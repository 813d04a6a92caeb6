/*
 * Turns a KeePass XML export into account rows in two phases. The walk first collects groups and
 * entries into two flat vectors, in which a group names its parent, and an entry its group, by
 * index. Once the document has been read to its end, a pass over the groups works out paths and
 * recycle bin membership, and the entries that remain get their folder and become the result. The
 * wait is needed because a group's name may follow its sub-groups and the metadata may follow the
 * groups. Both public functions end in the same walk and differ in how the reader is fed.
 */
#include "business_logic/services/import/ParseKeepassXML.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"
#include "business_logic/services/import/ImportLimits.h"
#include "business_logic/services/import/ImportXml.h"
#include "business_logic/services/totp/TotpStories.h"

#include <QBuffer>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>

#include <optional>

namespace {

// Groups refer to each other by index, not by pointer, because the vector holding them moves its
// elements as it grows. A parent's index is lower than its child's; -1 means directly under
// "Root".
struct KeepassGroup {
    int parent = -1;
    // Unset differs from empty: under "Work", a group without a name has the path "Work", one with
    // an empty name has "Work/".
    std::optional<QString> name;
    std::optional<QString> uuid;
    // Filled once the whole document is read.
    std::optional<QString> path;
    std::optional<bool> inRecycleBin;
};

struct KeepassEntry {
    int group = -1;
    CSVParseResultInternetAccount row;
};

struct KeepassMeta {
    std::optional<QString> recycleBinUuid;
    std::optional<QString> recycleBinEnabled;
};

bool isStart(const QXmlStreamReader& reader, QLatin1StringView name) {
    return reader.tokenType() == QXmlStreamReader::StartElement && reader.name() == name;
}

// Once a field is set its condition fails, so a repeated element falls through to the skip and the
// first one counts.
KeepassMeta readMeta(QXmlStreamReader& reader) {
    KeepassMeta meta;
    while (nextImportXmlChild(reader)) {
        if (reader.name() == QLatin1StringView("RecycleBinUUID") && !meta.recycleBinUuid) {
            // Trimmed here and in readRoot, because the two identifiers are compared character by
            // character to find the bin.
            meta.recycleBinUuid = readImportXmlText(reader).trimmed();
        } else if (reader.name() == QLatin1StringView("RecycleBinEnabled") && !meta.recycleBinEnabled) {
            meta.recycleBinEnabled = readImportXmlText(reader).trimmed();
        } else {
            skipImportXmlElement(reader);
        }
    }
    return meta;
}

// One "String": its first "Key" and first "Value".
std::pair<QString, QString> readString(QXmlStreamReader& reader) {
    std::optional<QString> key;
    std::optional<QString> value;
    while (nextImportXmlChild(reader)) {
        if (reader.name() == QLatin1StringView("Key") && !key) {
            key = readImportXmlText(reader);
        } else if (reader.name() == QLatin1StringView("Value") && !value) {
            // The mark must read exactly "True"; with another value the text is taken as it
            // stands. One marked value ends the whole import, not just its entry, as nothing in
            // this reader catches the exception.
            if (reader.attributes().value(QLatin1StringView("Protected")) == QLatin1StringView("True")) {
                throw ImportFileUnreadableException(
                    QStringLiteral("KeePass protected value (a database's inner document, not an export)"));
            }
            value = readImportXmlText(reader);
        } else {
            skipImportXmlElement(reader);
        }
    }
    // Checked after the loop because the two elements may come in either order.
    if (!key || !value) throw ImportFileUnreadableException(QStringLiteral("KeePass string without a key or a value"));
    return {std::move(*key), std::move(*value)};
}

// Tells a missing string from an empty one, which QHash::value would not.
std::optional<QString> stringOf(const QHash<QString, QString>& strings, const char* key) {
    const auto found = strings.constFind(QLatin1String(key));
    if (found == strings.constEnd()) return std::nullopt;
    return *found;
}

// The presence of "TimeOtp-Secret-Base32" decides, even when its text is empty: the "otp" string
// is then not looked at. An "otp" text that is not a valid link gives an empty result, so the
// entry is still imported, without a one-time key.
QString totpOf(const QHash<QString, QString>& strings) {
    if (const std::optional<QString> secret = stringOf(strings, "TimeOtp-Secret-Base32")) {
        return TotpUrlDescriptor::fromKeepass(stringOf(strings, "TimeOtp-Algorithm"),
                                              stringOf(strings, "TimeOtp-Length"),
                                              stringOf(strings, "TimeOtp-Period"), secret)
            .toOtpauthUrl();
    }
    if (const std::optional<QString> otp = stringOf(strings, "otp")) {
        const QUrl uri(*otp, QUrl::StrictMode);
        if (uri.isValid() && TotpStories::validateTotpUri(uri)) {
            return TotpUrlDescriptor::fromValidatedUri(uri).toOtpauthUrl();
        }
    }
    return QString();
}

CSVParseResultInternetAccount readEntry(QXmlStreamReader& reader) {
    QHash<QString, QString> strings;
    while (nextImportXmlChild(reader)) {
        if (reader.name() == QLatin1StringView("String")) {
            auto [key, value] = readString(reader);
            // insert replaces the value of a key already there, which is what makes the later of
            // two equal keys win.
            strings.insert(std::move(key), std::move(value));
        } else {
            skipImportXmlElement(reader);
        }
    }
    CSVParseResultInternetAccount row;
    row.name = strings.value(QStringLiteral("Title"));
    row.username = strings.value(QStringLiteral("UserName"));
    row.password = strings.value(QStringLiteral("Password"));
    row.note = strings.value(QStringLiteral("Notes"));
    const QString url = strings.value(QStringLiteral("URL"));
    // Without a URL the list stays as constructed instead of holding one empty address.
    if (!url.isEmpty()) row.urls = QStringList{url};
    row.totp = totpOf(strings);
    return row;
}

// The groups and entries under "Root", iteratively (no recursion however deep
// the groups nest).
void readRoot(QXmlStreamReader& reader, std::vector<KeepassGroup>& groups, std::vector<KeepassEntry>& entries) {
    // The open groups, innermost last; -1 stands for "Root" itself.
    std::vector<int> open{-1};
    while (!open.empty()) {
        // No child left means that the innermost open element has ended, so its parent becomes
        // current again. Popping the -1 of "Root" ends the loop.
        if (!nextImportXmlChild(reader)) {
            open.pop_back();
            continue;
        }
        const int current = open.back();
        if (reader.name() == QLatin1StringView("Group")) {
            // The new group is not read here, only pushed: the next turn asks for its first child.
            // Listing it before its descendants is what the path pass relies on. For a "Root"
            // holding A, which holds B, groups becomes A with parent -1 and B with parent 0, while
            // open grows to -1, 0, 1.
            groups.push_back(KeepassGroup{current, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
            open.push_back(int(groups.size()) - 1);
        } else if (reader.name() == QLatin1StringView("Entry")) {
            // Checked before the entry is read, so the vector never exceeds kMaxRows. Entries of
            // the recycle bin count too, as the bin may not be known yet.
            if (int64_t(entries.size()) >= importlimits::kMaxRows) importlimits::throwLimitPassed(importlimits::kRowsName);
            entries.push_back(KeepassEntry{current, readEntry(reader)});
        } else if (current >= 0 && reader.name() == QLatin1StringView("Name") && !groups[std::size_t(current)].name) {
            // The test for current >= 0 keeps a "Name" directly under "Root" from indexing the
            // vector with -1.
            groups[std::size_t(current)].name = readImportXmlText(reader);
        } else if (current >= 0 && reader.name() == QLatin1StringView("UUID") && !groups[std::size_t(current)].uuid) {
            groups[std::size_t(current)].uuid = readImportXmlText(reader).trimmed();
        } else {
            skipImportXmlElement(reader);
        }
    }
}

}  // namespace

namespace {

// The walk over a reader that has read nothing yet, or only the document's start.
std::vector<CSVParseResult> parseKeepassReader(QXmlStreamReader& reader) {
    // The root element.
    QXmlStreamReader::TokenType token = reader.tokenType();
    // Starts from the current token, since parseKeepassXMLUtf8 hands over a reader that has
    // already read one. Reaching the end of the document without an element is an error.
    while (token != QXmlStreamReader::StartElement) {
        if (token == QXmlStreamReader::EndDocument) throwImportXmlError(reader);
        token = readImportXmlToken(reader);
    }
    if (!isStart(reader, QLatin1StringView("KeePassFile"))) throw NotKeepassFileException();

    KeepassMeta meta;
    bool metaRead = false;
    bool rootRead = false;
    std::vector<KeepassGroup> groups;
    std::vector<KeepassEntry> entries;
    while (nextImportXmlChild(reader)) {
        if (reader.name() == QLatin1StringView("Meta") && !metaRead) {
            meta = readMeta(reader);
            metaRead = true;
        } else if (reader.name() == QLatin1StringView("Root") && !rootRead) {
            readRoot(reader, groups, entries);
            rootRead = true;
        } else {
            skipImportXmlElement(reader);
        }
    }
    // The rest of the document must be well formed too.
    while (readImportXmlToken(reader) != QXmlStreamReader::EndDocument) {
    }

    // Parents are listed before their children: one pass down gives every
    // group its path and marks the recycle bin's subtree.
    const bool binEnabled = meta.recycleBinEnabled.value_or(QString()) != QLatin1StringView("False");
    // Without a "RecycleBinEnabled" element the bin counts as enabled. An empty identifier means
    // no bin; without that test below, a group whose own "UUID" is empty would be taken for the
    // bin, with its whole subtree.
    const QString binUuid = meta.recycleBinUuid.value_or(QString());
    // Sums the path lengths of the named groups. 1000 groups nested in each other, with names of
    // 10 characters, have paths of 10, 21, 32 and so on, together 5,504,500 characters from 10,000
    // characters of names.
    int64_t pathCharacters = 0;
    for (KeepassGroup& group : groups) {
        // The parent has the lower index, so its path and mark are already set when they are
        // dereferenced below. The pointer holds because the vector no longer grows.
        const KeepassGroup* parent = group.parent >= 0 ? &groups[std::size_t(group.parent)] : nullptr;
        group.inRecycleBin =
            (parent && *parent->inRecycleBin) || (binEnabled && !binUuid.isEmpty() && group.uuid == binUuid);
        const QString parentPath = parent ? *parent->path : QString();
        if (!group.name) {
            group.path = parentPath;
            continue;
        }
        QString name = *group.name;
        // Leaves "/" to act as the separator alone: a group "A/B" under "Work" becomes "Work/A\B",
        // not a third level.
        name.replace(u'/', u'\\');
        group.path = parentPath.isEmpty() ? name : parentPath + u'/' + name;
        // Nested groups repeat their parents' names: bounded whatever the nesting.
        pathCharacters += group.path->size();
        if (pathCharacters > importlimits::kMaxFolderPathCharacters) {
            importlimits::throwLimitPassed(importlimits::kFolderPathCharactersName);
        }
    }

    std::vector<CSVParseResult> results;
    results.reserve(entries.size());
    for (KeepassEntry& entry : entries) {
        // Entries directly under "Root" have no group: they are kept and their folder is left
        // untouched.
        if (entry.group >= 0 && *groups[std::size_t(entry.group)].inRecycleBin) continue;
        if (entry.group >= 0) entry.row.folder = *groups[std::size_t(entry.group)].path;
        results.emplace_back(std::move(entry.row));
    }
    return results;
}

}  // namespace

std::vector<CSVParseResult> parseKeepassXML(const QString& text) {
    QXmlStreamReader reader(text);
    return parseKeepassReader(reader);
}

// The viewed memory must stay valid until the call returns: the byte array wraps it without a copy
// and the buffer reads from that array.
std::vector<CSVParseResult> parseKeepassXMLUtf8(QByteArrayView utf8) {
    // The reader pulls the bytes a block at a time: an export of many
    // megabytes is never held a second and a third time as decoded text.
    QByteArray bytes = QByteArray::fromRawData(utf8.data(), utf8.size());
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    if (readImportXmlToken(reader) == QXmlStreamReader::StartDocument) {
        const QStringView declared = reader.documentEncoding();
        // With no declared encoding the walk goes on with the same reader. With "ISO-8859-1", for
        // example, the text form starts again from the first character with a new reader.
        if (!declared.isEmpty() && declared.compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) != 0 &&
            declared.compare(QLatin1StringView("UTF8"), Qt::CaseInsensitive) != 0) {
            // The bytes are UTF-8 whatever the declaration says: read as text,
            // where the declared encoding plays no part.
            return parseKeepassXML(QString::fromUtf8(utf8));
        }
    }
    return parseKeepassReader(reader);
}
