#pragma once

// The bodies of an open payment tile: one TileCard per value, 8 around.
//
// CreditCardTileContent: card number, expiry date and, when the card has a
// non-empty CVV, the CVV. IbanTileContent: the IBAN, then the BIC and the
// holder's name when not empty. The card's three values and the IBAN number
// each have their own hidden flag (true when the body is made), flipped by
// the row's ObscureTextButton (20 px, named by the lower-cased title). A tap
// on a row and its copy button copy the raw value whatever the flag, always
// as a sensitive copy (the clipboard managers' hint, cleared later).
//
// Every value is user data: subtitles are plain text (TileCardTextSubtitle).

#include "business_logic/business_to_ui_model/CreditCardState.h"
#include "business_logic/business_to_ui_model/IbanState.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class TileCard;

// The rows' shared part: the cards in order, and the copy of a row's tap.
class PaymentTileContentBase : public QWidget {
    Q_OBJECT
public:
    const std::vector<TileCard*>& rows() const { return m_rows; }
    // The subtitle label of a row.
    QLabel* subtitleOf(int row) const;

protected:
    explicit PaymentTileContentBase(QWidget* parent);
    // A row: title, subtitle, copied value; with a hidden flag, the show/hide
    // button and a subtitle following the flag (hidden, shown texts).
    void addRow(const QString& title, const QString& value, ObservableValue<bool>* hidden, QString hiddenText,
                QString shownText);
    // The sensitive copy of a row's tap, its toast naming the value.
    static void copy(const QString& value, const QString& toastName);

private:
    std::vector<TileCard*> m_rows;
    std::vector<Subscription> m_subscriptions;
};

class CreditCardTileContent : public PaymentTileContentBase {
    Q_OBJECT
public:
    explicit CreditCardTileContent(CreditCardStatePtr card, QWidget* parent = nullptr);

    ObservableValue<bool>& numberHidden() { return m_numberHidden; }
    ObservableValue<bool>& expiryHidden() { return m_expiryHidden; }
    ObservableValue<bool>& cvvHidden() { return m_cvvHidden; }

private:
    CreditCardStatePtr m_card;
    ObservableValue<bool> m_numberHidden{true};
    ObservableValue<bool> m_expiryHidden{true};
    ObservableValue<bool> m_cvvHidden{true};
};

class IbanTileContent : public PaymentTileContentBase {
    Q_OBJECT
public:
    explicit IbanTileContent(IbanStatePtr iban, QWidget* parent = nullptr);

    ObservableValue<bool>& numberHidden() { return m_numberHidden; }

private:
    IbanStatePtr m_iban;
    ObservableValue<bool> m_numberHidden{true};
};

// The card's expiry date in the "MM/yy" format of the forms.
QString expiryDateText(const DateTimeValue& expiryDate);
