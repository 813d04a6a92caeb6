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
