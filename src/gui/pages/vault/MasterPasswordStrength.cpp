/*
 * Turns an estimate of a password's guesses into a coloured bar, a label, an optional warning and
 * a list of suggestions. setEstimate is the single entry: it derives the strength once, so that
 * bar and label share one colour, then rebuilds the texts below. The bar keeps two lengths, the
 * one painted now and the one aimed at, and its animation moves the first towards the second,
 * repainting at each step. The bar's width follows the window's width, not the estimate.
 */
#include "gui/pages/vault/MasterPasswordStrength.h"

#include "gui/widgets/TextFields.h"

#include "business_logic/services/password_strength/PasswordStrength.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/WrapWhenNeededLabel.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// An unknown strength is shown like the weakest one, here and in labelOfStrength, so the two
// switches must keep the same grouping for colour and text to agree.
QColor colourOfStrength(AggStrength strength) {
    switch (strength) {
    case AggStrength::green: return QColor(0x38, 0xB2, 0xAC);
    case AggStrength::orange: return QColor(0xDD, 0x6B, 0x20);
    case AggStrength::red:
    case AggStrength::unknown: break;
    }
    return QColor(0xE5, 0x3E, 0x3E);
}

QString labelOfStrength(AggStrength strength) {
    switch (strength) {
    case AggStrength::green: return MasterPasswordStrengthWidget::tr("Very strong");
    case AggStrength::orange: return MasterPasswordStrengthWidget::tr("Strong");
    case AggStrength::red:
    case AggStrength::unknown: break;
    }
    return MasterPasswordStrengthWidget::tr("Weak");
}

}  // namespace

StrengthBar::StrengthBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(4);
    m_animation.setDuration(200);
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_length = value.toReal();
        update();
    });
}

// The colour changes at once and only the length is animated. With an unchanged target a running
// animation is left to go on, not restarted. With a new one the start is the length painted now,
// so a change halfway, say at 0.3 on the way to 0.55, continues from 0.3 without a jump.
void StrengthBar::setTarget(qreal length, const QColor& color) {
    m_color = color;
    if (length == m_target) {
        update();
        return;
    }
    m_target = length;
    m_animation.stop();
    m_animation.setStartValue(m_length);
    m_animation.setEndValue(length);
    m_animation.start();
}

// Stopping leaves m_length wherever the last step put it, so the target is copied over by hand.
void StrengthBar::finishAnimation() {
    m_animation.stop();
    m_length = m_target;
    update();
}

void StrengthBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, 0, width(), height());
    painter.setBrush(QColor(0x2E, 0x38, 0x62, 26));
    painter.drawRoundedRect(track, 4, 4);
    // Clamped so that a length outside 0 to 1 can neither paint past the track nor give a negative
    // width.
    const qreal filled = track.width() * std::clamp(m_length, 0.0, 1.0);
    if (filled <= 0) return;
    painter.setBrush(m_color);
    if (m_length >= 1.0) {
        painter.drawRoundedRect(QRectF(0, 0, filled, height()), 4, 4);
        return;
    }
    // Rounded on the left only: the right corners cut off until the bar is full.
    painter.setClipRect(QRectF(0, 0, filled, height()));
    // Drawn 4 wider than the clip, which is the corner radius, so the rounded right end falls
    // outside it: at 0.55 of a 200 wide bar, a 114 wide shape is cut at 110.
    painter.drawRoundedRect(QRectF(0, 0, filled + 4, height()), 4, 4);
}

