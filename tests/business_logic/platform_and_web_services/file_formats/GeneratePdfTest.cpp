#include "business_logic/platform_and_web_services/file_formats/GeneratePdf.h"

#include "business_logic/platform_and_web_services/file_formats/MaxLineLengths.h"
#include "support/AsyncTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace generatepdftest {

const DateTimeValue kPdfDay = *DateTimeValue::fromLocalFields(2025, 3, 13, 10, 0, 0, 0);

// Runs a poppler tool on the document and gives its standard output.
QString poppler(const QString& tool, const QStringList& arguments, const QByteArray& pdf) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("export.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(pdf);
    file.close();
    QProcess process;
    process.start(tool, arguments + QStringList{path, QStringLiteral("-")});
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfinfo(const QByteArray& pdf) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("export.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(pdf);
    file.close();
    QProcess process;
    process.start(QStringLiteral("/usr/bin/pdfinfo"), {path});
    process.waitForFinished(60'000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdffonts(const QByteArray& pdf) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("export.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(pdf);
    file.close();
    QProcess process;
    process.start(QStringLiteral("/usr/bin/pdffonts"), {path});
    process.waitForFinished(60'000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::vector<ExportStructure> manyRows(int count) {
    std::vector<ExportStructure> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(ExportStructure{QStringLiteral("Account %1").arg(i, 3, 10, QChar(u'0')),
                                       {QStringLiteral("https://user:secretpw@bank%1.example:8443/login?token=abc").arg(i),
                                        QStringLiteral("http://other.example/path")},
                                       QStringLiteral("user%1").arg(i),
                                       QStringLiteral("pw-%1").arg(i),
                                       i % 10 == 0 ? QStringLiteral("a note\non two lines") : QString(),
                                       QStringLiteral("Folder/Sub"),
                                       QString()});
    }
    return rows;
}

TEST(GeneratePdf, PopplerReadsTheLayout) {
    const QByteArray pdf = generatePdfBytes(manyRows(120), kPdfDay);
    ASSERT_TRUE(pdf.startsWith("%PDF"));

    const QString info = pdfinfo(pdf);
    EXPECT_TRUE(info.contains(QStringLiteral("Page size:       841.89 x 595.28 pts"))) << info.toStdString();
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch());
    const int pageCount = pages.captured(1).toInt();
    EXPECT_GE(pageCount, 3);

    const QStringList text = poppler(QStringLiteral("/usr/bin/pdftotext"), {QStringLiteral("-layout")}, pdf)
                                 .split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(text.size(), pageCount);
    const QRegularExpression header(QStringLiteral("Folder\\s+Name\\s+Username\\s+Password\\s+Urls\\s+Note\\s+Totp"));
    for (int p = 0; p < pageCount; ++p) {
        EXPECT_EQ(text[p].contains(header), p == 0) << "the header on the first page only, page " << p + 1;
        EXPECT_TRUE(text[p].contains(QStringLiteral("%1/%2 - Tessaryn - 2025/03/13").arg(p + 1).arg(pageCount)))
            << "footer of page " << p + 1;
    }
    const QString all = text.join(u'\n');
    // Addresses by their origins only.
    EXPECT_TRUE(all.contains(QStringLiteral("https://bank7.example:8443")));
    EXPECT_TRUE(all.contains(QStringLiteral("http://other.example")));
    EXPECT_FALSE(all.contains(QStringLiteral("secretpw")));
    EXPECT_FALSE(all.contains(QStringLiteral("token=abc")));
    EXPECT_FALSE(all.contains(QStringLiteral("/path")));
    for (int i = 0; i < 120; ++i) {
        EXPECT_TRUE(all.contains(QStringLiteral("Account %1").arg(i, 3, 10, QChar(u'0')))) << i;
    }

    const QString fonts = pdffonts(pdf);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("NimbusSans-Regular\\s.*\\syes\\s")).match(fonts).hasMatch())
        << fonts.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("NimbusSans-Bold\\s.*\\syes\\s")).match(fonts).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("NimbusMonoPS-Regular\\s.*\\syes\\s")).match(fonts).hasMatch());
}

TEST(GeneratePdf, ARowTallerThanAPageIsCutBetweenLines) {
    std::vector<ExportStructure> rows = manyRows(3);
    QStringList lines;
    for (int i = 1; i <= 120; ++i) lines << QStringLiteral("line-%1").arg(i, 3, 10, QChar(u'0'));
    rows[1].note = lines.join(u'\n');
    const QByteArray pdf = generatePdfBytes(rows, kPdfDay);
    const QStringList text = poppler(QStringLiteral("/usr/bin/pdftotext"), {QStringLiteral("-layout")}, pdf)
                                 .split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(text.size(), 3);
    const QString all = text.join(u'\n');
    for (const QString& line : lines) EXPECT_EQ(all.count(line), 1) << line.toStdString();
    // The tall row does not start on the first page, below the first row.
    EXPECT_FALSE(text[0].contains(QStringLiteral("line-001")));
}

