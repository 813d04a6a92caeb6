/*
 * Asks for a master password and, when given a check, keeps asking until the check accepts it or
 * the dialog is left. showPasswordDialog pushes the dialog and awaits its result; meanwhile submit
 * validates the text and starts check, whose answer either finishes the dialog or sets an error or
 * a countdown. Two flags gate submissions: m_checking while a check runs and m_blockedUntil while
 * a countdown does, and refreshContinue must follow a change of either. The dialog shown and the
 * clock are static, shared by all the functions here.
 */
#include "gui/pages/vault/PasswordDialog.h"

#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault/VaultNameBullets.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/ValueButtons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A QPointer, so it turns null by itself when the dialog is destroyed. It is set by the
// constructor and cleared before the dialog finishes, so shown() does not return a dialog that is
// already closing.
QPointer<PasswordDialog>& shownPasswordDialog() {
    static QPointer<PasswordDialog> dialog;
    return dialog;
}

RetryClock& passwordDialogClock() {
    static RetryClock clock;
    return clock;
}

// Reads the clock at each call, so one installed with setClock also applies to a countdown already
// running.
DateTimeValue passwordDialogNow() {
    const RetryClock& clock = passwordDialogClock();
    return clock ? clock() : DateTimeValue::now();
}

}  // namespace

NextRetryTimer::NextRetryTimer(DateTimeValue nextRetryDate, RetryClock clock, std::function<void()> onPassed,
                               QWidget* parent)
    : QLabel(parent), m_date(nextRetryDate), m_clock(std::move(clock)), m_onPassed(std::move(onPassed)) {
    setFieldErrorLook(this);
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &NextRetryTimer::refresh);
    m_ticker.start();
    // Shows the first text without waiting a second. It comes after the start, so that a date
    // already passed stops the ticker again.
    refresh();
}

// Seconds are not padded and minutes are not split into hours: 125 gives 2'5", 59 gives 59" and
// 3600 gives 60'0".
QString NextRetryTimer::remainingText(int64_t secondsLeft) {
    const int64_t minutes = secondsLeft / 60;
    const int64_t seconds = secondsLeft % 60;
    QString text;
    if (minutes >= 1) text += QString::number(minutes) + QLatin1Char('\'');
    text += QString::number(seconds) + QLatin1Char('"');
    return text;
}

void NextRetryTimer::refresh() {
    if (m_passed) return;
    const int64_t leftUs = m_date.usSinceEpoch - (m_clock ? m_clock() : DateTimeValue::now()).usSinceEpoch;
    // Exactly zero still counts as waiting. The division below drops the fraction, so the last
    // second reads 0" and the end comes only once the date is behind the clock.
    if (leftUs < 0) {
        // Set first, so later refreshes return at once and onPassed is scheduled a single time.
        // The delayed call has this label as its context, so it is dropped if the label is
        // destroyed before it runs.
        m_passed = true;
        m_ticker.stop();
        setText(QString());
        hide();
        // After the frame: the dialog drops the countdown (this label with it).
        QTimer::singleShot(0, this, [this] {
            if (m_onPassed) m_onPassed();
        });
        return;
    }
    setText(tr("Too many attempts, retry in ") + remainingText(leftUs / 1000000));
}

