/*
 * Builds damaged or oversized import files as byte arrays: workbooks as zip archives, the other
 * formats as plain text put together from strings. Workbooks take one of two ways: zipOf deflates
 * complete parts, while workbookWithRepeatedSheet deflates the pieces of a sheet and repeats the
 * compressed bytes, so a huge sheet stays cheap to make. Both ways end in zipOfParts, which writes
 * the headers and the directory around data that is already deflated.
 */
#include "support/HostileImportFiles.h"

#include <zlib.h>

#include <stdexcept>

namespace hostilefiles {

namespace {

void put16(QByteArray& out, uint32_t v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}
// Low half first, as zip stores its numbers little-endian: 0x04034b50 comes out as the bytes 50 4B
// 03 04.
void put32(QByteArray& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The data is compressed, but crc and size describe the inflated content, as the zip headers
// require.
struct DeflatedPart {
    QByteArray name;
    QByteArray data;
    uint32_t crc = 0;
    uint32_t size = 0;
};

class RawDeflater {
public:
    RawDeflater() {
        // Negative window bits make zlib write a raw deflate stream without its own header and
        // checksum, which is the form a zip entry holds.
        if (deflateInit2(&m_stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("deflateInit2");
        }
    }
    ~RawDeflater() { deflateEnd(&m_stream); }
    // The stream's state carries over from call to call, so one object can deflate a part piece by
    // piece. Z_FULL_FLUSH ends a piece on a byte boundary and forgets the history; Z_FINISH closes
    // the stream, so it has to be the last call.
    QByteArray run(const QByteArray& input, int flush) {
        QByteArray out;
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        m_stream.avail_in = uInt(input.size());
        char buffer[1 << 16];
        do {
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            deflate(&m_stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - m_stream.avail_out));
        } while (m_stream.avail_out == 0);
        // The loop ended because deflate left room in the buffer; a completely filled buffer means
        // more output may be waiting.
        return out;
    }

private:
    z_stream m_stream{};
};

// A negative declaredSize writes the true sizes. Zero or more replaces the inflated size of the
// sheet1.xml part alone, in both its local and its central header, while its checksum and
// compressed size stay true.
QByteArray zipOfParts(const std::vector<DeflatedPart>& parts, int64_t declaredSize) {
    QByteArray out;
    QByteArray central;
    for (const DeflatedPart& part : parts) {
        // Taken before the local header is written, because the central record has to point at the
        // start of that header.
        const uint32_t offset = uint32_t(out.size());
        const uint32_t size = declaredSize >= 0 && part.name.endsWith("sheet1.xml") ? uint32_t(declaredSize) : part.size;
        // Local and central records share most fields in the same order, so one lambda writes
        // both. The central one adds a version field in front and, before the name, several fields
        // ending with the offset of the local header.
        const auto header = [&](QByteArray& h, bool isCentral) {
            put32(h, isCentral ? 0x02014b50 : 0x04034b50);
            if (isCentral) put16(h, 20);
            put16(h, 20);
            put16(h, 0);
            put16(h, 8);
            put16(h, 0);
            put16(h, 0x21);
            put32(h, part.crc);
            put32(h, uint32_t(part.data.size()));
            put32(h, size);
            put16(h, uint32_t(part.name.size()));
            put16(h, 0);
            if (isCentral) {
                put16(h, 0);
                put16(h, 0);
                put16(h, 0);
                put32(h, 0);
                put32(h, offset);
            }
            h.append(part.name);
        };
        header(out, false);
        out.append(part.data);
        header(central, true);
    }
    // Has to be read before the directory is appended, since the end record tells readers where
    // the directory begins.
    const uint32_t centralOffset = uint32_t(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(parts.size()));
    put16(out, uint32_t(parts.size()));
    put32(out, uint32_t(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

DeflatedPart deflatedPart(const QByteArray& name, const QByteArray& content) {
    // A fresh deflater for each part, because Z_FINISH ends the stream.
    RawDeflater deflater;
    return DeflatedPart{name, deflater.run(content, Z_FINISH),
                        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size()))),
                        uint32_t(content.size())};
}

const QByteArray kWorkbook =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const QByteArray kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";
const QByteArray kSharedStringsRelationship =
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>";
const QByteArray kSheetStart =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const QByteArray kSheetEnd = "</sheetData></worksheet>";

// Each entity refers ten times to the one before it. l0 has 3 characters, l1 has 30, and l9 would
// expand to 3,000,000,000, from a declaration of under 600 bytes.
QByteArray laughsDtd(const QByteArray& root) {
    QByteArray dtd = "<?xml version=\"1.0\"?><!DOCTYPE " + root + " [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k) dtd += "&l" + QByteArray::number(i - 1) + ";";
        dtd += "\">";
    }
    return dtd + "]>";
}

}  // namespace

QByteArray zipOf(const std::vector<std::pair<QByteArray, QByteArray>>& parts) {
    std::vector<DeflatedPart> deflated;
    for (const auto& [name, content] : parts) deflated.push_back(deflatedPart(name, content));
    return zipOfParts(deflated, -1);
}

QByteArray workbookWithSheet(const QByteArray& sheetXml, const std::vector<std::pair<QByteArray, QByteArray>>& extra,
                             const QByteArray& workbookXml) {
    QByteArray rels = kWorkbookRels;
    for (const auto& [name, content] : extra) {
        // The relationship is added only when the shared-strings part comes along, so the package
        // does not point to a part it lacks. The name has to match exactly.
        if (name == "xl/sharedStrings.xml") rels.replace("</Relationships>", kSharedStringsRelationship + "</Relationships>");
    }
    std::vector<std::pair<QByteArray, QByteArray>> parts{
        {"xl/workbook.xml", workbookXml.isEmpty() ? kWorkbook : workbookXml},
        {"xl/_rels/workbook.xml.rels", rels},
        {"xl/worksheets/sheet1.xml", sheetXml}};
    parts.insert(parts.end(), extra.begin(), extra.end());
    return zipOf(parts);
}

QByteArray workbookWithRepeatedSheet(const QByteArray& prefix, const QByteArray& segment, int64_t count,
                                     const QByteArray& suffix, int64_t declaredSize) {
    RawDeflater deflater;
    // The full flush after the prefix lets the segment start on a byte boundary without references
    // back into the prefix; otherwise its bytes could not be repeated.
    QByteArray data = deflater.run(prefix, Z_FULL_FLUSH);
    // After a full flush the compressor starts afresh: the same segment gives the same bytes.
    const QByteArray first = deflater.run(segment, Z_FULL_FLUSH);
    const QByteArray repeated = deflater.run(segment, Z_FULL_FLUSH);
    data += first;
    // Starts at 1 because the first copy is already in the data; this gives count copies for a
    // count of 1 or more.
    for (int64_t i = 1; i < count; ++i) data += repeated;
    data += deflater.run(suffix, Z_FINISH);
    // The checksum covers the inflated text, so it is carried through every copy of the segment
    // even though the segment was compressed only twice.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(prefix.constData()), uInt(prefix.size()));
    for (int64_t i = 0; i < count; ++i) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(segment.constData()), uInt(segment.size()));
    }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(suffix.constData()), uInt(suffix.size()));
    // Added up in 64 bits, but the zip field holds 32, so a true size can be declared up to 4 GiB
    // minus 1 byte.
    const uint64_t size = uint64_t(prefix.size()) + uint64_t(segment.size()) * uint64_t(count) + uint64_t(suffix.size());
    std::vector<DeflatedPart> parts{deflatedPart("xl/workbook.xml", kWorkbook),
                                    deflatedPart("xl/_rels/workbook.xml.rels", kWorkbookRels),
                                    DeflatedPart{"xl/worksheets/sheet1.xml", data, uint32_t(crc), uint32_t(size)}};
    return zipOfParts(parts, declaredSize);
}

