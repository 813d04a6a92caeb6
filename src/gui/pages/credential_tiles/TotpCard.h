#pragma once

// The one-time-password card of an account's body. Without the right to see
// secrets it is a "Forbidden access." card titled "TOTP code". Otherwise:
//
// - no code shown: the generate button; a tap on the card or the button
//   generates;
// - a code shown: the code in groups of three (a blank after every complete
//   group) in a 20-px font, the countdown ring, a sensitive copy; a tap copies.
//
// The cycle, by a generation counter: a press (0) shows the current window's
// code with a countdown of the seconds left in it (1); at zero the next
// window's code is shown for a full period (2); at zero again the code goes
// and the generate button comes back (0). The period is the key's, 30 s when
// it has none. The countdown reads the clock at each tick of a 100-ms ticker;
// a tick repaints the ring alone (an opaque child), never the card or the
// list around it. Destroying the card drops the code and the countdown.

#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;
class TileCard;

// Calls back on each tick while started.
class TotpTicker {
public:
    virtual ~TotpTicker() = default;
    virtual void start(std::function<void()> onTick) = 0;
    virtual void stop() = 0;
};

// The countdown: a 24x24 ring, stroke 4 with round caps, its arc the time
// left over the total, the seconds left written inside.
class TotpCountdownRing : public QWidget {
    Q_OBJECT
public:
    explicit TotpCountdownRing(QWidget* parent = nullptr);

    // The figure shown: the whole seconds left, rounded up (the total down to 1).
    int figure() const;
    double fraction() const;
    void setRemaining(int64_t remainingMs, int64_t totalMs);
    int paintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t m_remainingMs = 0;
    int64_t m_totalMs = 1;
    int m_paintCount = 0;
};

class TotpCard : public QWidget {
    Q_OBJECT
public:
    struct Timing {
        std::function<DateTimeValue()> now;
        std::function<std::unique_ptr<TotpTicker>()> makeTicker;
    };
    // The clock and ticker of every card created from now on (tests replace them).
    static Timing& timing();

    TotpCard(TotpUrlDescriptor descriptor, bool maySee, QWidget* parent = nullptr);
    ~TotpCard() override;

    // The code in groups of three: "123456" -> "123 456", "12345678" -> "123 456 78".
    static QString groupedCode(const QString& code);

    const QString& code() const { return m_code; }
    int generation() const { return m_generation; }
    int64_t period() const { return m_periodSeconds; }
    TileCard* card() const { return m_card; }
    TotpCountdownRing* ring() const { return m_ring; }
    QLabel* codeLabel() const { return m_codeLabel; }

    // What a tap on the card does: copy when a code is shown, generate when not.
    void tap();
    // The next step of the cycle (a press, or a countdown reaching zero).
    void generateTotpCode();

private:
    void rebuild();
    void startCountdown(int64_t totalMs, int64_t remainingMs);
    void tick();

    TotpUrlDescriptor m_descriptor;
    bool m_maySee;
    int64_t m_periodSeconds;
    Timing m_timing;
    QString m_code;
    int m_generation = 0;
    int m_remainingAtGeneration = 0;
    // End of the current window (ms since the epoch), recorded at the press.
    int64_t m_windowEndMs = 0;
    int64_t m_deadlineMs = 0;
    int64_t m_totalMs = 0;
    std::unique_ptr<TotpTicker> m_ticker;
    QVBoxLayout* m_layout;
    TileCard* m_card = nullptr;
    TotpCountdownRing* m_ring = nullptr;
    QLabel* m_codeLabel = nullptr;
};