PasswordDialog::PasswordDialog(const QString& title, PasswordCheck onCheckPassword, bool withForgotPassword,
                               const QStringList& vaultNameDescriptors, const QString& introText, QWidget* parent)
    : AppDialog(QStringLiteral("PasswordDialog"), parent), m_onCheckPassword(std::move(onCheckPassword)) {
    shownPasswordDialog() = this;
    // The app's dialog frame: its title (at most three lines), the content, the actions.
    setTitle(title);
    titleLabel()->setMaximumHeight(QFontMetrics(titleLabel()->font()).lineSpacing() * 3 + 4);
    QVBoxLayout* layout = contentLayout();
    layout->setSpacing(8);

    if (!vaultNameDescriptors.isEmpty()) {
        auto* connectTo =
            new QLabel(introText.isEmpty() ? tr("Type your master password in order to connect to:") : introText);
        connectTo->setWordWrap(true);
        connectTo->setFont(OstrelFont::bodyNormal().font);
        layout->addWidget(connectTo);
        layout->addWidget(new VaultNameBullets(vaultNameDescriptors));
    }
    layout->addSpacing(16);

    TextFieldOptions options;
    options.decoration.label = tr("Your vault's password");
    options.autofocus = true;
    options.keyboardType = KeyboardType::visiblePassword;
    options.obscureText = true;
    options.secret = true;
    // The outcome of the last check reaches the field through this validator: check stores
    // m_errorText and validates again to show it. An empty field takes precedence over that
    // message.
    options.validator = [this](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) return tr("This field is required");
        return m_errorText;
    };
    // Enter is the dialog's default button (inactive while blocked or checking).
    options.textInputAction = TextInputAction::done;
    m_field = new FreezeSafeTextFormField(std::move(options));
    // The eye inside the line, at its end.
    m_field->setTrailingWidget(new ObscureTextButton(m_obscured, 24, tr("Your vault's password")));
    layout->addWidget(m_field);
    // Carries the shared flag to the field, so the button and the text agree on whether the
    // password is hidden.
    m_obscuredSubscription = m_obscured.subscribe([this](const bool& obscured) { m_field->setObscured(obscured); });

    // The countdown says what is wrong with the field: where its error goes, in its look.
    m_timerSlot = new QWidget;
    auto* timerLayout = new QVBoxLayout(m_timerSlot);
    timerLayout->setContentsMargins(0, 0, 0, 0);
    m_timerSlot->hide();
    m_field->addBelowField(m_timerSlot);

    if (withForgotPassword) {
        layout->addSpacing(12);
        m_forgot = new QPushButton(tr("Forgotten password?"));
        m_forgot->setFlat(true);
        m_forgot->setCursor(Qt::PointingHandCursor);
        m_forgot->setStyleSheet(QStringLiteral("QPushButton { color: #366CFC; border: none; background: transparent; }"));
        connect(m_forgot, &QPushButton::clicked, this, [this] {
            if (shownPasswordDialog() == this) shownPasswordDialog() = nullptr;
            finish(ForgotPassword{});
        });
        layout->addWidget(m_forgot, 0, Qt::AlignRight);
    }

    addActionWidget(new FilledGreyButton([this] { finish(); }, tr("Cancel")), DialogAction::secondary);
    m_continue = new FilledPurpleButton([this] { submit(); }, tr("Continue"));
    addActionWidget(m_continue, DialogAction::main);
    setDefaultButton(m_continue);
    // It asks: it closes by its Cancel, with no × beside it.
}

PasswordDialog::~PasswordDialog() {
    // Compared first, because a newer dialog may have registered itself since; its entry must
    // stay.
    if (shownPasswordDialog() == this) shownPasswordDialog() = nullptr;
}

PasswordDialog* PasswordDialog::shown() {
    // A dialog that left its navigator (by whatever way) is no longer shown.
    PasswordDialog* dialog = shownPasswordDialog();
    // The object can outlive its time on screen, so a live pointer alone does not prove that the
    // dialog is shown.
    if (dialog && !dialog->navigator()) {
        shownPasswordDialog() = nullptr;
        return nullptr;
    }
    return dialog;
}

void PasswordDialog::setClock(RetryClock clock) { passwordDialogClock() = std::move(clock); }

void PasswordDialog::refreshContinue() {
    if (m_blockedUntil || m_checking) m_continue->setOnPressed({});
    else m_continue->setOnPressed([this] { submit(); });
}

// Replaces the countdown, or removes it when there is no date. A date already passed still blocks
// for a moment: the new timer hides itself at once and its delayed callback comes back here with
// no date.
void PasswordDialog::setBlockedUntil(std::optional<DateTimeValue> date) {
    m_blockedUntil = date;
    if (m_timer) {
        // Deleted later, not at once, because this can run inside the timer's own callback.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (date) {
        m_timer = new NextRetryTimer(*date, [] { return passwordDialogNow(); }, [this] { setBlockedUntil(std::nullopt); });
        m_timerSlot->layout()->addWidget(m_timer);
        m_timer->setVisible(!m_timer->hasPassed());
    }
    m_timerSlot->setVisible(m_timer && !m_timer->hasPassed());
    // isVisibleTo asks whether the slot would show once the dialog does, so the outline is right
    // even while the dialog itself is not on screen.
    m_field->setErrorOutline(m_timerSlot->isVisibleTo(this));
    refreshContinue();
}

