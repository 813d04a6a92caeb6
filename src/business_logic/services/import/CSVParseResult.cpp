/*
 * Sorts imported table rows into internet accounts and secure codes. Columns are matched to fields
 * through one table of synonyms, either once for a header (fromHeader, then fieldOfColumn) or by
 * key in each row's map (csvListFromMapList). csvResultFromFields then picks the kind from which
 * fields hold text, and a row that fits neither gives no result. The other functions read, print
 * and hash finished results, and the printed form masks passwords, codes, notes and totp values.
 */
#include "business_logic/services/import/CSVParseResult.h"

#include <QHashFunctions>

#include <string_view>

namespace {

// The column names of each field, in the order they are tried.
const std::array<std::array<std::u16string_view, 4>, kImportFieldCount> kSynonyms{{
    {u"name", u"title", u"account", u""},
    {u"urls", u"url", u"web site", u"login_uri"},
    {u"username", u"login", u"login name", u"login_username"},
    {u"password", u"pwd", u"login_password", u""},
    {u"note", u"comments", u"notes", u""},
    {u"folder", u"group", u"category/subcategory", u""},
    {u"totp", u"login_totp", u"", u""},
}};

QStringView synonymView(std::u16string_view name) { return QStringView(name.data(), qsizetype(name.size())); }

// Gives a reference, so a missing value needs an object that outlives the call, which is the
// static one. For a present value the reference is good only as long as the optional it came from.
const QString& valueOr(const std::optional<QString>& value) {
    static const QString empty;
    return value ? *value : empty;
}

// The seed is shifted into the mix, so order counts: the same two texts swapped between note and
// name generally give another hash.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

const QString& csvResultFolder(const CSVParseResult& row) {
    // The return type is spelled out because a plain lambda would return a copy, and the reference
    // given to the caller would then dangle.
    return std::visit([](const auto& r) -> const QString& { return r.folder; }, row);
}

const QString& csvResultName(const CSVParseResult& row) {
    return std::visit([](const auto& r) -> const QString& { return r.name; }, row);
}

const QString& csvResultNote(const CSVParseResult& row) {
    return std::visit([](const auto& r) -> const QString& { return r.note; }, row);
}

QString csvResultToString(const CSVParseResult& row) {
    if (const auto* account = std::get_if<CSVParseResultInternetAccount>(&row)) {
        // All the texts go into one arg call, which fills the places in a single pass. In chained
        // calls, a folder named "%2" would itself be taken for a place to fill.
        return QStringLiteral("CSVParseResultInternetAccount(folder: %1, name: %2, urls: [%3], username: %4, "
                              "password: ***, note: ***, totp: ***)")
            .arg(account->folder, account->name, account->urls.join(QStringLiteral(", ")), account->username);
    }
    const auto& code = std::get<CSVParseResultSecureCode>(row);
    return QStringLiteral("CSVParseResultSecureCode(folder: %1, name: %2, code: ***, note: ***)")
        .arg(code.folder, code.name);
}

std::size_t std::hash<CSVParseResultInternetAccount>::operator()(const CSVParseResultInternetAccount& row) const noexcept {
    std::size_t seed = qHash(row.folder);
    seed = combine(seed, qHash(row.note));
    seed = combine(seed, qHash(row.name));
    seed = combine(seed, qHash(row.urls));
    seed = combine(seed, qHash(row.username));
    seed = combine(seed, qHash(row.password));
    return combine(seed, qHash(row.totp));
}

std::size_t std::hash<CSVParseResultSecureCode>::operator()(const CSVParseResultSecureCode& row) const noexcept {
    std::size_t seed = qHash(row.folder);
    seed = combine(seed, qHash(row.note));
    seed = combine(seed, qHash(row.name));
    return combine(seed, qHash(row.code));
}

QStringList UrlsSeparators::toList(const QString& text) {
    // The first separator found, in this order, is the only one used, and the parts are not
    // trimmed: "a - b,c" gives "a" and "b,c", while "a, b" gives "a" and " b".
    if (text.contains(QLatin1String(" - "))) return text.split(QStringLiteral(" - "));
    if (text.contains(u'\n')) return text.split(u'\n');
    if (text.contains(u',')) return text.split(u',');
    // An empty text would come out as a list of one empty string, which is why csvResultFromFields
    // tests for it before calling.
    return {text};
}

std::optional<CSVParseResult> csvResultFromFields(const ImportRowFields& fields) {
    const auto field = [&fields](ImportField f) -> const QString& { return valueOr(fields[std::size_t(f)]); };
    const QString& name = field(ImportField::name);
    const QString& urls = field(ImportField::urls);
    const QString& username = field(ImportField::username);
    const QString& password = field(ImportField::password);
    const QString& note = field(ImportField::note);
    const QString& totp = field(ImportField::totp);
    // Urls or a totp are enough for an account, but a name needs a username beside it. A row with
    // name "Bank" and username "ann" is an account even if it has a note, while name "Door" with
    // password "1234" goes on to the next test.
    if (!urls.isEmpty() || (!name.isEmpty() && !username.isEmpty()) || !totp.isEmpty()) {
        return CSVParseResultInternetAccount{field(ImportField::folder),
                                             note,
                                             name,
                                             urls.isEmpty() ? QStringList() : UrlsSeparators::toList(urls),
                                             username,
                                             password,
                                             totp};
    }
    // The password is preferred as the code. Without one the note serves as the code and is kept
    // as the note too: name "Door" and note "42" give "42" in both.
    if (!name.isEmpty() && (!note.isEmpty() || !password.isEmpty())) {
        return CSVParseResultSecureCode{field(ImportField::folder), note, name, password.isEmpty() ? note : password};
    }
    return std::nullopt;
}

ImportColumns ImportColumns::fromHeader(std::span<const std::optional<QString>> header) {
    ImportColumns columns;
    for (std::size_t f = 0; f < kImportFieldCount; ++f) {
        for (std::u16string_view synonym : kSynonyms[f]) {
            if (synonym.empty()) break;
            // The whole header is searched for one synonym before the next is tried, so "title",
            // "name" gives column 1 for the name. Of equal headers the last wins: "url", "name",
            // "url" gives column 2 for the urls.
            int last = -1;
            for (std::size_t j = 0; j < header.size(); ++j) {
                if (header[j] && *header[j] == synonymView(synonym)) last = int(j);
            }
            if (last >= 0) {
                columns.column[f] = last;
                break;
            }
        }
    }
    return columns;
}

std::vector<int> ImportColumns::fieldOfColumn(std::size_t headerSize) const {
    // Turns the table round, from field to column into column to field, with -1 for a column that
    // no field uses. With field 0 in column 2 and field 1 in column 0, three columns give 1, -1,
    // 0.
    std::vector<int> fields(headerSize, -1);
    for (std::size_t f = 0; f < kImportFieldCount; ++f) {
        // A column past headerSize is left out, since the size given need not be that of the
        // header the columns were found in.
        if (column[f] >= 0 && std::size_t(column[f]) < headerSize) fields[std::size_t(column[f])] = int(f);
    }
    return fields;
}

std::vector<CSVParseResult> csvListFromMapList(const std::vector<QHash<QString, QString>>& rows) {
    std::vector<CSVParseResult> results;
    for (const QHash<QString, QString>& row : rows) {
        ImportRowFields fields;
        for (std::size_t f = 0; f < kImportFieldCount; ++f) {
            for (std::u16string_view synonym : kSynonyms[f]) {
                if (synonym.empty()) break;
                const auto found = row.constFind(synonymView(synonym).toString());
                // The key's presence decides, not its text, so an empty "name" is taken even when
                // "title" is filled.
                if (found != row.constEnd()) {
                    fields[f] = *found;
                    break;
                }
            }
        }
        // Rows without a result are left out, so a position in results need not match the position
        // in rows.
        if (std::optional<CSVParseResult> result = csvResultFromFields(fields)) results.push_back(std::move(*result));
    }
    return results;
}
