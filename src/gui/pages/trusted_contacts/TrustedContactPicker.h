#pragma once

// The contact picker: a dialog "Select a contact" holding a full-width
// drop-down of the given contacts' names (in the order given, none selected
// at first). OK, disabled until a contact is chosen, answers its id; Cancel,
// Escape or any other way out answers none. The content scrolls when the
// window is short.

#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "gui/widgets/AppDialogs.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class TrustedContactPicker : public AppDialog {
    Q_OBJECT
public:
    explicit TrustedContactPicker(std::vector<TrustedContactState> contacts, QWidget* parent = nullptr);

    QComboBox* comboBox() const { return m_combo; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    std::vector<TrustedContactState> m_contacts;
    QComboBox* m_combo;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

QCoro::Task<std::optional<QString>> showTrustedContactPicker(Navigator& navigator,
                                                             std::vector<TrustedContactState> contacts);
