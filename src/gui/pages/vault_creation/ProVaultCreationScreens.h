#pragma once

// The Pro vault set-up screens, after the vault kind choice:
//
// CreateProVaultScreen(url?): the Pro set-up address, typed or pasted (a
// pasted "tessaryn://pro-setup?url=..." link leaves its server address in the
// field). The address must be https with a host, or http to a loopback host
// ("Invalid url" otherwise): nothing else is ever asked. "Continue" reads the
// server's configuration (the loader names the bank) and goes on with the Pro
// set-up continuation; failures are a red text under the field. Given a
// set-up link's address, the screen submits it once after its first frame.
//
// ProVaultSsoOrMailConfigScreen(bankConfig, url): the choice between the
// company's single sign-on and the e-mail address, as two cards (a press,
// Enter or Space selects). The single sign-on runs in the browser; the screen
// follows its states: pending (no back button), redirected, success (then
// "Continue" names the enrolled vault and returns to the vault list) or
// authSuccessButEmailNeedsConfirmation (then "Continue" opens the code
// screen). An error keeps the state and shows its text under the cards.
//
// ProVaultEmailSetupScreen(bankConfig, url): the professional e-mail address
// (the e-mail rule), then the enrolment: a vault ready returns to the vault
// list with it named first; a vault waiting for its code opens the code screen.
//
// EmailConfirmationScreen(vaultIndex): the code the Pro server e-mailed, for
// the Pro vault of that index in the vault list (it returns to the vault list
// when that vault is gone). "Validate" checks it; "Send me another email"
// asks for a new one.
//
// Every outside text (bank names, e-mails, the identity provider's errors) is
// shown as plain text; a failure leaves the fields as typed.

#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/app/Route.h"
#include "gui/widgets/TextFields.h"

#include <QColor>
#include <QCoroTask>
#include <QFrame>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CreateVaultScaffold;
class QLabel;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

enum class EnrollmentMethod { sso, email };
enum class OpenidSuccessState { pending, redirected, success, authSuccessButEmailNeedsConfirmation };

class CreateProVaultScreen : public Route {
    Q_OBJECT

public:
    explicit CreateProVaultScreen(std::optional<QString> url = std::nullopt, QWidget* parent = nullptr);

    // "This field is required" when empty; "Invalid url" unless an https
    // address with a host, or http to a loopback host.
    static std::optional<QString> addressError(const QString& text);

    FreezeSafeTextFormField* addressField() const { return m_address; }
    QLabel* errorLabel() const { return m_error; }
    CreateVaultScaffold* scaffold() const { return m_scaffold; }

    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The story of submit (which runs one at a time).
    QCoro::Task<> onContinuePressed();
    void setError(const std::optional<QString>& error);

    Form m_form;
    FreezeSafeTextFormField* m_address = nullptr;
    QLabel* m_error = nullptr;
    CreateVaultScaffold* m_scaffold = nullptr;
    bool m_submitOnFirstFrame = false;
    bool m_running = false;
};

// A choice card of the single sign-on screen: as wide as the screen, its
// colours moving over 150 ms between selected and not.
class EnrollmentMethodCard : public QFrame {
    Q_OBJECT

public:
    EnrollmentMethodCard(std::function<void()> onPressed, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The colour of text and glyphs now (the animation's).
    QColor foreground() const;

    // The glyphs are drawn in the card's foreground.
    void addGlyph(QLabel* label, const QString& name);
    void addText(QLabel* label);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyForeground();

    std::function<void()> m_onPressed;
    bool m_selected = false;
    qreal m_progress = 0;  // 0: not selected, 1: selected
    QVariantAnimation* m_animation = nullptr;
    std::vector<std::pair<QLabel*, QString>> m_glyphs;
    std::vector<QLabel*> m_texts;
};

class ProVaultSsoOrMailConfigScreen : public Route {
    Q_OBJECT

public:
    ProVaultSsoOrMailConfigScreen(ProVaultConfig bankConfig, QString url, QWidget* parent = nullptr);

    std::optional<EnrollmentMethod> method() const { return m_method; }
    OpenidSuccessState state() const { return m_state; }
    std::optional<QString> errorText() const { return m_errorText; }
    EnrollmentMethodCard* ssoCard() const { return m_ssoCard; }
    EnrollmentMethodCard* emailCard() const { return m_emailCard; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* logo() const { return m_logo; }
    CreateVaultScaffold* scaffold() const { return m_scaffold; }

    void select(EnrollmentMethod method);
    void submit();

private:
    void rebuild();
    QCoro::Task<> enrollWithSso();

    ProVaultConfig m_bankConfig;
    QString m_url;
    std::optional<EnrollmentMethod> m_method;
    std::optional<QString> m_errorText;
    OpenidSuccessState m_state = OpenidSuccessState::pending;
    std::optional<int64_t> m_vaultIndex;
    bool m_running = false;
    QVBoxLayout* m_stateColumn = nullptr;
    QWidget* m_stateContent = nullptr;
    EnrollmentMethodCard* m_ssoCard = nullptr;
    EnrollmentMethodCard* m_emailCard = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_error = nullptr;
    CreateVaultScaffold* m_scaffold = nullptr;
};

class ProVaultEmailSetupScreen : public Route {
    Q_OBJECT

public:
    ProVaultEmailSetupScreen(ProVaultConfig bankConfig, QString url, QWidget* parent = nullptr);

    FreezeSafeTextFormField* emailField() const { return m_email; }
    QLabel* errorLabel() const { return m_error; }
    CreateVaultScaffold* scaffold() const { return m_scaffold; }

    void submit();

private:
    // The story of submit (which runs one at a time).
    QCoro::Task<> onContinuePressed();
    void setError(const std::optional<QString>& error);

    ProVaultConfig m_bankConfig;
    QString m_url;
    Form m_form;
    FreezeSafeTextFormField* m_email = nullptr;
    QLabel* m_error = nullptr;
    CreateVaultScaffold* m_scaffold = nullptr;
    bool m_running = false;
};

class EmailConfirmationScreen : public Route {
    Q_OBJECT

public:
    explicit EmailConfirmationScreen(int64_t vaultIndex, QWidget* parent = nullptr);

    FreezeSafeTextFormField* codeField() const { return m_code; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* validateButton() const { return m_validate; }
    QPushButton* resendButton() const { return m_resend; }
    QLabel* bankLabel() const { return m_bank; }
    QLabel* emailLabel() const { return m_emailLabel; }

    void submit();

private:
    // The stories of submit and of the resend button, one at a time.
    QCoro::Task<> onValidatePressed();
    QCoro::Task<> onResendEmailPressed();
    void followVaultList();
    void setError(const std::optional<QString>& error);

    int64_t m_vaultIndex;
    Form m_form;
    FreezeSafeTextFormField* m_code = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_bank = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLabel* m_instruction = nullptr;
    QPushButton* m_validate = nullptr;
    QPushButton* m_resend = nullptr;
    Subscription m_listSubscription;
    bool m_leaving = false;
    bool m_running = false;
};

// Registers the four screens by their names in the ScreenFactory.
void registerProVaultCreationScreens();