QByteArray zipBomb(int64_t inflatedBytes, bool lyingSizeHeader) {
    // Elements the sheet reader skips, with long names: few tokens per byte.
    const QByteArray element = "<" + QByteArray(1000, 'a') + "/>";
    QByteArray segment;
    while (segment.size() < (1 << 20)) segment += element;
    // An element has 1,003 bytes, so the segment stops at 1,046 elements, or 1,049,138 bytes. The
    // division rounds down: asking for 100,000,000 bytes gives 95 segments, about 99.7 million.
    return workbookWithRepeatedSheet(kSheetStart, segment, inflatedBytes / segment.size(), kSheetEnd,
                                     lyingSizeHeader ? 1000 : -1);
}

QByteArray workbookWithManyRows(int64_t rows) {
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>";
    QByteArray segment;
    // Rows come in blocks of 1,000 and the count is rounded down, so 2,500 rows become 2,000.
    for (int i = 0; i < 1000; ++i) segment += row;
    return workbookWithRepeatedSheet(kSheetStart, segment, rows / 1000, kSheetEnd);
}

QByteArray workbookWithBigCell(int64_t characters) {
    // The prefix opens the second row's cell and the suffix closes it, so all repeats fall into
    // one text. The length is rounded down to whole thousands.
    return workbookWithRepeatedSheet(kSheetStart + "<row><c t=\"inlineStr\"><is><t>name</t></is></c></row>"
                                                   "<row><c t=\"inlineStr\"><is><t>",
                                     QByteArray(1000, 'x'), characters / 1000, "</t></is></c></row>" + kSheetEnd);
}