// The x position of the header word "Username" (after the folder and name columns), in points.
double usernameColumnLeft(const QByteArray& pdf) {
    const QString html = poppler(QStringLiteral("/usr/bin/pdftotext"), {QStringLiteral("-bbox")}, pdf);
    const QRegularExpressionMatch word =
        QRegularExpression(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>Username</word>")).match(html);
    if (!word.hasMatch()) return -1;
    return word.captured(1).toDouble();
}

TEST(GeneratePdf, ANameOf30CharactersSizesItsColumnAnd31SharesTheWidth) {
    std::vector<ExportStructure> rows = manyRows(2);
    for (ExportStructure& row : rows) {
        row.urls.clear();
        row.folder = QStringLiteral("F");
    }
    // The note column shares what the content-sized columns leave.
    rows[1].note = QString(40, u'o');
    rows[0].name = QString(30, u'n');
    const double narrow = usernameColumnLeft(generatePdfBytes(rows, kPdfDay));
    rows[0].name = QString(31, u'n');
    const double wide = usernameColumnLeft(generatePdfBytes(rows, kPdfDay));
    ASSERT_GT(narrow, 0);
    // 30 characters of 8-point text: about 150 points; 31: the name column
    // shares the page with the note and address columns... and takes far more.
    EXPECT_LT(narrow, 250);
    EXPECT_GT(wide, narrow + 100);
}

TEST(MaxLineLengths, MeasuresAndSharesTheRest) {
    std::vector<ExportStructure> rows{
        ExportStructure{QString(30, u'n'), {"https://a.example", QString(40, u'u')}, "ann", QString(50, u'p'),
                        "ab\ncd", "F", ""},
        ExportStructure{"x", {}, "", "", QString(31, u'o'), "", QString::fromUcs4(U"\U0001F511\U0001F511")}};
    const MaxLineLengths measure = MaxLineLengths::from(rows);
    EXPECT_EQ(measure.lengths, (std::array<int64_t, 7>{1, 30, 3, 50, 40, 31, 2}));
    EXPECT_TRUE(measure.takesContentWidth(MaxLineLengths::name));
    EXPECT_TRUE(measure.takesContentWidth(MaxLineLengths::password)) << "below 51";
    EXPECT_FALSE(measure.takesContentWidth(MaxLineLengths::urls));
    EXPECT_FALSE(measure.takesContentWidth(MaxLineLengths::note));

    const std::array<double, 7> content{10, 100, 20, 200, 300, 300, 15};
    const std::array<double, 7> widths = measure.toColumnWidths(content, 845, 40);
    EXPECT_EQ(widths[0], 10);
    EXPECT_EQ(widths[1], 100);
    EXPECT_EQ(widths[3], 200);
    // 845 - (10 + 100 + 20 + 200 + 15) = 500, shared by urls and note.
    EXPECT_EQ(widths[4], 250);
    EXPECT_EQ(widths[5], 250);

    // Content-sized columns that crowd the page give up room in proportion.
    const std::array<double, 7> crowded = measure.toColumnWidths({100, 400, 100, 400, 0, 0, 100}, 845, 40);
    double sum = 0;
    for (double w : crowded) sum += w;
    EXPECT_NEAR(sum, 845, 1e-9);
    EXPECT_EQ(crowded[4], 40);
    // Nothing shares: the content widths are stretched to the table's width.
    const MaxLineLengths narrowOnly = MaxLineLengths::from({});
    const std::array<double, 7> stretched = narrowOnly.toColumnWidths({10, 10, 10, 10, 10, 10, 10}, 70, 40);
    for (double w : stretched) EXPECT_NEAR(w, 10, 1e-9);
}

// Characters the PDF faces lack (an emoji, CJK, a symbol) are drawn by fallback
// faces with outlines, embedded in the file, in a short cell (one line), a
// wrapped note and the password's monospaced cell alike. pdftotext reads the
// CJK and the symbol back; the emoji are drawn by the emoji face (Qt's PDF
// writer maps no character beyond the first 65536 back to text, so no reader
// gets their text).
TEST(GeneratePdf, AnEmojiAndCjkCharactersAreDrawnByAFallbackFace) {
    std::vector<ExportStructure> rows = manyRows(1);
    rows[0].name = QStringLiteral("Caf\u00E9 \U0001F600 \u6771\u4EAC");
    rows[0].note = QStringLiteral("A note long enough to be wrapped over several lines of its column, with a rocket "
                                  "\U0001F680 and \u5BC6\u7801 inside, and more words after them to wrap further "
                                  "and further along the width of the page, then \u2603 at its very end.");
    rows[0].password = QStringLiteral("pw-\U0001F511-\u9375");
    const QByteArray pdf = generatePdfBytes(rows, kPdfDay);
    const QString text = poppler(QStringLiteral("/usr/bin/pdftotext"), {}, pdf);
    const QString flat = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
    for (const QString& expected : {QStringLiteral("Caf\u00E9"), QStringLiteral("\u6771\u4EAC"),
                                    QStringLiteral("\u5BC6\u7801"), QStringLiteral("\u2603"),
                                    QStringLiteral("\u9375")}) {
        EXPECT_TRUE(flat.contains(expected)) << expected.toStdString() << " in " << text.toStdString();
    }
    // The faces embedded: the emoji's and the CJK fallback, never the colour emoji face (bitmaps a PDF drops).
    const QString fonts = pdffonts(pdf);
    EXPECT_TRUE(fonts.contains(QStringLiteral("Symbola"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("DroidSansFallback"))) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(QStringLiteral("Emoji"))) << fonts.toStdString();
}

TEST(GeneratePdf, TheCoroutineWorksInAWorkerWithTheClocksDate) {
    const QByteArray pdf = testsupport::runTask(generatePdf(manyRows(2), [] { return kPdfDay; }));
    const QString text = poppler(QStringLiteral("/usr/bin/pdftotext"), {QStringLiteral("-layout")}, pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("1/1 - Tessaryn - 2025/03/13")));
}

}  // namespace generatepdftest
