#pragma once

// Bank details. The account number is kept out of log text forms.

#include "business_logic/external_models/item_records/ItemRecordJson.h"

struct IbanDTO {
    QString id;
    QString ibanTitle;
    QString ibanNumber;
    QString bic;
    QString holderName;

    static IbanDTO fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const IbanDTO&) const = default;
    std::size_t hash() const { return itemrecord::hashRecord("IbanDTO", id, ibanTitle, ibanNumber, bic, holderName); }
    QString toString() const;
};

template <>
struct std::hash<IbanDTO> {
    std::size_t operator()(const IbanDTO& r) const { return r.hash(); }
};