QByteArray workbookWithSharedStringOutOfRange() {
    // Index 0 resolves to "name", so the first row is sound and only the second one fails.
    return workbookWithSheet(kSheetStart + "<row><c t=\"s\"><v>0</v></c></row><row><c t=\"s\"><v>5</v></c></row>" +
                                 kSheetEnd,
                             {{"xl/sharedStrings.xml", "<sst><si><t>name</t></si></sst>"}});
}

QByteArray workbookWithMissingSheet() {
    // Calls zipOf directly because workbookWithSheet would add the sheet; the relationships still
    // point to it.
    return zipOf({{"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kWorkbookRels}});
}

QByteArray workbookWithBillionLaughs() {
    // The DTD text already starts with the XML declaration and must precede the root element, so
    // kSheetStart cannot be used here.
    return workbookWithSheet(laughsDtd("worksheet") + "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&l9;"
                                                      "</t></is></c></row></sheetData></worksheet>");
}

QByteArray workbookWithExternalEntity() {
    // The entity sits in the sheet's name, inside the workbook part. The replacement keeps rId1,
    // so the relationship still leads to the ordinary sheet.
    return workbookWithSheet(kSheetStart + "<row/>" + kSheetEnd, {},
                             "<?xml version=\"1.0\"?><!DOCTYPE workbook [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                             "<workbook><sheets><sheet name=\"&x;\" r:id=\"rId1\"/></sheets></workbook>");
}

QByteArray csvWithBigCell(int64_t characters) {
    // The length is exact here, unlike in the workbook cells, and the whole text is held in
    // memory.
    return "name,note\r\nBank," + QByteArray(characters, 'x') + "\r\n";
}

QByteArray jsonWithBigCell(int64_t characters) {
    return "[{\"name\":\"Bank\",\"note\":\"" + QByteArray(characters, 'x') + "\"}]";
}

QByteArray keepassWithBigCell(int64_t characters) {
    return "<KeePassFile><Root><Entry><String><Key>Notes</Key><Value>" + QByteArray(characters, 'x') +
           "</Value></String></Entry></Root></KeePassFile>";
}

QByteArray keepassBillionLaughs() {
    return laughsDtd("KeePassFile") +
           "<KeePassFile><Root><Entry><String><Key>Notes</Key><Value>&l9;</Value></String></Entry></Root></KeePassFile>";
}

QByteArray keepassExternalEntity() {
    // A reader that resolved the entity would put the contents of a local file into the entry's
    // notes.
    return "<?xml version=\"1.0\"?><!DOCTYPE KeePassFile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
           "<KeePassFile><Root><Entry><String><Key>Notes</Key><Value>&x;</Value></String></Entry></Root></KeePassFile>";
}

}  // namespace hostilefiles
