#pragma once

// The offer of biometric unlocking, in a bottom sheet: the close button, the
// title, the two choices (biometry, password only; none chosen at first),
// the information line and Continue. Continue without a choice or with the
// password only closes the sheet with no call; with biometry it calls
// enableBiometryForCurrentVault and, when the sheet is still shown, closes it
// with "Biometry activated" or "Cannot activate biometry".

#include "gui/app/Route.h"

#include <optional>

class QRadioButton;
class QPushButton;

class OnBoardBiometryView : public ModalRoute {
    Q_OBJECT
public:
    explicit OnBoardBiometryView(QWidget* parent = nullptr);

    QRadioButton* biometryChoice() const { return m_biometry; }
    QRadioButton* passwordChoice() const { return m_password; }
    QPushButton* continueButton() const { return m_continue; }
    void onContinue();

private:
    QRadioButton* m_biometry = nullptr;
    QRadioButton* m_password = nullptr;
    QPushButton* m_continue = nullptr;
};
