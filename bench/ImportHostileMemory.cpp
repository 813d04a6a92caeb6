// Peak resident memory of the import readers on hostile files, each read in a
// child process (this program run as "child <type> <file>"): the peak above
// the child's baseline (taken just before the file is read), against the
// bound 3 × the file's size + 256 MiB. The files are made on disk first, from
// the same generators as the readers' tests.

#include "business_logic/services/import/ImportLimits.h"
#include "business_logic/stories/import/ImportDataHelper.h"

#include "support/HostileImportFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The process's own resident high-water mark (VmHWM, KiB). Not getrusage's
// ru_maxrss, which a child keeps from the parent it was forked from.
int64_t peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For a line such as "VmHWM:   12345 kB", the six characters of the name are dropped, the
        // padding is trimmed, and the first word, 12345, is the value.
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int runChild(const QString& type, const QString& path) {
    // The file's own bytes are read after this point, so they count towards the reported peak.
    const int64_t baseline = peakKiB();
    QByteArray bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 2;
        bytes = file.readAll();
    }
    // A name other than these three is read as CSV, so a misspelt type in main's table would not
    // stop the run.
    const ImportType importType = type == QLatin1String("xlsx")      ? ImportType::xlsx
                                  : type == QLatin1String("keepass") ? ImportType::keepass
                                  : type == QLatin1String("json")    ? ImportType::json
                                                                     : ImportType::csv;
    QString outcome = QStringLiteral("read");
    // A reader may refuse a hostile file by throwing, std::bad_alloc included. That is a result to
    // report: the child still prints its peak and returns 0.
    try {
        (void)parseImportFile(std::move(bytes), importType);
    } catch (const TessarynException& e) {
        outcome = e.text();
    } catch (const std::exception& e) {
        outcome = QString::fromUtf8(e.what());
    }
    // One line for the parent: KiB, a tab, the outcome. The high-water mark does not fall when
    // memory is released, so what the reader has already freed still counts.
    std::printf("%lld\t%s\n", static_cast<long long>(peakKiB() - baseline), qPrintable(outcome.left(80)));
    return 0;
}

// type is passed to the child as it stands, so it must be a name runChild knows. make is called
// only when the file's turn comes, which spares the parent from holding all the contents at once.
struct HostileFile {
    const char* name;
    const char* type;
    std::function<QByteArray()> make;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "child") return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    using namespace hostilefiles;
    // int64_t{3} << 30 is 3 GiB, which a 32-bit int could not hold; zipBomb's second argument
    // selects the lying header. In the byte literals a hex escape takes every hex digit after it:
    // \x80 ends at the n of "nk", but a letter from a to f there would be swallowed.
    const std::vector<HostileFile> files{
        {"zip bomb, truthful size header (3 GiB)", "xlsx", [] { return zipBomb(int64_t{3} << 30, false); }},
        {"zip bomb, lying size header (3 GiB)", "xlsx", [] { return zipBomb(int64_t{3} << 30, true); }},
        {"truncated workbook", "xlsx",
         [] { const QByteArray w = workbookWithSheet("<worksheet><sheetData/></worksheet>"); return w.left(w.size() / 2); }},
        {"shared string index out of range", "xlsx", workbookWithSharedStringOutOfRange},
        {"sheet part missing", "xlsx", workbookWithMissingSheet},
        {"billion laughs, workbook part", "xlsx", workbookWithBillionLaughs},
        {"external entity, workbook part", "xlsx", workbookWithExternalEntity},
        {"billion laughs, KeePass", "keepass", keepassBillionLaughs},
        {"external entity, KeePass", "keepass", keepassExternalEntity},
        {"50 MB cell, CSV", "csv", [] { return csvWithBigCell(50'000'000); }},
        {"50 MB cell, XLSX", "xlsx", [] { return workbookWithBigCell(50'000'000); }},
        {"50 MB cell, JSON", "json", [] { return jsonWithBigCell(50'000'000); }},
        {"50 MB cell, KeePass XML", "keepass", [] { return keepassWithBigCell(50'000'000); }},
        {"2,000,000 XLSX rows", "xlsx", [] { return workbookWithManyRows(2'000'000); }},
        {"invalid UTF-8 (lone continuation byte)", "csv", [] { return QByteArray("name,url\nBa\x80nk,x"); }},
        {"invalid UTF-8 (overlong form)", "csv", [] { return QByteArray("name,url\nBa\xC0\xAFnk,x"); }},
        {"invalid UTF-8 (encoded surrogate)", "keepass", [] { return QByteArray("<KeePassFile>\xED\xA0\x80"); }},
        {"invalid UTF-8 (cut at the end)", "json", [] { return QByteArray("[\"\xE2\x82"); }},
    };
    QTemporaryDir directory;
    std::printf("%-42s %12s %12s %12s  %s\n", "file", "size", "peak (MiB)", "bound (MiB)", "outcome");
    bool allWithin = true;
    for (const HostileFile& hostile : files) {
        const QString path = directory.filePath(QStringLiteral("hostile"));
        const QByteArray bytes = hostile.make();
        {
            // WriteOnly truncates, so nothing of a longer previous file remains under the shared
            // name. The end of the block closes the file, which flushes it before the child opens
            // it.
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) return 1;
            file.write(bytes);
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("child"), QString::fromLatin1(hostile.type), path});
        // -1 waits without a limit; the default of 30 seconds could end the wait on a slow file
        // before its result is printed.
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\t');
        const double peak = fields.value(0).toDouble() / 1024.0;
        // The size is that on disk, not the unpacked one: 50,000,000 bytes allow about 143 + 256 =
        // 399 MiB, while a zip bomb is held to three times its compressed size plus 256 MiB.
        const double bound = 3.0 * double(bytes.size()) / (1024.0 * 1024.0) + 256.0;
        // One excess keeps this false to the end, but the loop goes on so that the remaining files
        // are measured too.
        allWithin = allWithin && peak <= bound;
        std::printf("%-42s %12lld %12.1f %12.1f  %s\n", hostile.name, static_cast<long long>(bytes.size()), peak, bound,
                    fields.value(1).constData());
    }
    std::printf(allWithin ? "every peak within its bound\n" : "A PEAK PASSED ITS BOUND\n");
    return allWithin ? 0 : 1;
}
