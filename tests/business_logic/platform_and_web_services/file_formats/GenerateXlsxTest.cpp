#include "business_logic/platform_and_web_services/file_formats/GenerateXlsx.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/platform_and_web_services/file_formats/ParseXlsx.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/import/ImportTestPrinting.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace generatexlsxtest {

std::vector<ExportStructure> xlsxRows() {
    return {
        ExportStructure{"Bank", {"https://a.example", "https://b.example", "https://c.example"}, "ann", "0042",
                        "a long note that is the longest line of its column\nshort", "Money/Bank",
                        "otpauth://totp/?secret=JBSWY3DP"},
        ExportStructure{"PIN", {}, "", "1234", "", "", ""},
        ExportStructure{"  spaced  ", {"https://s.example"}, "=cmd", " pw ", "", "", ""},
    };
}

// What openpyxl (an independent reader) reads in the workbook (check_export_xlsx.py).
void readWithOpenpyxl(const QByteArray& bytes, Json& report) {
    QTemporaryDir check;
    ASSERT_TRUE(check.isValid());
    const QString path = check.filePath(QStringLiteral("export.xlsx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TESSARYN_CHECK_XLSX_SCRIPT), path});
    ASSERT_TRUE(python.waitForFinished(60'000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    report = parseJson(python.readAllStandardOutput().toStdString());
}

class GenerateXlsxTest : public localfilestest::LocalFilesTestDirectory {};

TEST_F(GenerateXlsxTest, OpenpyxlReadsTheLayoutAndEveryCellAsText) {
    Json report;
    ASSERT_NO_FATAL_FAILURE(readWithOpenpyxl(generateXlsx(xlsxRows()), report));

    EXPECT_EQ(report["sheets"], Json::array({"Tessaryn by Ostrel"}));
    EXPECT_EQ(report["values"][0], Json::array({"folder", "name", "username", "password", "urls", "note", "totp"}));
    EXPECT_EQ(report["bold"][0], Json::array({true, true, true, true, true, true, true}));
    EXPECT_EQ(report["values"][1],
              Json::array({"Money/Bank", "Bank", "ann", "0042", "https://a.example\nhttps://b.example\nhttps://c.example",
                           "a long note that is the longest line of its column\nshort",
                           "otpauth://totp/?secret=JBSWY3DP"}));
    EXPECT_EQ(report["values"][3][1], "  spaced  ");
    EXPECT_EQ(report["values"][3][2], "=cmd") << "written as text, not as a formula";
    for (std::size_t r = 1; r < report["values"].size(); ++r) {
        for (std::size_t c = 0; c < 7; ++c) {
            const Json& value = report["values"][r][c];
            // Every data cell is text, digits too (empty cells hold nothing).
            if (!value.is_null()) {
                EXPECT_EQ(report["types"][r][c], "s") << r << "," << c;
            }
            EXPECT_EQ(report["wrap"][r][c], c < 6) << r << "," << c;
            EXPECT_EQ(report["bold"][r][c], false);
        }
    }
    const Json& widths = report["widths"];
    for (const char* letter : {"A", "B", "C", "D", "E", "F"}) {
        ASSERT_TRUE(widths.contains(letter)) << letter;
        EXPECT_TRUE(widths[letter].is_number()) << letter;
    }
    EXPECT_FALSE(widths.contains("G") && widths["G"].is_number()) << "the key column keeps its default";
    // The note column is as wide as its longest line (50 characters, one more for room).
    EXPECT_NEAR(widths["F"].get<double>(), 51.0, 1.0);

    // The writer's private directory is gone.
    for (const QString& name : QDir(directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        EXPECT_FALSE(name.startsWith(QStringLiteral("v6-export"))) << name.toStdString();
    }
}

TEST_F(GenerateXlsxTest, TheWorkbookReadsBackIntoTheSameRows) {
    const std::vector<CSVParseResult> rows = parseXlsx(generateXlsx(xlsxRows()));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], CSVParseResult(CSVParseResultInternetAccount{
                           "Money/Bank", "a long note that is the longest line of its column\nshort", "Bank",
                           {"https://a.example", "https://b.example", "https://c.example"}, "ann", "0042",
                           "otpauth://totp/?secret=JBSWY3DP"}));
    // Surrounding spaces stay (a workbook keeps its texts as they are).
    EXPECT_EQ(rows[2], CSVParseResult(CSVParseResultInternetAccount{
                           "", "", "  spaced  ", {"https://s.example"}, "=cmd", " pw ", ""}));
}

// Texts XML cannot hold as they are, and texts that look like the workbook's
// escapes "_xHHHH_" (in the password and the note of an account each).
TEST_F(GenerateXlsxTest, EveryTextReadsBackAsItWas) {
    const std::vector<QString> texts{
        QStringLiteral("x\r\ny"),
        QStringLiteral("p\u0001w\u001F\u000B"),
        QStringView(u"a\0b", 3).toString(),
        QStringLiteral("\uFFFF\uFFFE"),
        QStringLiteral("tab\there\u007F\u0085"),
        QStringLiteral("_x0041_ _x00e9_"),
        // An escape the writer adds right after the look-alike.
        QStringLiteral("_x0041\u0001 _x004\r"),
        QStringLiteral("_x_x0041_"),
        QStringLiteral("_x005F_x0041_"),
    };
    std::vector<ExportStructure> rows;
    std::vector<CSVParseResult> expected;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString name = QStringLiteral("Row %1").arg(i);
        rows.push_back(ExportStructure{name, {"https://x.example"}, "u", texts[i], texts[i], "", ""});
        expected.push_back(CSVParseResultInternetAccount{"", texts[i], name, {"https://x.example"}, "u", texts[i], ""});
    }
    const QByteArray bytes = generateXlsx(rows);
    EXPECT_EQ(parseXlsx(bytes), expected);

    // The file holds the escapes themselves: openpyxl gives them as they are
    // (it reads only "_x005F_", and that one loosely).
    Json report;
    ASSERT_NO_FATAL_FAILURE(readWithOpenpyxl(bytes, report));
    EXPECT_EQ(report["values"][1][5], "x_x000D_\ny");
    EXPECT_EQ(report["values"][3][5], "a_x0000_b");
    EXPECT_EQ(report["values"][6][5], "_x0041_ _x00e9_");
}

TEST_F(GenerateXlsxTest, ACellOverTheWorkbookLimitNamesTheElementAndColumnAndWritesNothing) {
    std::vector<ExportStructure> rows = xlsxRows();
    rows[1].note = QString(32'768, u'n');
    try {
        (void)generateXlsx(rows);
        ADD_FAILURE() << "written";
    } catch (const ExportCellTooLongException& e) {
        EXPECT_EQ(e.elementName(), QStringLiteral("PIN"));
        EXPECT_EQ(e.column(), QStringLiteral("note"));
        EXPECT_FALSE(e.text().contains(QStringLiteral("nnn")));
    }
    EXPECT_TRUE(QDir(directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // At the limit itself the cell is written.
    rows[1].note = QString(32'767, u'n');
    EXPECT_FALSE(generateXlsx(rows).isEmpty());
    // The limit holds for the text as written: an escaped underscore counts seven.
    rows[1].note = QString(32'760, u'n') + QStringLiteral("_x0041_");
    EXPECT_THROW((void)generateXlsx(rows), ExportCellTooLongException);
}

}  // namespace generatexlsxtest
