#pragma once

// The four screens around the card and IBAN forms: a page with its title bar
// and the form in a scrolling column (128 of free space under it).
//
// On submission a screen turns Save off, then calls its story: an error shows
// "An error occurred." and turns Save on again; a success shows its toast
// ("Credit card saved", "IBAN created"; an edition only when something
// changed: "Credit card saved", "IBAN saved") and pops every screen above the
// vault screen.
//
// The edition screens read their item through UseCreditCard / UseIban
// (listening) and fill the form once, when the item is first found. An item
// that does not exist (or disappears) leaves the form empty, or as typed;
// its save ends in the story's error.
//
// A card edition sends an empty CVV field as "" only to clear an existing CVV;
// for a card without CVV it sends the card's own (absent or empty) value, so
// that an unchanged card is not a change.

#include "gui/app/Route.h"
#include "gui/pages/payment/payment_secret/PaymentForms.h"

#include <QPointer>

class UseCreditCard;
class UseIban;

// The page of the four screens: the title bar, the form in the scrolling
// column, and the focus in the form's title field once the screen is shown.
class PaymentFormScreen : public Route {
    Q_OBJECT
protected:
    explicit PaymentFormScreen(QWidget* parent);
    void buildPage(const QString& title, QWidget* form, QWidget* firstField);
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> m_firstField;
    bool m_focused = false;
};

class CreditCardCreationScreen : public PaymentFormScreen {
    Q_OBJECT
public:
    explicit CreditCardCreationScreen(QWidget* parent = nullptr);
    CreditCardFormWidget* form() const { return m_form; }

private:
    void save(const CreditCardForm& values);
    CreditCardFormWidget* m_form;
};

class CreditCardEditionScreen : public PaymentFormScreen {
    Q_OBJECT
public:
    explicit CreditCardEditionScreen(QString id, QWidget* parent = nullptr);
    ~CreditCardEditionScreen() override;
    CreditCardFormWidget* form() const { return m_form; }

private:
    void save(CreditCardForm values);
    QString m_id;
    UseCreditCard* m_card;
    CreditCardFormWidget* m_form;
};

class IbanCreationScreen : public PaymentFormScreen {
    Q_OBJECT
public:
    explicit IbanCreationScreen(QWidget* parent = nullptr);
    IbanFormWidget* form() const { return m_form; }

private:
    void save(const IbanForm& values);
    IbanFormWidget* m_form;
};

class IbanEditionScreen : public PaymentFormScreen {
    Q_OBJECT
public:
    explicit IbanEditionScreen(QString id, QWidget* parent = nullptr);
    ~IbanEditionScreen() override;
    IbanFormWidget* form() const { return m_form; }

private:
    void save(const IbanForm& values);
    QString m_id;
    UseIban* m_iban;
    IbanFormWidget* m_form;
};

// Registers the four screens (an edition screen takes its item's "id", a text).
void registerPaymentSecretScreens();
