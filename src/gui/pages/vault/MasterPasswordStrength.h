#pragma once

// The strength gauge of a new master password and the rule message.
//
// MasterPasswordStrengthWidget: a track 4 high and 60 % of the window wide
// (#2E3862 at 10 %, radius 4), filled from the left in the colour of
// stregnthFromGuessesLog10 (red #E53E3E, orange #DD6B20, green #38B2AC) to
// 0.1 + 0.9 x min(guessesLog10 / 20, 1), animated over 200 ms (in-out cubic)
// from the previous length (0.1 at first); the fill's right corners are
// rounded only at a full bar. Under it the strength's label upper-cased by
// the language's rules, the warning row (icon and at most two lines) and
// "Suggestions:" with one "- " line per suggestion, when there are some.
//
// ErrorPasswordMessage: the message in the one look of a text under a field
// that says what is wrong (setFieldErrorLook), placed under its field
// (FreezeSafeTextFormField::addBelowField).

#include "business_logic/services/password_strength/Strength.h"

#include <QLabel>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

class QVBoxLayout;

class StrengthBar : public QWidget {
    Q_OBJECT
public:
    explicit StrengthBar(QWidget* parent = nullptr);
    void setTarget(qreal length, const QColor& color);
    qreal length() const { return m_length; }
    qreal targetLength() const { return m_target; }
    QColor color() const { return m_color; }
    // Ends the running animation at its target (tests, screenshots).
    void finishAnimation();
    QSize sizeHint() const override { return QSize(200, 4); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation m_animation;
    qreal m_length = 0.1;
    qreal m_target = 0.1;
    QColor m_color;
};

class MasterPasswordStrengthWidget : public QWidget {
    Q_OBJECT
public:
    explicit MasterPasswordStrengthWidget(QWidget* parent = nullptr);

    void setEstimate(double guessesLog10, const QString& warning, const QStringList& suggestions);

    AggStrength strength() const { return m_strength; }
    StrengthBar* bar() const { return m_bar; }
    QString label() const { return m_label->text(); }
    QString warning() const { return m_warning->text(); }
    // The suggestion lines shown ("- " and the text).
    QStringList suggestionLines() const;

    // The bar's target length for an estimate.
    static qreal targetLengthOf(double guessesLog10);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBar();

    StrengthBar* m_bar;
    QLabel* m_label;
    QWidget* m_warningRow;
    QLabel* m_warning;
    QWidget* m_suggestions;
    QVBoxLayout* m_suggestionLines;
    AggStrength m_strength = AggStrength::red;
};

class ErrorPasswordMessage : public QLabel {
    Q_OBJECT
public:
    explicit ErrorPasswordMessage(const QString& message, QWidget* parent = nullptr);
};
