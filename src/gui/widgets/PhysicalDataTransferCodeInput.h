#pragma once

// The one field every one-time transfer code is typed into: the QR-scan
// button (here its disabled placeholder), 12, then the code field taking the
// rest of the width: label "Code", hint "XXXXXXXX-XXXXXXXX-XXXXXXXX", the
// pairing code mask (letters and digits), checked by codeValidator, Enter
// hands the field's text to onSubmitted. The code is a secret field (its copy
// is a sensitive one).
//
// No camera here: a paste stands in for a scan. A pasted text (the paste
// keys, the context menu, a middle click), trimmed, that isScannedTextValid
// accepts goes to onScanned, which usually puts the link's "code" into the
// field (setCode); any other paste goes in as typed text, through the mask.
//
// The field joins the screen's form when one is given.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Form;
class FreezeSafeTextFormField;
class QRButtonPlaceholder;

class PhysicalDataTransferCodeInput : public QWidget {
    Q_OBJECT

public:
    PhysicalDataTransferCodeInput(Form* form, std::function<void(const QString& scanned)> onScanned,
                                  std::function<bool(const QString& scanned)> isScannedTextValid,
                                  std::function<void(const QString& code)> onSubmitted, QWidget* parent = nullptr);

    // None for three parts joined by "-", each of exactly 8 user-perceived
    // characters; "This field is required" when empty, "Wrong format" otherwise.
    static std::optional<QString> codeValidator(const QString& code);
    // The "code" query value of a scanned (or pasted) link; "" when the text
    // is no address or has none.
    static QString codeOfScannedLink(const QString& scanned);

    FreezeSafeTextFormField* field() const { return m_field; }
    QRButtonPlaceholder* scanButton() const { return m_scan; }
    QString code() const;
    // The code put in the field as typed text (through the mask), the cursor at its end.
    void setCode(const QString& code);

private:
    FreezeSafeTextFormField* m_field = nullptr;
    QRButtonPlaceholder* m_scan = nullptr;
};
