/*
 * Builds a dialog around a drop-down and turns the chosen row back into a contact id. Rows are
 * added in the order of m_contacts and are not sorted here, so a row's index is also its index in
 * m_contacts; the two must stay in step. showTrustedContactPicker pushes the dialog and suspends
 * until it is answered.
 */
#include "gui/pages/trusted_contacts/TrustedContactPicker.h"

#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

TrustedContactPicker::TrustedContactPicker(std::vector<TrustedContactState> contacts, QWidget* parent)
    : AppDialog({}, parent), m_contacts(std::move(contacts)) {
    setMaximumCardWidth(INT_MAX);
    setTitle(tr("Select a contact"));
    m_combo = new QComboBox;
    // Sizes the drop-down for about ten characters instead of its longest name, so a long name
    // does not widen the dialog.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(10);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const TrustedContactState& contact : m_contacts) m_combo->addItem(externalDisplayText(contact.name));
    // A combo box selects the first item added to it by itself, so the selection is cleared before
    // OK is tied to it.
    m_combo->setCurrentIndex(-1);
    contentLayout()->addWidget(m_combo);
    m_cancel = addAction(tr("Cancel"), [this] { finish(); });
    m_ok = addAction(
        tr("OK"),
        [this] {
            const int index = m_combo->currentIndex();
            if (index >= 0 && index < static_cast<int>(m_contacts.size())) finish(m_contacts[index].id);
        },
        DialogAction::main);
    m_ok->setEnabled(false);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) { m_ok->setEnabled(index >= 0); });
    setDefaultButton(m_ok);
}

QCoro::Task<std::optional<QString>> showTrustedContactPicker(Navigator& navigator,
                                                             std::vector<TrustedContactState> contacts) {
    Route* dialog = new TrustedContactPicker(std::move(contacts));
    std::optional<QString> answer = co_await navigator.pushFor<QString>(dialog);
    co_return answer;
}
