/*
 * Shows a one-time password with a ring that counts down the time left. generateTotpCode() moves
 * the card through its steps: it computes a code, rebuilds the card's content and starts a
 * countdown whose ticks either update the ring or, at zero, call it again. The clock and the
 * ticker come from a Timing copied when the card is built. The ring exists only while a code is
 * shown, so the rebuild must come before the countdown that sets it.
 */
#include "gui/pages/credential_tiles/TotpCard.h"

#include "business_logic/services/totp/TotpStories.h"
#include "gui/pages/credential_tiles/ContentCards.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/ValueButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int64_t kDefaultPeriodSeconds = 30;
constexpr int kTickMs = 100;
constexpr int kRingSize = 24;
constexpr int kRingStroke = 4;

class QtTotpTicker final : public TotpTicker {
public:
    void start(std::function<void()> onTick) override {
        // start() is called again for each new countdown; without this the earlier callback would
        // stay connected and each timeout would run both.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTick));
        m_timer.start(kTickMs);
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

// A missing, zero or negative period becomes 30, so the window and countdown sums always work with
// a positive length.
int64_t periodOf(const TotpUrlDescriptor& descriptor) {
    return descriptor.period && *descriptor.period > 0 ? *descriptor.period : kDefaultPeriodSeconds;
}

}  // namespace

TotpCountdownRing::TotpCountdownRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(kRingSize, kRingSize);
    // Opaque: a tick repaints this widget alone, nothing under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int TotpCountdownRing::figure() const {
    if (m_remainingMs <= 0) return 0;
    // Rounds up, so 0 appears only when no time is left: 1 ms gives 1, 1000 ms gives 1 and 1001 ms
    // gives 2.
    return static_cast<int>((m_remainingMs + 999) / 1000);
}

double TotpCountdownRing::fraction() const {
    // The total is held at 1 or more to avoid a division by zero, and the clamp keeps the arc
    // within one turn.
    return std::clamp(static_cast<double>(m_remainingMs) / static_cast<double>(std::max<int64_t>(m_totalMs, 1)), 0.0, 1.0);
}

void TotpCountdownRing::setRemaining(int64_t remainingMs, int64_t totalMs) {
    m_remainingMs = std::max<int64_t>(remainingMs, 0);
    m_totalMs = std::max<int64_t>(totalMs, 1);
    update();
}

void TotpCountdownRing::paintEvent(QPaintEvent*) {
    ++m_paintCount;
    QPainter painter(this);
    // The widget is marked opaque, so Qt does not clear it first; the whole rectangle must be
    // filled or the previous figure would remain.
    painter.fillRect(rect(), TessarynColors::surface);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the stroke, giving a 20-px square at (2, 2), so the 4-px pen stays inside the
    // 24-px widget.
    const QRectF arcRect(kRingStroke / 2.0, kRingStroke / 2.0, kRingSize - kRingStroke, kRingSize - kRingStroke);
    QPen track(QColor(0xE2, 0xE4, 0xEE), kRingStroke);
    painter.setPen(track);
    painter.drawEllipse(arcRect);
    QPen arc(TessarynColors::primary, kRingStroke);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arcs in sixteenths of a degree: 90 * 16 starts at the top, and a positive span
    // runs counter-clockwise. Half the time left gives 2880, half a turn.
    painter.drawArc(arcRect, 90 * 16, static_cast<int>(fraction() * 360 * 16));
    QFont font = OstrelFont::xsSemiBold().font;
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(TessarynColors::onSurface);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(figure()));
}

TotpCard::Timing& TotpCard::timing() {
    static Timing timing{[] { return DateTimeValue::now(); }, [] { return std::make_unique<QtTotpTicker>(); }};
    return timing;
}

TotpCard::TotpCard(TotpUrlDescriptor descriptor, bool maySee, QWidget* parent)
    : QWidget(parent), m_descriptor(std::move(descriptor)), m_maySee(maySee),
      m_periodSeconds(periodOf(m_descriptor)), m_timing(timing()) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // On this path m_card and the ring stay null, and tap() and generateTotpCode() return at once.
    if (!m_maySee) {
        // The key never reaches a card that may not show it.
        m_descriptor = TotpUrlDescriptor{};
        m_layout->addWidget(new NoAccessContentCard(tr("TOTP code"), this));
        return;
    }
    rebuild();
}

TotpCard::~TotpCard() {
    if (m_ticker) m_ticker->stop();
}

QString TotpCard::groupedCode(const QString& code) {
    QString grouped;
    for (qsizetype i = 0; i < code.size(); ++i) {
        grouped.append(code[i]);
        // The second test avoids a blank at the end: in "123456" the sixth digit completes a
        // group, but nothing follows it.
        if ((i + 1) % 3 == 0 && i + 1 < code.size()) grouped.append(QLatin1Char(' '));
    }
    return grouped;
}

