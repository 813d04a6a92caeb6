/*
 * Checks how CSV text becomes import rows: dialect detection, cell rules, size limits and the
 * mapping from named columns to accounts or codes. The table cases are data; one parameterized
 * test body per suite runs parseCSV on each and compares the rows as a list. The account and code
 * helpers build the expected rows, so a field they leave unset is asserted to be empty. The last
 * tests go past parseCSV and call the column mapping, the row equality and hash, and the filename
 * rule directly.
 */
#include "business_logic/services/import/ParseCSV.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/services/import/ImportTextDecoding.h"
#include "business_logic/services/import/ImportType.h"
#include "business_logic/services/import/ImportTestPrinting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

namespace csvparsetest {

using Account = CSVParseResultInternetAccount;
using Code = CSVParseResultSecureCode;
using Rows = std::vector<CSVParseResult>;

// How parseCSV has to end: with rows, or with one of three exceptions. A text without data rows is
// kept apart from one whose structure is wrong.
enum class Failure { none, empty, wrongFormat, unreadable };

// The members with defaults come last, so a successful case lists just label, text and rows. A
// failing case passes {} for the rows, which are then not looked at.
struct CsvCase {
    const char* label;
    QString text;
    Rows rows;
    Failure failure = Failure::none;
    // For a wrong format: the text of the error.
    QString message = {};
};

// Folder, note and totp stay empty. An omitted argument is a null QString, which Qt compares equal
// to an empty one, so it matches a cell read as "".
Account account(QString name, QStringList urls, QString username = {}, QString password = {}) {
    Account a;
    a.name = std::move(name);
    a.urls = std::move(urls);
    a.username = std::move(username);
    a.password = std::move(password);
    return a;
}

// Folder stays empty; a test that needs one sets it on the returned row.
Code code(QString name, QString value, QString note = {}) {
    Code c;
    c.name = std::move(name);
    c.code = std::move(value);
    c.note = std::move(note);
    return c;
}

std::vector<CsvCase> csvCases() {
    const QString bank = QStringLiteral("https://b.example");
    // The columns present decide the kind of row: "007,0042" under name and password, with no url
    // or username column, gives a secure code, and the zeros survive because cells are never read
    // as numbers. With the header "name,url,name" the last cell, "Second", becomes the name.
    return {
        {"BomSemicolonCrLfAcceptedAtTheSemicolonTrial",
         QStringLiteral("\uFEFFname;url;username\r\nBank;https://b.example;ann\r\nMail;https://m.example;bob"),
         {account("Bank", {bank}, "ann"), account("Mail", {"https://m.example"}, "bob")}},
        {"LfCommaAcceptedAtTheThirdTrial", QStringLiteral("name,url,username\nBank,https://b.example,ann\n"),
         {account("Bank", {bank}, "ann")}},
        {"CrCommaAcceptedAtTheSecondTrial", QStringLiteral("name,url\rBank,https://b.example"), {account("Bank", {bank})}},
        {"TabSeparated", QStringLiteral("name\turl\tpassword\nBank\thttps://b.example\tpw\n"),
         {account("Bank", {bank}, "", "pw")}},
        {"Column1HeaderUsesTheNextLine", QStringLiteral("Column1,Column2\nname,url\nBank,https://b.example"),
         {account("Bank", {bank})}},
        {"HeaderLowerCasedThenTrimmedAndCellsTrimmed", QStringLiteral("  NAME , Url \r\n  Bank ,  https://b.example  "),
         {account("Bank", {bank})}},
        {"EmptyNameDoesNotFallBackToTitle", QStringLiteral("name,title,url\n,Title,https://b.example"),
         {account("", {bank})}},
        {"UserNameWithASpaceIsNotASynonym", QStringLiteral("URL,Name,User Name\nhttps://b.example,Bank,ann"),
         {account("Bank", {bank})}},
        {"LaterDuplicateHeaderWins", QStringLiteral("name,url,name\nFirst,https://b.example,Second"),
         {account("Second", {bank})}},
        {"CellsAfterTheHeaderAreIgnored", QStringLiteral("name,url\nBank,https://b.example,extra,more"),
         {account("Bank", {bank})}},
        {"DigitsStayText", QStringLiteral("name,password\n007,0042"), {code("007", "0042")}},
        // Any other first character is dropped, not only a byte-order mark.
        {"FirstCharacterDroppedWhenNotALetterOrQuote", QStringLiteral("9name,url\nBank,https://b.example"),
         {account("Bank", {bank})}},
        {"SingleColumnHasNoSuitableDelimiter", QStringLiteral("name\nBank\nMail"), {}, Failure::wrongFormat,
         QStringLiteral("CSVWrongFormatException No suitable delimiter could be found")},
        {"ShortRowFailsTheWholeFile", QStringLiteral("name,url,username\nBank,https://b.example,ann\nMail,https://m"),
         {}, Failure::wrongFormat},
        {"BlankLineInsideIsAShortRow", QStringLiteral("name,url\r\n\r\nBank,https://b.example"), {}, Failure::wrongFormat},
        {"EmptyText", QString(), {}, Failure::empty},
        {"OnlyAByteOrderMark", QStringLiteral("\uFEFF"), {}, Failure::empty},
        {"HeaderWithoutDataRow", QStringLiteral("name,url\n"), {}, Failure::empty},
        {"ColumnHeaderWithoutDataRow", QStringLiteral("Column1,Column2\nname,url\n"), {}, Failure::empty},
        // The dialect.
        {"QuoteInsideAnUnquotedCellIsACharacter", QStringLiteral("name,password\r\nBa\"nk,p\"w\r\n"),
         {code("Ba\"nk", "p\"w")}},
        {"QuotedCellHoldsDelimitersLineEndsAndDoubledQuotes",
         QStringLiteral("name,password,note\r\n\"A, \"\"B\"\"\r\nC\",pw,\"x\ny\""),
         {code("A, \"B\"\r\nC", "pw", "x\ny")}},
        {"FinalLineEndMakesNoRow", QStringLiteral("name,url\r\nBank,https://b.example\r\n"), {account("Bank", {bank})}},
        // Text after a closing quote fails the "\r\n" trial; the "\r" trial then
        // reads "\n"-led rows, the last one ("\n") short.
        {"TextAfterAClosingQuote", QStringLiteral("name,url\r\n\"Bank\"x,https://b.example\r\n"), {},
         Failure::wrongFormat},
        {"TextAfterAClosingQuoteWithLineFeeds", QStringLiteral("name,url\n\"Bank\"x,https://b.example\n"), {},
         Failure::empty},
        {"UnterminatedQuoteWithLineFeeds", QStringLiteral("name,url\n\"Bank,https://b.example"), {}, Failure::empty},
        // The failed "\r\n" trial counts as no rows; the "\r" trial reads the
        // quote as an ordinary character of a "\n"-led cell.
        {"UnterminatedQuoteWithCrLf", QStringLiteral("name,url\r\n\"Bank,https://b.example"),
         {account("\"Bank", {bank})}},
    };
}

class ParseCSVTable : public ::testing::TestWithParam<CsvCase> {};

TEST_P(ParseCSVTable, GivesItsRowsOrItsError) {
    const CsvCase& c = GetParam();
    // Comparing the whole vector also pins the number and the order of the rows.
    switch (c.failure) {
        case Failure::none: EXPECT_EQ(parseCSV(c.text), c.rows); break;
        case Failure::empty: EXPECT_THROW(parseCSV(c.text), CSVEmptyException); break;
        case Failure::unreadable: EXPECT_THROW(parseCSV(c.text), ImportFileUnreadableException); break;
        case Failure::wrongFormat:
            // EXPECT_THROW would not hand over the exception, and its text and cause are needed
            // here. An exception of an unrelated type passes this catch and fails the test.
            try {
                parseCSV(c.text);
                ADD_FAILURE() << "no error";
            } catch (const CSVWrongFormatException& e) {
                // An empty message means that the wording is not pinned, only the type and the
                // cause.
                if (!c.message.isEmpty()) {
                    EXPECT_EQ(e.text(), c.message);
                }
                EXPECT_TRUE(e.cause().error()) << "wraps its cause";
            }
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCSVTable, ::testing::ValuesIn(csvCases()),
                         [](const ::testing::TestParamInfo<CsvCase>& info) { return std::string(info.param.label); });

// ---- files written by Python's csv module, one per dialect ------------------------------

class ParseCSVFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(ParseCSVFixture, ReadsTheSameRowsInEveryDialect) {
    const QByteArray bytes = importFixture(GetParam());
    // Without this stop, a missing fixture would reach parseCSV as empty text and show up as a
    // CSVEmptyException, hiding the real reason.
    ASSERT_FALSE(bytes.isEmpty());
    Account bank;
    // The comma in the name, the quote in the password and the line feed in the note come back
    // intact only if quoted cells are read properly; splitting at each delimiter or line end would
    // tear them apart.
    bank.name = QStringLiteral("Bank, main");
    bank.urls = {QStringLiteral("https://bank.example"), QStringLiteral("https://bank2.example")};
    bank.username = QStringLiteral("ann");
    bank.password = QStringLiteral("pa\"ss");
    bank.note = QStringLiteral("two\nlines");
    bank.folder = QStringLiteral("Money/Bank");
    Account mail = account("Mail", {"https://mail.example"}, "bob", "1234");
    mail.totp = QStringLiteral("otpauth://totp/Mail:bob?secret=JBFHX9CSUMMI2IFV");
    Code pin = code("PIN", "0000", "door");
    pin.folder = QStringLiteral("Home");
    // A byte-order mark is kept in the decoded text on purpose, so that parseCSV has to drop it
    // itself. The same three rows are expected from each file.
    EXPECT_EQ(parseCSV(decodeStrictUtf8(bytes, LeadingByteOrderMark::keep)), (Rows{bank, mail, pin}));
}

INSTANTIATE_TEST_SUITE_P(PythonCsv, ParseCSVFixture,
                         ::testing::Values("comma_crlf.csv", "comma_lf.csv", "comma_cr.csv", "semicolon_crlf_bom.csv",
                                           "tab_lf.csv"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so "comma_crlf.csv" becomes "comma_crlf_csv".
                             for (char& ch : name) {
                                 if (ch == '.') ch = '_';
                             }
                             return name;
                         });

// ---- a quoted first cell, in every dialect ----------------------------------------------

struct CsvDialectCase {
    const char* label;
    QChar delimiter;
    QString lineEnd;
};

// A spreadsheet's export: a byte-order mark, a quoted first cell holding the
// delimiter and doubled quotes (it makes the reading with any other delimiter
// fail), empty cells at the row ends, a line end after the last row.
class ParseCSVQuotedFirstCell : public ::testing::TestWithParam<CsvDialectCase> {};

// Builds the same table for each delimiter and line end and expects the same two accounts, apart
// from the delimiter inside the first name.
TEST_P(ParseCSVQuotedFirstCell, ReadsInEveryDialect) {
    const CsvDialectCase& c = GetParam();
    // Adds the line end after each line, the last one included, so the text also checks that a
    // final line end makes no extra row.
    const auto line = [&c](QStringList cells) { return cells.join(c.delimiter) + c.lineEnd; };
    // With a comma, the first cell is written "Bank, ""Main""" and reads back as Bank, "Main". The
    // mark stands before the unquoted header, while the quoted cell opens the first data row. The
    // three empty cells keep each row as long as the header; a shorter row would fail the file.
    const QString text = QStringLiteral("\uFEFF") +
                         line({"name", "url", "username", "password", "note", "folder", "totp"}) +
                         line({QStringLiteral("\"Bank") + c.delimiter + QStringLiteral(" \"\"Main\"\"\""),
                               "https://bank.example", "u", "p", "", "", ""}) +
                         line({"Plain", "https://plain.example", "u2", "p2", "", "", ""});
    EXPECT_EQ(parseCSV(text), (Rows{account(QStringLiteral("Bank") + c.delimiter + QStringLiteral(" \"Main\""),
                                            {"https://bank.example"}, "u", "p"),
                                    account("Plain", {"https://plain.example"}, "u2", "p2")}));
}

// Three delimiters times three line ends, nine dialects in all.
INSTANTIATE_TEST_SUITE_P(
    Dialects, ParseCSVQuotedFirstCell,
    ::testing::Values(CsvDialectCase{"CommaCrLf", u',', "\r\n"}, CsvDialectCase{"CommaCr", u',', "\r"},
                      CsvDialectCase{"CommaLf", u',', "\n"}, CsvDialectCase{"SemicolonCrLf", u';', "\r\n"},
                      CsvDialectCase{"SemicolonCr", u';', "\r"}, CsvDialectCase{"SemicolonLf", u';', "\n"},
                      CsvDialectCase{"TabCrLf", u'\t', "\r\n"}, CsvDialectCase{"TabCr", u'\t', "\r"},
                      CsvDialectCase{"TabLf", u'\t', "\n"}),
    [](const ::testing::TestParamInfo<CsvDialectCase>& info) { return std::string(info.param.label); });

// ---- limits --------------------------------------------------------------------------

TEST(ParseCSVLimits, AFiftyMegabyteCellIsRefusedAsUnreadable) {
    // The header and the "\r\n" are valid, so only the length of the note can be the cause of the
    // refusal.
    QString text = QStringLiteral("name,note\r\nBank,");
    text += QString(50'000'000, u'x');
    try {
        parseCSV(text);
        ADD_FAILURE() << "no error";
    } catch (const ImportFileUnreadableException& e) {
        // The limit must surface as its own exception. If it counted as one more failed dialect
        // trial, the user would be told of a wrong format instead.
        EXPECT_EQ(e.reason(), QStringLiteral("cell length over the limit"));
    }
}

TEST(ParseCSVLimits, RowsAndColumnsOverTheLimitsAreRefused) {
    QString rows = QStringLiteral("name,password\n");
    // The loop includes its upper bound, so it writes 200,001 data rows below the header, one more
    // than 200,000.
    for (int i = 0; i <= 200'000; ++i) rows += QStringLiteral("a,b\n");
    EXPECT_THROW(parseCSV(rows), ImportFileUnreadableException);
    // 16,384 commas separate 16,385 cells, one over the limit, in the header and the data row
    // alike. Equal lengths matter: a short row would be refused for another reason.
    QString wide = QStringLiteral("name") + QString(16'384, u',') + QStringLiteral("\nBank") + QString(16'384, u',');
    EXPECT_THROW(parseCSV(wide), ImportFileUnreadableException);
    // At the limits themselves the file reads.
    QString atLimit = QStringLiteral("name") + QString(16'383, u',') + QStringLiteral("\nBank,pw") +
                      QString(16'382, u',');
    // Both lines have 16,383 commas and so 16,384 cells. "pw" stands under an empty header, which
    // leaves the row with just a name, too little for an account or a code. Dropping every row
    // gives an empty list, not a CSVEmptyException.
    EXPECT_EQ(parseCSV(atLimit).size(), 0u) << "no password column: the row is dropped, not refused";
}

// ---- mapping rows of named columns -----------------------------------------------------

TEST(CsvListFromMapList, ClassifiesRowsByTheirFields) {
    using Map = QHash<QString, QString>;
    // Nine maps go in and eight rows come out, in the same order. Each map stands for one CSV row
    // keyed by its column header, and the keys include synonyms such as "login" for the username
    // and "login_uri" for the address.
    const std::vector<Map> maps{
        // A code from the password, then one from the note (kept as note too).
        {{"name", "Safe"}, {"url", ""}, {"username", ""}, {"password", "1234"}},
        {{"name", "Door"}, {"password", ""}, {"note", "4321"}},
        // Only a login and a password: dropped.
        {{"username", "ann"}, {"password", "pw"}},
        // A name and a login make an account; so does a one-time key alone.
        {{"title", "Shop"}, {"login", "eve"}},
        {{"login_totp", "JBSWY3DP"}},
        // The first present name wins even when empty.
        {{"name", ""}, {"title", "Ignored"}, {"login_uri", "https://x.example"}},
        // " - " splits before line feeds and commas; pieces keep their spaces.
        {{"urls", "https://a.example - https://b.example,c"}},
        {{"web site", "https://a.example, https://b.example"}},
        {{"url", "https://a.example\nhttps://b.example"}},
    };
    Code safe = code("Safe", "1234");
    // The empty password is passed over and the note supplies the code, so "4321" is expected in
    // both fields.
    Code door = code("Door", "4321", "4321");
    Account shop = account("Shop", {}, "eve");
    Account totp = account("", {});
    totp.totp = QStringLiteral("JBSWY3DP");
    const Rows expected{safe,
                        door,
                        shop,
                        totp,
                        account("", {"https://x.example"}),
                        account("", {"https://a.example", "https://b.example,c"}),
                        account("", {"https://a.example", " https://b.example"}),
                        account("", {"https://a.example", "https://b.example"})};
    EXPECT_EQ(csvListFromMapList(maps), expected);
}

TEST(CsvParseResult, EqualityAndHashFollowKindAndFields) {
    const std::hash<CSVParseResult> hash;
    const CSVParseResult a = account("A", {"u1", "u2"});
    const CSVParseResult sameA = account("A", {"u1", "u2"});
    // The same addresses in another order make a different row. Only inequality is asserted, not
    // different hashes, because unequal values may share a hash.
    const CSVParseResult reordered = account("A", {"u2", "u1"});
    const CSVParseResult asCode = code("A", "");
    EXPECT_EQ(a, sameA);
    EXPECT_EQ(hash(a), hash(sameA));
    EXPECT_NE(a, reordered);
    // Both rows hold the name "A" and nothing else, so the kind alone makes them differ.
    EXPECT_NE(CSVParseResult(code("A", "")), CSVParseResult(account("A", {})));
    EXPECT_NE(a, asCode);
    // Unlike PrintTo, which the tests use, this text form must leave the password out.
    EXPECT_EQ(csvResultToString(account("A", {"u"}, "ann", "secret")).contains(QStringLiteral("secret")), false);
}

// CSV is the fallback: a name that doesn't end in one of the known lower-case extensions is taken
// as CSV, even with no extension at all.
TEST(ImportTypeFromFilename, LooksAtTheEndOfThePathCaseSensitively) {
    EXPECT_EQ(importTypeFromFilename(QStringLiteral("/home/a/export.xml")), ImportType::keepass);
    EXPECT_EQ(importTypeFromFilename(QStringLiteral("book.xlsx")), ImportType::xlsx);
    EXPECT_EQ(importTypeFromFilename(QStringLiteral("vault.json")), ImportType::json);
    EXPECT_EQ(importTypeFromFilename(QStringLiteral("vault.JSON")), ImportType::csv);
    EXPECT_EQ(importTypeFromFilename(QStringLiteral("a.json.txt")), ImportType::csv);
    EXPECT_EQ(importTypeFromFilename(QStringLiteral("passwords")), ImportType::csv);
}

}  // namespace csvparsetest
