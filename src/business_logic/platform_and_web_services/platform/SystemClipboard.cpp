/*
 * Wraps the application's QClipboard for copying and reading text. The other functions go through
 * clipboard(), which throws rather than return a missing board.
 */
#include "business_logic/platform_and_web_services/platform/SystemClipboard.h"

#include "business_logic/business_state/exceptions/PlatformExceptions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace SystemClipboard {

QClipboard& clipboard() {
    // A QCoreApplication alone has no clipboard (asking for it would crash).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) throw ClipboardUnavailableException();
    QClipboard* board = QGuiApplication::clipboard();
    if (!board) throw ClipboardUnavailableException();
    return *board;
}

void putPlainText(const QString& text) { clipboard().setText(text, QClipboard::Clipboard); }

void putSecret(const QString& text) {
    // Fetched before the allocation below, so an exception leaves no QMimeData behind.
    QClipboard& board = clipboard();
    auto* data = new QMimeData;  // the clipboard takes ownership
    data->setText(text);
    // The hint travels in the same QMimeData as the text, since setMimeData replaces the whole
    // content.
    data->setData(QString::fromLatin1(kPasswordManagerHintMimeType), QByteArray(kPasswordManagerHintSecret));
    board.setMimeData(data, QClipboard::Clipboard);
}

QString currentText() { return clipboard().text(QClipboard::Clipboard); }

}  // namespace SystemClipboard