void TotpCard::tap() {
    if (!m_maySee) return;
    if (m_code.isEmpty()) generateTotpCode();
    else ClipboardButton::copyValue(m_code, tr("TOTP code"), true);
}

void TotpCard::generateTotpCode() {
    if (!m_maySee) return;
    const int64_t periodMs = m_periodSeconds * 1000;
    switch (m_generation) {
    case 0: {
        const DateTimeValue now = m_timing.now();
        m_remainingAtGeneration = TotpStories::remainingTotpSeconds(now, m_periodSeconds);
        const int64_t nowMs = now.millisecondsSinceEpoch();
        // Rounds down for times before the epoch too: -1 ms gives second -1, where a plain
        // division would give 0.
        const int64_t nowSeconds = nowMs >= 0 ? nowMs / 1000 : (nowMs - 999) / 1000;
        // Counted from the whole second: at 65400 ms with 25 s left, the window ends at (65 + 25)
        // * 1000 = 90000 ms.
        m_windowEndMs = (nowSeconds + m_remainingAtGeneration) * 1000;
        m_code = TotpStories::generateTotp(m_descriptor, now);
        m_generation = 1;
        rebuild();
        // The ring starts with P - r elapsed (full when that is not positive).
        const int64_t remainingMs = std::min<int64_t>(m_remainingAtGeneration * 1000LL, periodMs);
        startCountdown(periodMs, remainingMs);
        break;
    }
    case 1: {
        // Never the old window's code: the clock is read at or after its end.
        DateTimeValue now = m_timing.now();
        if (now.millisecondsSinceEpoch() < m_windowEndMs) now = DateTimeValue::fromMilliseconds(m_windowEndMs, true);
        m_code = TotpStories::generateTotp(m_descriptor, now);
        m_generation = 2;
        rebuild();
        startCountdown(periodMs, periodMs);
        break;
    }
    default:
        // Stopped, not destroyed: this may run inside the ticker's own callback.
        if (m_ticker) m_ticker->stop();
        m_code.clear();
        m_generation = 0;
        m_remainingAtGeneration = 0;
        rebuild();
        break;
    }
}

void TotpCard::startCountdown(int64_t totalMs, int64_t remainingMs) {
    m_totalMs = totalMs;
    // The deadline is fixed once and each tick subtracts the clock from it, so late ticks add no
    // drift. Starting at 65400 ms with 25000 ms left gives 90400; a tick at 70400 finds 20000
    // left.
    m_deadlineMs = m_timing.now().millisecondsSinceEpoch() + remainingMs;
    if (m_ring) m_ring->setRemaining(remainingMs, totalMs);
    if (!m_ticker) m_ticker = m_timing.makeTicker();
    m_ticker->start([this] { tick(); });
}

void TotpCard::tick() {
    const int64_t remainingMs = m_deadlineMs - m_timing.now().millisecondsSinceEpoch();
    // The ring is not set to zero here, since the next step rebuilds the card and either makes a
    // new ring or removes it.
    if (remainingMs <= 0) {
        generateTotpCode();
        return;
    }
    if (m_ring) m_ring->setRemaining(remainingMs, m_totalMs);
}

void TotpCard::rebuild() {
    if (m_card) {
        m_layout->removeWidget(m_card);
        // Deferred because the rebuild can start from a tap or a button inside this very card.
        m_card->deleteLater();
        m_card->hide();
    }
    // Both belonged to the old card; clearing them keeps a tick from reaching a deleted ring when
    // no code is shown.
    m_ring = nullptr;
    m_codeLabel = nullptr;
    const QString title = tr("TOTP code");
    if (m_code.isEmpty()) {
        auto* generate = new TessarynButton("icon", [this] { generateTotpCode(); }, QString());
        generate->setIconOnly(Icons::icon(u"restart_alt", TessarynColors::icon, 20), tr("Generate a TOTP code"));
        generate->setIconSize(QSize(20, 20));
        m_card = new TileCard(title, nullptr, [this] { tap(); }, {generate}, this);
    } else {
        auto* subtitle = new QWidget;
        auto* row = new QHBoxLayout(subtitle);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        m_codeLabel = new QLabel(groupedCode(m_code), subtitle);
        m_codeLabel->setTextFormat(Qt::PlainText);
        QFont font = OstrelFont::bodyMedium().font;
        font.setPixelSize(20);
        m_codeLabel->setFont(font);
        m_ring = new TotpCountdownRing(subtitle);
        row->addWidget(m_codeLabel);
        row->addWidget(m_ring);
        row->addStretch(1);
        // Gets the code without the blanks that groupedCode() adds for display.
        auto* copy = new ClipboardButton(m_code, title, true);
        m_card = new TileCard(title, subtitle, [this] { tap(); }, {copy}, this);
    }
    m_layout->addWidget(m_card);
}
