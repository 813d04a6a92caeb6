#include "business_logic/platform_and_web_services/file_formats/ParseXlsx.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/services/import/ImportTestPrinting.h"
#include "support/HostileImportFiles.h"

#include <gtest/gtest.h>

namespace parsexlsxtest {

using Account = CSVParseResultInternetAccount;
using Code = CSVParseResultSecureCode;
using Rows = std::vector<CSVParseResult>;

Account xlsxAccount(QString name, QString url, QString username, QString password, QString note, QString folder = {}) {
    return Account{std::move(folder), std::move(note), std::move(name), {url}, std::move(username),
                   std::move(password), QString()};
}

// ---- the workbook openpyxl wrote (tools/fixtures/make_csv_xlsx_fixtures.py) ------------

TEST(ParseXlsx, ReadsEverySheetOfTheOpenpyxlWorkbook) {
    const QByteArray bytes = importFixture("workbook.xlsx");
    ASSERT_FALSE(bytes.isEmpty());
    const Rows expected{
        // A number, a rich-text shared string (its runs joined, no phonetic run).
        xlsxAccount("Bank", "https://bank.example", "ann", "1234", "Rich note", "Money"),
        // A boolean and a date.
        xlsxAccount("Mail", "https://mail.example", "bob", "true", "2024-03-05"),
        // A formula by its last value, a decimal number.
        xlsxAccount("Calc", "https://calc.example", "carl", "3", "3.25"),
        // A date with a time.
        xlsxAccount("Clock", "https://clock.example", "dan", "42", "2024-03-05T14:30:00"),
        // The second sheet, its own names; text cells untouched (not trimmed).
        xlsxAccount("Shop", "https://shop.example", "eve", "s3cret", "  spaced  "),
        Code{"", "", "Code only", "9876"},
    };
    // The column "Name" (capital) gives nothing; the empty third sheet is skipped.
    EXPECT_EQ(parseXlsx(bytes), expected);
}

// ---- the workbook's escapes "_xHHHH_" ---------------------------------------------------

Account escapedAccount(QString name, QString username, QString password, QString note) {
    return Account{QString(), std::move(note), std::move(name), {}, std::move(username), std::move(password), QString()};
}

TEST(ParseXlsx, DecodesTheEscapesOfSharedInlineRichAndFormulaTexts) {
    // tools/fixtures/make_csv_xlsx_fixtures.py: the texts as a spreadsheet program writes them.
    const QByteArray bytes = importFixture("escapes.xlsx");
    ASSERT_FALSE(bytes.isEmpty());
    const Rows expected{
        // Shared strings.
        escapedAccount("Shared", "u1", QStringLiteral("p\u0001w"), "x\r\ny"),
        // Inline strings; digits of either case.
        escapedAccount("Inline", "u2", "_x0041_", "line\r\nnext\r"),
        // Rich-text runs, each decoded on its own.
        escapedAccount("Rich", "u3", "", "a\r\nb c_x0041_"),
        // A formula's last value.
        escapedAccount("Formula", "u4", QStringLiteral("f\u0001g"), ""),
    };
    EXPECT_EQ(parseXlsx(bytes), expected);
}

struct EscapeCase {
    const char* label;
    QString written;
    QString read;
};

class XlsxEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XlsxEscapes, AreDecodedOrKeptAsWritten) {
    const EscapeCase& c = GetParam();
    const QByteArray sheet = "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>name</t></is></c>"
                             "<c t=\"inlineStr\"><is><t>note</t></is></c></row><row><c t=\"inlineStr\"><is><t>N</t>"
                             "</is></c><c t=\"inlineStr\"><is><t>" +
                             c.written.toUtf8() + "</t></is></c></row></sheetData></worksheet>";
    EXPECT_EQ(parseXlsx(hostilefiles::workbookWithSheet(sheet)), (Rows{Code{"", c.read, "N", c.read}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XlsxEscapes,
    ::testing::Values(
        EscapeCase{"CarriageReturn", "x_x000D_\ny", "x\r\ny"},
        EscapeCase{"ControlCharacter", "p_x0001_w", QStringLiteral("p\u0001w")},
        EscapeCase{"Nul", "a_x0000_b", QStringView(u"a\0b", 3).toString()},
        EscapeCase{"LowerCaseDigits", "caf_x00e9_", QStringLiteral("caf\u00e9")},
        EscapeCase{"EscapedUnderscoreGivesTheLiteralText", "_x005F_x0041_", "_x0041_"},
        EscapeCase{"AdjacentEscapes", "_x0041__x0042_", "AB"},
        EscapeCase{"UnderscoreBeforeAnEscape", "__x0041_", "_A"},
        EscapeCase{"EscapeAfterAnUnfinishedOne", "_x_x0041_", "_xA"},
        EscapeCase{"SurrogatePair", "_xD83D__xDE00_", QStringLiteral("\U0001F600")},
        // Malformed: kept as written.
        EscapeCase{"NotHexadecimal", "_x00G1_", "_x00G1_"},
        EscapeCase{"ThreeDigits", "_x004_", "_x004_"},
        EscapeCase{"NoClosingUnderscore", "a_x0041", "a_x0041"},
        EscapeCase{"CapitalX", "_X0041_", "_X0041_"},
        EscapeCase{"LoneHighSurrogate", "_xD83D_ ", "_xD83D_ "},
        EscapeCase{"LoneLowSurrogate", "_xDE00_", "_xDE00_"},
        EscapeCase{"HighSurrogateBeforeAnotherEscape", "_xD83D__x0041_", "_xD83D_A"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.label); });

TEST(ParseXlsx, ACellWithoutReferenceFollowsTheOneBefore) {
    const QByteArray sheet =
        "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>name</t></is></c><c t=\"inlineStr\"><is><t>password</t>"
        "</is></c></row><row><c t=\"inlineStr\"><is><t>Safe</t></is></c><c t=\"n\"><v>1.5e3</v></c></row>"
        "<row r=\"4\"><c r=\"B4\" t=\"inlineStr\"><is><t>lonely</t></is></c></row></sheetData></worksheet>";
    EXPECT_EQ(parseXlsx(hostilefiles::workbookWithSheet(sheet)), (Rows{Code{"", "", "Safe", "1500"}}));
}

TEST(ParseXlsx, AWorkbookWhoseSheetsAreAllEmptyIsEmpty) {
    EXPECT_THROW(parseXlsx(hostilefiles::workbookWithSheet("<worksheet><sheetData/></worksheet>")), CSVEmptyException);
}

// ---- hostile workbooks: each refused with its error, nothing read ----------------------

struct HostileCase {
    const char* label;
    QByteArray (*make)();
    const char* reason;
};

class HostileWorkbooks : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileWorkbooks, AreRefusedAsUnreadable) {
    const HostileCase& c = GetParam();
    const QByteArray bytes = c.make();
    try {
        (void)parseXlsx(bytes);
        ADD_FAILURE() << "read";
    } catch (const ImportFileUnreadableException& e) {
        if (c.reason) {
            EXPECT_TRUE(e.reason().startsWith(QString::fromLatin1(c.reason))) << e.reason().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileWorkbooks,
    ::testing::Values(
        // Gigabytes from a couple of megabytes: refused at its header, or at
        // 100 MiB read whatever the header says.
        HostileCase{"ZipBombTruthfulHeader", [] { return hostilefiles::zipBomb(int64_t{3} << 30, false); },
                    "workbook part size over the limit"},
        HostileCase{"ZipBombLyingHeader", [] { return hostilefiles::zipBomb(int64_t{3} << 30, true); }, nullptr},
        HostileCase{"Truncated",
                    [] {
                        const QByteArray whole = importFixture("workbook.xlsx");
                        return whole.left(whole.size() / 2);
                    },
                    "damaged workbook"},
        HostileCase{"NotAZipAtAll", [] { return QByteArray("name,password\nBank,pw"); }, "damaged workbook"},
        HostileCase{"SharedStringIndexOutOfRange", hostilefiles::workbookWithSharedStringOutOfRange,
                    "damaged workbook: shared string index out of range"},
        HostileCase{"SheetPartMissing", hostilefiles::workbookWithMissingSheet, "damaged workbook"},
        HostileCase{"BillionLaughs", hostilefiles::workbookWithBillionLaughs,
                    "XML document type declaration refused"},
        HostileCase{"ExternalEntity", hostilefiles::workbookWithExternalEntity,
                    "XML document type declaration refused"},
        HostileCase{"FiftyMegabyteCell", [] { return hostilefiles::workbookWithBigCell(50'000'000); },
                    "cell length over the limit"},
        HostileCase{"TwoMillionRows", [] { return hostilefiles::workbookWithManyRows(2'000'000); },
                    "row count over the limit"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.label); });

TEST(ParseXlsx, TheLyingBombIsStoppedByWhatItActuallyInflates) {
    try {
        (void)parseXlsx(hostilefiles::zipBomb(int64_t{3} << 30, true));
        ADD_FAILURE() << "read";
    } catch (const ImportFileUnreadableException& e) {
        // Either the archive reader holds the part to its declared size (the
        // XML is then cut short or fails its checksum) or the reading stops at the limit.
        EXPECT_TRUE(e.reason().startsWith(QStringLiteral("workbook part size over the limit")) ||
                    e.reason().startsWith(QStringLiteral("damaged workbook")) ||
                    e.reason().startsWith(QStringLiteral("XML cut short")))
            << e.reason().toStdString();
    }
}

TEST(ParseXlsx, AFileOverTheSizeLimitIsRefusedBeforeReading) {
    const QByteArray big(int64_t{100} * 1024 * 1024 + 1, 'x');
    try {
        (void)parseXlsx(big);
        ADD_FAILURE() << "read";
    } catch (const ImportFileUnreadableException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("file size over the limit"));
    }
}

}  // namespace parsexlsxtest
