#pragma once

// The kinds of personal data a partner website may ask for, and the states of
// a request to delete the user's account at a partner. Partners name them by
// text: RequestableField by its name exactly, DeletionStatus by its name in
// upper case.

#include "business_logic/services/foundation/JsonRead.h"

#include <QString>

enum class RequestableField {
    firstname,
    lastname,
    dateOfBirth,
    title,
    email,
    postalAddress,
    phoneNumber,
    iban,
    newsletterConsent,
};

enum class DeletionStatus { pending, denied, canceled, done, error };

// A partner's text that names no value: its message is "Value " + the text +
// " not managed". Raised while reading a record, it names the record's key.
class ValueNotManagedException : public JsonFormatError {
public:
    explicit ValueNotManagedException(const QString& value, std::string key = "type");
    const QString& value() const { return m_value; }

private:
    QString m_value;
};

// The value's name ("dateOfBirth"); the wire form.
QString fieldName(RequestableField field);
// The value whose name equals the text exactly; ValueNotManagedException otherwise.
RequestableField fieldFromString(const QString& text);

// "PENDING", "DENIED", "CANCELED", "DONE", "ERROR": the wire form.
QString deletionStatusName(DeletionStatus status);
// The value whose upper-case name equals the text exactly; ValueNotManagedException otherwise.
DeletionStatus deletionStatusFromString(const QString& text);

// "RequestableField.email", "DeletionStatus.canceled".
QString toString(RequestableField field);
QString toString(DeletionStatus status);
