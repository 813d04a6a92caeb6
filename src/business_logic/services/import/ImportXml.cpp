/*
 * Pulls tokens from a QXmlStreamReader through one checked step, readImportXmlToken, on which the
 * text, child and skip helpers are built. The reader's position is the only state they share.
 * After nextImportXmlChild gives true, the caller must read that child to its end, for instance
 * with the text or skip helper, before asking for the next one; otherwise the child's own end
 * element would be taken for the parent's.
 */
#include "business_logic/services/import/ImportXml.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/services/import/ImportLimits.h"

namespace {

QString positionText(const QXmlStreamReader& reader) {
    return QStringLiteral(" at line %1, column %2").arg(reader.lineNumber()).arg(reader.columnNumber());
}

}  // namespace

void throwImportXmlError(const QXmlStreamReader& reader) {
    // The reader's own message may quote names from the document: only the kind.
    QString kind;
    switch (reader.error()) {
        case QXmlStreamReader::PrematureEndOfDocumentError: kind = QStringLiteral("XML cut short"); break;
        case QXmlStreamReader::NotWellFormedError: kind = QStringLiteral("malformed XML"); break;
        case QXmlStreamReader::UnexpectedElementError: kind = QStringLiteral("unexpected XML element"); break;
        default: kind = QStringLiteral("unreadable XML"); break;
    }
    throw ImportFileUnreadableException(kind + positionText(reader));
}

QXmlStreamReader::TokenType readImportXmlToken(QXmlStreamReader& reader) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    // A declaration precedes the root element, so the refusal comes before any element is handed
    // to a caller.
    if (token == QXmlStreamReader::DTD) {
        throw ImportFileUnreadableException(QStringLiteral("XML document type declaration refused") +
                                            positionText(reader));
    }
    if (token == QXmlStreamReader::Invalid) throwImportXmlError(reader);
    return token;
}

QString readImportXmlText(QXmlStreamReader& reader) {
    QString text;
    // Open elements, the current one included: for <a>x<b>y</b>z</a> it goes 1, 2, 1, 0 and the
    // text is "xyz".
    int depth = 1;
    while (depth > 0) {
        switch (readImportXmlToken(reader)) {
            case QXmlStreamReader::StartElement: ++depth; break;
            case QXmlStreamReader::EndElement: --depth; break;
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference: {
                const QStringView chunk = reader.text();
                // Tested before the append, so the text never grows past the limit; a text of
                // exactly the limit is accepted.
                if (text.size() + chunk.size() > importlimits::kMaxCellCharacters) {
                    importlimits::throwLimitPassed(importlimits::kCellCharactersName);
                }
                text.append(chunk);
                break;
            }
            case QXmlStreamReader::EndDocument: throwImportXmlError(reader);
            default: break;
        }
    }
    return text;
}

bool nextImportXmlChild(QXmlStreamReader& reader) {
    while (true) {
        switch (readImportXmlToken(reader)) {
            case QXmlStreamReader::StartElement: return true;
            // The end element is consumed here, which leaves the reader at the parent's level,
            // ready for the parent's next child.
            case QXmlStreamReader::EndElement: return false;
            case QXmlStreamReader::EndDocument: throwImportXmlError(reader);
            default: break;
        }
    }
}

// Counts depth as readImportXmlText does but keeps no text, so the cell length limit does not
// apply to what is skipped.
void skipImportXmlElement(QXmlStreamReader& reader) {
    int depth = 1;
    while (depth > 0) {
        switch (readImportXmlToken(reader)) {
            case QXmlStreamReader::StartElement: ++depth; break;
            case QXmlStreamReader::EndElement: --depth; break;
            case QXmlStreamReader::EndDocument: throwImportXmlError(reader);
            default: break;
        }
    }
}
