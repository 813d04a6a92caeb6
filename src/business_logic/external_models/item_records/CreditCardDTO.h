/*
 * Declares the card record with its JSON conversions, equality and hash; std::hash forwards to
 * hash(), so cards can be keys of unordered containers.
 */
#pragma once

// A payment card. Card number and verification code are secrets.

#include "business_logic/external_models/item_records/ItemRecordJson.h"

struct CreditCardDTO {
    QString id;
    QString cardTitle;
    QString cardNumber;
    QString nameOnCard;
    DateTimeValue expiryDate;
    QString postalCode;
    std::optional<QString> cvv;

    static CreditCardDTO fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const CreditCardDTO&) const = default;
    // Takes the same seven members as operator==, so equal cards hash alike. A new member joins
    // the equality by itself but must be listed here.
    std::size_t hash() const {
        return itemrecord::hashRecord("CreditCardDTO", id, cardTitle, cardNumber, nameOnCard, expiryDate, postalCode,
                                      cvv);
    }
    QString toString() const;
};

template <>
struct std::hash<CreditCardDTO> {
    std::size_t operator()(const CreditCardDTO& r) const { return r.hash(); }
};
