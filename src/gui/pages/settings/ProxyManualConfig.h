#pragma once

// The manual HTTPS proxy dialog ("_ProxyManualConfig"), opened by the proxy
// entry of the settings: the detected configuration (with a button copying
// it into the field and, while the resolver publishes a detection error, an
// information glyph telling it), an example, the configuration field, the
// last test's failure in red or its success in teal, and Test, Save, Cancel.
// A click outside does not close it.
//
// One test at a time: Test (and Enter, which presses it) is disabled while
// one runs, a small spinner turning after its label; the answer of a test is
// applied only while the dialog is open. Save stores the field's text through
// the save story, then closes the dialog if it is still open.
//
// A configuration shown hides the password of a "login:password@host" entry:
// the detected line always (maskedProxyText), the field until its eye shows
// it in clear (maskedProxyField: one dot per character, also while it is
// typed; the field stays editable, edits going through the mask). Test and
// Save take the configuration itself, never the masked text.

#include "gui/widgets/AppDialogs.h"

#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>
#include <QPushButton>
#include <QString>

#include <optional>

class QLabel;
class QTimer;
class FreezeSafeTextFormField;
struct ProxyConfigValue;

// The text with each "login:password@" of its entries shown as "login:•••@".
QString maskedProxyText(const QString& text);

// The field's text while masked: each character of each "login:password@"
// password a dot and, with a cursor (>= 0), the word being typed at it after
// "login:" (a password until it turns out to be a port: no "@" after it once
// the field is left).
QString maskedProxyField(const QString& text, int cursor = -1);
// The text after an edit of its masked form shownBefore into shownAfter (the
// cursor right after what the edit put in): the edited run replaced, the
// rest kept as it was under the dots.
QString editedThroughMask(const QString& before, const QString& shownBefore, const QString& shownAfter, int cursor);

// The configuration the settings show: the manual one when there is one, else the detected one.
QString shownProxyConfig(const ProxyConfigValue& value);

// The proxy state published by the resolver; the default state when there is no resolver.
ProxyConfigValue currentProxyConfigValue();
// Calls listener with each state the resolver publishes (nothing without a resolver).
Subscription subscribeToProxyConfig(std::function<void(const ProxyConfigValue&)> listener);

// A push button whose label is followed, while spinning, by the app's
// spinner (the Loader's rings, 20 px, dark grey, one turn in 1200 ms), 8
// clear of the label; its timer runs only while it spins and is visible.
class SpinnerButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kSize = 20;
    static constexpr int kGap = 8;  // between the label and the spinner
    static constexpr int kTurnMs = 1200;

    explicit SpinnerButton(const QString& text, QWidget* parent = nullptr);
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }
    bool isAnimating() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();
    void drawFrame();

    bool m_spinning = false;
    qint64 m_startMs = 0;
    QTimer* m_timer;
};

class ProxyManualConfig : public AppDialog {
    Q_OBJECT
public:
    explicit ProxyManualConfig(QWidget* parent = nullptr);

    FreezeSafeTextFormField* field() const { return m_field; }
    // The configuration as typed (the field may show it masked).
    const QString& configText() const { return m_configText; }
    QLabel* detectedLabel() const { return m_detected; }
    QPushButton* copyDetectedButton() const { return m_copyDetected; }
    QLabel* detectionErrorIcon() const { return m_errorIcon; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* successLabel() const { return m_success; }
    SpinnerButton* testButton() const { return m_test; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    void testConfig();
    void saveConfig();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValue(const ProxyConfigValue& value);
    // cursor: where the user is typing (-1: the field is left).
    void showConfigText(int cursor = -1);
    void showTestState();
    QCoro::Task<> runTest(QString text);
    QCoro::Task<> runSave(QString text);

    QLabel* m_detected;
    QPushButton* m_copyDetected;
    QLabel* m_errorIcon;
    FreezeSafeTextFormField* m_field = nullptr;
    QLabel* m_error;
    QLabel* m_success;
    SpinnerButton* m_test;
    QPushButton* m_save;
    QPushButton* m_cancel;
    QString m_detectedText;
    QString m_configText;
    QString m_shownText;  // what the field shows of it
    ObservableValue<bool> m_obscured{true};
    bool m_showingConfig = false;
    Subscription m_obscuredSubscription;
    std::optional<QString> m_lastError;
    bool m_succeeded = false;
    bool m_running = false;
    bool m_saving = false;
    Subscription m_subscription;
};

QCoro::Task<> showProxyManualConfigDialog(Navigator& navigator);