void PasswordDialog::submit() {
    // Repeats the conditions of refreshContinue because submit is public and can be called without
    // the button. Without a navigator there is nothing to answer to.
    if (m_checking || m_blockedUntil || !navigator()) return;
    // The validator returns this text, so a leftover "Wrong password" would make validate fail and
    // stop the next try before it is checked.
    m_errorText.reset();
    setBlockedUntil(std::nullopt);
    if (!m_field->validate()) return;
    const QString password = m_field->text();
    if (!m_onCheckPassword) {
        if (shownPasswordDialog() == this) shownPasswordDialog() = nullptr;
        finish(password);
        return;
    }
    // Set before the check starts: a check that answers without suspending clears the flag inside
    // the call below, and setting it afterwards would leave the dialog blocked.
    m_checking = true;
    refreshContinue();
    fireAndForget(check(password), QStringLiteral("PasswordDialog.check"));
}

// The dialog can be closed or destroyed while the check is awaited. The password is therefore
// taken by value, and no member is touched after the wait until the guard has passed.
QCoro::Task<> PasswordDialog::check(QString password) {
    QPointer<PasswordDialog> self(this);
    CheckPasswordResult result = CheckPasswordError();
    try {
        // A copy that lives in this coroutine: if the callback is itself a coroutine lambda, its
        // captures must last until it ends, even when the dialog and its member are gone.
        const PasswordCheck onCheck = m_onCheckPassword;
        result = co_await onCheck(password);
    } catch (...) {
        // A check that fails instead of answering: an error without an exception.
        result = CheckPasswordError();
    }
    // The dialog is gone or has left its navigator, so the result is dropped, even a success.
    if (!self || !self->navigator()) co_return;
    m_checking = false;
    if (std::holds_alternative<CheckPasswordSuccess>(result)) {
        if (shownPasswordDialog() == this) shownPasswordDialog() = nullptr;
        finish(password);
        co_return;
    }
    if (std::holds_alternative<CheckPasswordFailed>(result)) {
        m_errorText = tr("Wrong password");
    } else if (const auto* temporized = std::get_if<CheckPasswordTemporized>(&result)) {
        setBlockedUntil(temporized->nextRetryDate);
    } else if (const auto* error = std::get_if<CheckPasswordError>(&result)) {
        m_errorText = errorMessageOf(error->exception());
    }
    // Runs the validator again so the new message appears. A countdown sets no text and skips
    // this.
    if (m_errorText) m_field->validate();
    refreshContinue();
}

QCoro::Task<std::optional<QString>> showPasswordDialog(QString title, PasswordCheck onCheckPassword,
                                                       std::function<void()> onForgotPasswordPressed,
                                                       QStringList vaultNameDescriptors, QString introText) {
    Navigator* navigator = Navigator::current();
    if (!navigator) co_return std::nullopt;
    auto* dialog = new PasswordDialog(title, std::move(onCheckPassword), static_cast<bool>(onForgotPasswordPressed),
                                      vaultNameDescriptors, introText);
    const RouteResult answer = co_await navigator->push(dialog);
    // The result is an untyped value told apart by its type: a QString is the password,
    // ForgotPassword the link, and anything else, an empty result included, means no answer.
    if (const QString* password = std::any_cast<QString>(&answer)) co_return *password;
    if (std::any_cast<PasswordDialog::ForgotPassword>(&answer) && onForgotPasswordPressed) {
        // The caller has its answer first; the callback runs right after.
        QTimer::singleShot(0, [onForgotPasswordPressed] { onForgotPasswordPressed(); });
    }
    co_return std::nullopt;
}

void closePasswordDialogIfShown() {
    PasswordDialog* dialog = PasswordDialog::shown();
    if (!dialog) return;
    // Cleared before the pop, so whatever runs while the route closes no longer finds this dialog
    // as the one shown.
    shownPasswordDialog() = nullptr;
    if (Navigator* navigator = dialog->navigator()) navigator->popRoute(dialog);
}
