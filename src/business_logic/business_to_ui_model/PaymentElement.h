#pragma once

// Base of the payment items shown in a vault (credit cards and bank details).
// Immutable, shared as std::shared_ptr<const ...>, compared by identity. The
// icon and the expanded tile of each kind belong to the screens.

#include <QString>

#include <memory>

class PaymentElement {
public:
    virtual ~PaymentElement() = default;
    PaymentElement(const PaymentElement&) = delete;
    PaymentElement& operator=(const PaymentElement&) = delete;

    const QString& id() const { return m_id; }
    virtual QString toString() const = 0;

protected:
    explicit PaymentElement(QString id) : m_id(std::move(id)) {}

    // The characters of text in groups of four separated by one blank, no blank
    // at the end (the last group may be shorter). Characters are code points: a
    // surrogate pair is never split.
    static QString groupsOfFour(const QString& text);

private:
    QString m_id;
};

using PaymentElementPtr = std::shared_ptr<const PaymentElement>;
