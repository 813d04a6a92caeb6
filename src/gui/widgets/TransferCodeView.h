#pragma once

// The block that hands a one-time transfer code to another device: a QR code,
// 200 wide, of a link carrying the code; a gap of 16; a centred row holding
// the code in codeMono (centred, on one line whenever the view is wide enough,
// else wrapped on at most 3 lines), a gap of 8 and a sensitive
// ClipboardButton labelled as given ("Code" for a pairing code). The code's
// label cannot be selected: the code reaches the clipboard only through the
// button (a selection would reach the primary selection unguarded).

#include <QWidget>

class ClipboardButton;
class QLabel;
class QrCodeView;

class TransferCodeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kQrSize = 200;
    static constexpr int kMaxCodeLines = 3;

    TransferCodeView(const QString& link, const QString& code, const QString& copyLabel, QWidget* parent = nullptr);

    QrCodeView* qrCode() const { return m_qr; }
    QLabel* codeLabel() const { return m_code; }
    ClipboardButton* copyButton() const { return m_copy; }

private:
    QrCodeView* m_qr = nullptr;
    QLabel* m_code = nullptr;
    ClipboardButton* m_copy = nullptr;
};
