#pragma once

// The message boxes of the screens.
//
// RoundedColoredBox: a full-width box (radius 8, 1-px border) with a 20-px
// round badge and the text beside it:
//
// | Variant | Border  | Background | Badge, glyph             | Text    |
// |---------|---------|------------|--------------------------|---------|
// | blue    | #7EA1FF | #F1F5FF    | #C6D5FF, info #2E3862    | #2E3862 |
// | red     | #E53E3E | #FFF5F5    | #FED7D7, warning #63171B | #9B2C2C |
//
// (any later variant is drawn red). The text may mark words with <bold>…</bold>
// (semibold), <opacity08>…</opacity08> (the text colour at alpha 204) and
// <blue>…</blue> (the primary colour), and break lines with <br/>: the whole
// text is escaped first, then only those four tags become markup, so a name
// holding "<b>" shows as typed. Marked texts are the screens' own constants.
//
// WarningContainer: a centred block as wide as the given percentage of the
// window, framed by 20 px of 45° orange stripes (n = width / 10 rounded,
// stripe i orange #DD6B20 from i/n to (i + 0.5)/n with hard stops), an orange
// information glyph and the content on white inside.
//
// SecurityAlertText: "Security alert" in semibold #9B2C2C followed directly by
// the type's sentence (securityAlertSentence) in medium #9B2C2C.
//
// AdviceTile: an orange #DD6B20 card, a white warning glyph, 8 px, the message
// in white small body text up to 100 lines (plain text).

#include <QFrame>
#include <QLabel>
#include <QBrush>

class QVBoxLayout;

enum class RoundedColoredBoxVariant { blue, red };

class RoundedColoredBox : public QFrame {
    Q_OBJECT
public:
    RoundedColoredBox(const QString& text, RoundedColoredBoxVariant variant, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    // The rich text shown for a marked text in a text colour (escaped, then the four tags as markup).
    static QString richTextOf(const QString& markedText, const QColor& textColor);

private:
    QLabel* m_text;
};

class WarningContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrame = 20;

    // widthPercent of the window's width (80 in every use); content goes in column().
    explicit WarningContainer(int widthPercent = 80, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }
    // The stripes' gradient stops for a block width.
    static QGradientStops stripeStops(int width);
    int blockWidth() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect blockRect() const;

    int m_widthPercent;
    QWidget* m_inner;
    QVBoxLayout* m_column;
};

enum class SecurityAlertType { shamirConfigChainIntegrityBroken, sharingPublicKeyChanged, signingPublicKeyChanged };

// The sentence of a type in the installed language (it starts with its own
// separator: ": " or a blank, in French " : " with its no-break space).
QString securityAlertSentence(SecurityAlertType type);

namespace SecurityAlertMethod {
inline QString trad(SecurityAlertType type) { return securityAlertSentence(type); }
}  // namespace SecurityAlertMethod

class SecurityAlertText : public QLabel {
    Q_OBJECT
public:
    explicit SecurityAlertText(SecurityAlertType type, QWidget* parent = nullptr);
};

class AdviceTile : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 100;
    explicit AdviceTile(const QString& message, QWidget* parent = nullptr);
    QLabel* textLabel() const { return m_text; }

private:
    QLabel* m_text;
};
