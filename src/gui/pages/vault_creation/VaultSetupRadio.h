#pragma once

// The radio cards of the vault creation screens.
//
// VaultSetupRadio<T>: a row, a radio button for `value` in the screen's
// QButtonGroup (exclusive: the arrow keys move the choice within the group,
// Space selects), then a card filling the width (raised by 2, radius 8, the
// child 12 inside) with a 3-unit #4D54D1 border when `value` is the group's
// value and a transparent 2-unit one otherwise. A press on the radio or the
// card calls onChanged(value); the screen then gives every card the new group
// value (setGroupValue).
//
// CreateVaultSetupRadio: the card of a vault kind, its badge, 4, and the
// description in hintRegular.

#include "gui/widgets/ClickableArea.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

enum class CreateVaultChoice { personal, pro };
enum class PersoVaultCreationChoice { virgin, sync, recover };

// The card's look, by whether it is selected (outside the template: one copy).
void styleVaultSetupCard(QFrame* card, bool selected);
QFrame* makeVaultSetupCard(QWidget* child);

template <class T>
class VaultSetupRadio : public QWidget {
public:
    VaultSetupRadio(T value, T groupValue, std::function<void(T)> onChanged, QWidget* child, QButtonGroup* group,
                    QWidget* parent = nullptr)
        : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged)) {
        auto* row = new QHBoxLayout(this);
        // The radio keeps room round its indicator for the keyboard's focus
        // ring; the gap to the card takes that room back.
        constexpr int kRingRoom = 4;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8 - kRingRoom);
        m_radio = new QRadioButton;
        m_radio->setStyleSheet(QStringLiteral("QRadioButton { padding: %1px; }").arg(kRingRoom));
        m_radio->setAccessibleName(child ? child->accessibleName() : QString());
        group->addButton(m_radio);
        row->addWidget(m_radio, 0, Qt::AlignVCenter);
        m_card = makeVaultSetupCard(child);
        // The card is a press area; the radio keeps the keyboard focus.
        auto* area = new ClickableArea([this] { choose(); }, m_card, {}, false);
        row->addWidget(area, 1);
        QObject::connect(m_radio, &QAbstractButton::toggled, this, [this](bool checked) {
            if (checked) choose();
        });
        setGroupValue(groupValue);
    }

    T value() const { return m_value; }
    QRadioButton* radio() const { return m_radio; }
    QFrame* card() const { return m_card; }

    void setGroupValue(T groupValue) {
        const bool selected = groupValue == m_value;
        if (m_radio->isChecked() != selected) {
            const QSignalBlocker blocker(m_radio);
            m_radio->setChecked(selected);
        }
        styleVaultSetupCard(m_card, selected);
    }

private:
    void choose() {
        if (m_onChanged) m_onChanged(m_value);
    }

    T m_value;
    std::function<void(T)> m_onChanged;
    QRadioButton* m_radio = nullptr;
    QFrame* m_card = nullptr;
};

class CreateVaultSetupRadio : public VaultSetupRadio<CreateVaultChoice> {
public:
    CreateVaultSetupRadio(CreateVaultChoice value, CreateVaultChoice groupValue,
                          std::function<void(CreateVaultChoice)> onChanged, QWidget* label,
                          const QString& description, QButtonGroup* group, QWidget* parent = nullptr);
};
