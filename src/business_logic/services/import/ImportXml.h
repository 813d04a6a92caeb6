#pragma once

// Rules shared by the XML readers of the import (KeePass exports, workbook
// parts) over QXmlStreamReader: a document type declaration is refused outright
// (none of these files carries one, and this also rules out entity expansion
// and external entities), the reader's own expansion limit is kept, a
// malformed document fails with its line and column (never its text), and no
// text read is longer than a cell may be.

#include <QString>
#include <QXmlStreamReader>

// The next token; ImportFileUnreadableException for a document type
// declaration or a reader error.
QXmlStreamReader::TokenType readImportXmlToken(QXmlStreamReader& reader);

// ImportFileUnreadableException for the reader's error ("malformed XML at line
// L, column C", "XML cut short at ...").
[[noreturn]] void throwImportXmlError(const QXmlStreamReader& reader);

// The text inside the current start element, down to its end element (text of
// nested elements included), at most kMaxCellCharacters characters.
QString readImportXmlText(QXmlStreamReader& reader);

// The next start element among the current element's children, or false at
// its end element; ImportFileUnreadableException when the document ends first.
bool nextImportXmlChild(QXmlStreamReader& reader);

// Reads past the current start element's end element.
void skipImportXmlElement(QXmlStreamReader& reader);
