/*
 * Stacks a QR code of the link over a centred row with the code and its copy button. The label
 * shows the code's display form, while the button receives the code as it was given.
 */
#include "gui/widgets/TransferCodeView.h"

#include "gui/l10n/ExternalText.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/QrCodeView.h"
#include "gui/widgets/ValueButtons.h"
#include "gui/widgets/WrapWhenNeededLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TransferCodeView::TransferCodeView(const QString& link, const QString& code, const QString& copyLabel,
                                   QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    m_qr = new QrCodeView(link);
    m_qr->setFixedSize(kQrSize, kQrSize);
    column->addWidget(m_qr, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // This stretch and its twin after the button share the spare width, which keeps the pair
    // centred.
    row->addStretch(1);
    m_code = new WrapWhenNeededLabel;
    m_code->setTextInteractionFlags(Qt::NoTextInteraction);
    m_code->setContextMenuPolicy(Qt::NoContextMenu);
    m_code->setFont(OstrelFont::codeMono().font);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setText(externalDisplayText(code));
    // Measured after setFont, since the height limit depends on the code's font: a line spacing of
    // 20 pixels gives 3 * 20 = 60.
    const QFontMetrics metrics(m_code->font());
    m_code->setMaximumHeight(metrics.lineSpacing() * kMaxCodeLines);
    m_code->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    row->addWidget(m_code, 0, Qt::AlignVCenter);
    m_copy = new ClipboardButton(code, copyLabel, /*sensitive=*/true);
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);
}

