#pragma once

// The one new-master-password screen: the password and its repetition, the
// rules the password breaks (masterPasswordValidator, as the user types), the
// difference message once the repetition stops being the beginning of the
// password, the strength gauge, and "I will not forget this password",
// enabled while both texts are equal and not empty (Enter in either field
// submits then). The route answers the password (a QString), or none when it
// is left by the back arrow or the back action.
//
// Submitting validates the rules first when special characters are required;
// characters outside the allowed set block the password in every case.
// Each screen estimates with its own TessarynZxcvbn: the language's feedback
// texts, the known words "Tessaryn", "Ostrel" and the passphrase list of the
// language's locale ("fr_FR"); an empty password shows the estimate of " ".

#include "business_logic/password_strength/Zxcvbn.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "business_logic/services/password_strength/TessarynZxcvbn.h"
#include "gui/app/Route.h"

#include <memory>

class ErrorPasswordMessage;
class FilledPurpleButton;
class FreezeSafeTextFormField;
class MasterPasswordStrengthWidget;

class CreateMasterPasswordScreen : public Route {
    Q_OBJECT
public:
    CreateMasterPasswordScreen(const QString& title, bool requireSpecialCharacters, QWidget* header = nullptr,
                               QWidget* parent = nullptr);

    FreezeSafeTextFormField* passwordField() const { return m_password; }
    FreezeSafeTextFormField* repetitionField() const { return m_repetition; }
    FilledPurpleButton* submitButton() const { return m_submit; }
    ErrorPasswordMessage* differenceMessage() const { return m_difference; }
    MasterPasswordStrengthWidget* strength() const { return m_strength; }
    const Zxcvbn::Result& estimate() const { return m_estimate; }
    TessarynZxcvbn& estimator() { return *m_estimator; }

    void submit();

private:
    void onPasswordChanged(const QString& text);
    void onRepetitionChanged();

    bool m_requireSpecialCharacters;
    std::unique_ptr<TessarynZxcvbn> m_estimator;
    Zxcvbn::Result m_estimate;
    FreezeSafeTextFormField* m_password = nullptr;
    FreezeSafeTextFormField* m_repetition = nullptr;
    ErrorPasswordMessage* m_difference = nullptr;
    MasterPasswordStrengthWidget* m_strength = nullptr;
    FilledPurpleButton* m_submit = nullptr;
    ObservableValue<bool> m_passwordObscured{true};
    ObservableValue<bool> m_repetitionObscured{true};
    Subscription m_passwordSubscription;
    Subscription m_repetitionSubscription;
    bool m_match = false;
};
