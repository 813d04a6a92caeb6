#pragma once

// The one master-password dialog of the system, a modal route of the
// navigator (never a nested event loop).
//
// showPasswordDialog(title, onCheckPassword, onForgotPasswordPressed,
// vaultNameDescriptors) answers the accepted password, or none when the dialog
// was left without one (Cancel, Escape, "Forgotten password?",
// closePasswordDialogIfShown, the navigator popped under it). Without a check,
// the typed text is answered at once. Otherwise each submission (one at a
// time: Continue and Enter wait for the running check) is checked:
//
// | Result      | Effect                                                        |
// |-------------|---------------------------------------------------------------|
// | success     | the dialog answers the text                                   |
// | failed      | "Wrong password" under the field                              |
// | temporized  | the countdown until the date; Continue and Enter inactive     |
// | error       | its translated message, else "An error occurred."            |
//
// A check that throws counts as an error without an exception. "Forgotten
// password?" (shown only with its callback) answers none first, then runs the
// callback. Only one password dialog is expected at a time.

#include "business_logic/external_models/check_password_result/CheckPasswordResult.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/widgets/AppDialogs.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <optional>

class FilledPurpleButton;
class FreezeSafeTextFormField;

using PasswordCheck = std::function<QCoro::Task<CheckPasswordResult>(QString password)>;
using RetryClock = std::function<DateTimeValue()>;

// "Too many attempts, retry in " then m and an apostrophe when m >= 1, then
// s and a double-quote sign, in red; refreshed every second. Once the date
// has passed it shows nothing and, after the frame, calls onPassed.
class NextRetryTimer : public QLabel {
    Q_OBJECT
public:
    NextRetryTimer(DateTimeValue nextRetryDate, RetryClock clock, std::function<void()> onPassed,
                   QWidget* parent = nullptr);

    // One refresh (the one-second ticker calls it).
    void refresh();
    // The suffix for a time left, in whole seconds: "2'5\"", "59\"".
    static QString remainingText(int64_t secondsLeft);
    bool hasPassed() const { return m_passed; }

private:
    DateTimeValue m_date;
    RetryClock m_clock;
    std::function<void()> m_onPassed;
    QTimer m_ticker;
    bool m_passed = false;
};

class PasswordDialog : public AppDialog {
    Q_OBJECT
public:
    // introText: the line above the vault's names (by default "Type your
    // master password in order to connect to:").
    PasswordDialog(const QString& title, PasswordCheck onCheckPassword, bool withForgotPassword,
                   const QStringList& vaultNameDescriptors, const QString& introText = {}, QWidget* parent = nullptr);
    ~PasswordDialog() override;

    // The dialog shown, if any.
    static PasswordDialog* shown();
    // The clock of the countdowns (tests); none: the system's.
    static void setClock(RetryClock clock);

    FreezeSafeTextFormField* passwordField() const { return m_field; }
    FilledPurpleButton* continueButton() const { return m_continue; }
    QPushButton* forgotButton() const { return m_forgot; }
    NextRetryTimer* retryTimer() const { return m_timer; }
    bool isChecking() const { return m_checking; }

    // What the route's result is when "Forgotten password?" closed it.
    struct ForgotPassword {};

    void submit();

private:
    QCoro::Task<> check(QString password);
    void setBlockedUntil(std::optional<DateTimeValue> date);
    void refreshContinue();

    PasswordCheck m_onCheckPassword;
    std::optional<QString> m_errorText;
    ObservableValue<bool> m_obscured{true};
    FreezeSafeTextFormField* m_field = nullptr;
    FilledPurpleButton* m_continue = nullptr;
    QPushButton* m_forgot = nullptr;
    QWidget* m_timerSlot = nullptr;
    NextRetryTimer* m_timer = nullptr;
    std::optional<DateTimeValue> m_blockedUntil;
    bool m_checking = false;
    Subscription m_obscuredSubscription;
};

QCoro::Task<std::optional<QString>> showPasswordDialog(QString title, PasswordCheck onCheckPassword = {},
                                                       std::function<void()> onForgotPasswordPressed = {},
                                                       QStringList vaultNameDescriptors = {}, QString introText = {});

// Closes the password dialog shown (it answers none); nothing when none is.
void closePasswordDialogIfShown();
