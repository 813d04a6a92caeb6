/*
 * Encoding and painting are kept apart: setText() makes the module image and asks for a repaint,
 * and paintEvent() just scales that stored image, so resizing does not encode again.
 */
#include "gui/widgets/QrCodeView.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QrCodeView::QrCodeView(const QString& text, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setText(text);
}

void QrCodeView::setText(const QString& text) {
    // The count lets the constructor's first call through even when its text equals the still
    // empty m_text.
    if (m_encodings > 0 && text == m_text) return;
    m_text = text;
    m_image = encode(text);
    ++m_encodings;
    update();
}

QImage QrCodeView::encode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits. It returns null on failure,
    // which becomes a null image.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) return {};
    const int modules = code->width;
    const int side = modules + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Bit 0 of each byte: the module is dark.
            if (code->data[y * modules + x] & 1) image.setPixel(x + kQuietZone, y + kQuietZone, black);
        }
    }
    return image;
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_image.isNull()) return;
    // A 29-pixel image in a 100-pixel square gets scale 3, side 87 and offset 6. The minimum of 1
    // means a smaller widget crops the code.
    const int scale = std::max(1, std::min(width(), height()) / m_image.width());
    const int side = m_image.width() * scale;
    const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, m_image);
}