MasterPasswordStrengthWidget::MasterPasswordStrengthWidget(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new StrengthBar;
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    m_label = new QLabel;
    m_label->setFont(OstrelFont::bodySemiBold().font);
    column->addWidget(m_label, 0, Qt::AlignHCenter);

    m_warningRow = new QWidget;
    auto* warningLayout = new QHBoxLayout(m_warningRow);
    warningLayout->setContentsMargins(0, 16, 0, 0);
    warningLayout->setSpacing(8);
    warningLayout->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(u"warning", QColor(0xDD, 0x6B, 0x20), 36, devicePixelRatioF()));
    warningLayout->addWidget(icon);
    m_warning = new WrapWhenNeededLabel;
    m_warning->setFont(OstrelFont::bodyNormal().font);
    // Room for two lines of text plus 2 spare pixels; a longer warning gets no more height.
    m_warning->setMaximumHeight(QFontMetrics(m_warning->font()).lineSpacing() * 2 + 2);
    warningLayout->addWidget(m_warning);
    warningLayout->addStretch(1);
    column->addWidget(m_warningRow);

    m_suggestions = new QWidget;
    m_suggestionLines = new QVBoxLayout(m_suggestions);
    m_suggestionLines->setContentsMargins(0, 16, 0, 0);
    m_suggestionLines->setSpacing(2);
    column->addWidget(m_suggestions);
    // Runs the empty state through the same path as later estimates, which hides the warning row
    // and the suggestions. It needs all the child widgets, so it comes after they are built. The
    // bar is then settled without an animation.
    setEstimate(0, QString(), {});
    m_bar->finishAnimation();
}

// The floor of 0.1 keeps a stub of the bar visible at zero. Negative estimates count as 0 and
// those above 20 as 20: -3 gives 0.1, 10 gives 0.1 + 0.9 x 0.5 = 0.55, and 25 gives 1.
qreal MasterPasswordStrengthWidget::targetLengthOf(double guessesLog10) {
    return 0.1 + 0.9 * std::min(std::max(guessesLog10, 0.0) / 20.0, 1.0);
}

void MasterPasswordStrengthWidget::setEstimate(double guessesLog10, const QString& warning,
                                               const QStringList& suggestions) {
    m_strength = stregnthFromGuessesLog10(guessesLog10);
    m_bar->setTarget(targetLengthOf(guessesLog10), colourOfStrength(m_strength));
    // The language's own rules matter for upper-casing: Turkish, for one, has a dotted capital I.
    const QLocale locale(AppLocalizations::current().localeName());
    m_label->setText(locale.toUpper(labelOfStrength(m_strength)));
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(colourOfStrength(m_strength).name()));
    m_warning->setText(warning);
    m_warningRow->setVisible(!warning.isEmpty());

    // takeAt hands over the layout item but not its widget, which stays a child of m_suggestions,
    // so both are deleted. Deleting at once, not later, also keeps suggestionLines from finding
    // labels of the previous estimate.
    while (QLayoutItem* item = m_suggestionLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Drops repeated suggestions and keeps the order of their first appearance: A, B, A gives A,
    // B.
    QStringList distinct;
    for (const QString& suggestion : suggestions) {
        if (!distinct.contains(suggestion)) distinct.append(suggestion);
    }
    if (!distinct.isEmpty()) {
        auto* title = new QLabel(tr("Suggestions:"));
        title->setFont(OstrelFont::bodyExtraBold().font);
        m_suggestionLines->addWidget(title);
        for (const QString& suggestion : distinct) {
            auto* line = new QLabel(QStringLiteral("- ") + suggestion);
            line->setTextFormat(Qt::PlainText);
            line->setWordWrap(true);
            line->setFont(OstrelFont::bodyNormal().font);
            line->setObjectName(QStringLiteral("suggestion"));
            m_suggestionLines->addWidget(line);
        }
    }
    m_suggestions->setVisible(!distinct.isEmpty());
}

QStringList MasterPasswordStrengthWidget::suggestionLines() const {
    QStringList lines;
    // The lines are found by the object name given in setEstimate, which leaves out the
    // "Suggestions:" title; the two names must match.
    for (const QLabel* line : m_suggestions->findChildren<QLabel*>(QStringLiteral("suggestion"))) lines.append(line->text());
    return lines;
}

void MasterPasswordStrengthWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBar();
}

// Measures the top-level window, not this widget, so a window 1000 wide gives a bar of 600 however
// narrow the column is. The minimum of 1 keeps the width from reaching zero.
void MasterPasswordStrengthWidget::placeBar() {
    const QWidget* top = window();
    m_bar->setFixedWidth(std::max(1, static_cast<int>(top->width() * 0.6)));
}

ErrorPasswordMessage::ErrorPasswordMessage(const QString& message, QWidget* parent) : QLabel(message, parent) {
    setFieldErrorLook(this);
}
