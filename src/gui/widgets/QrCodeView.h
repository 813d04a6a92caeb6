#pragma once

// A QR code of a text: error correction M, a quiet zone of 4 modules, black
// modules on white. The text is encoded once, when it is set, into an image
// of one pixel per module; painting scales that image by the largest whole
// factor that fits the widget, without smoothing, centred. A text too long
// for a QR code draws a white square.

#include <QImage>
#include <QWidget>

class QrCodeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kQuietZone = 4;

    explicit QrCodeView(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // One pixel per module, quiet zone included; null when the text cannot be encoded.
    const QImage& moduleImage() const { return m_image; }
    // How many times a text was encoded into the image.
    int encodingCount() const { return m_encodings; }

    // The image of text at one pixel per module (null when it cannot be encoded).
    static QImage encode(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QImage m_image;
    int m_encodings = 0;
};
