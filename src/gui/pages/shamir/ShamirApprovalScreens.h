#pragma once

// The Shamir approval screens of a trusted person, on the current Pro vault:
//
// - ShamirRequestsToApprove: the banner of the vault screen (light red box,
//   red border, warning glyph): the security alerts, the change line, the
//   colleagues' recovery requests in dark red and a purple "Show" that pushes
//   ShamirApprovalPage; no room at all when there is nothing to show.
// - ShamirApprovalPage: the title (shrunk to fit), the same alerts, the tab
//   bar (compact under 750) and the selected tab's requests, widget columns
//   separated by thin dividers. The first tab is chosen when the page is built,
//   then only the tab bar changes it. While the configuration chain is broken
//   "Approve request" is disabled (the story would refuse the shares).
// - RecoveryProcedureToApprove, ConfigChangeToApprove and ConfigDescription:
//   one request, one change, one configuration.
// - The four confirmation dialogs, answering true only from their confirm
//   button (Escape and a click outside answer false).
//
// Every text from the server is plain text, or escaped before it enters rich text.

#include "business_logic/external_models/shamir/ShamirConfigChangeToApprove.h"
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"
#include "gui/app/Route.h"
#include "gui/pages/shamir/ShamirApprovalModels.h"
#include "gui/services/ShamirScreenStories.h"
#include "gui/widgets/AppDialogs.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class FitTitleLabel;
class TabNav;

// The five hooks of the banner and the page, each change calling back.
class ShamirApprovalHooks {
public:
    explicit ShamirApprovalHooks(QObject* owner, std::function<void()> onChanged);
    const std::vector<ShamirRecoveryToApprove>& requests() const;
    // The changes that can be answered (those with a history); one without is
    // left out and reported once.
    const std::vector<ShamirConfigChangeToApprove>& changes() const { return m_changes; }
    bool chainIntegrityBroken() const { return m_chain->value(); }
    bool sharingKeyChanged() const { return m_sharing->value(); }
    bool signingKeyChanged() const { return m_signing->value(); }
    std::vector<SecurityAlertType> alerts() const;

private:
    void keepAnswerableChanges();
    std::unique_ptr<ShamirRecoveriesHook> m_requests;
    std::unique_ptr<ShamirConfigChangesHook> m_changesHook;
    std::unique_ptr<ShamirFlagHook> m_chain;
    std::unique_ptr<ShamirFlagHook> m_sharing;
    std::unique_ptr<ShamirFlagHook> m_signing;
    std::vector<ShamirConfigChangeToApprove> m_changes;
    bool m_reportedEmptyHistory = false;
};

class ShamirRequestsToApprove : public Route {
    Q_OBJECT
public:
    explicit ShamirRequestsToApprove(QWidget* parent = nullptr);
    const ShamirBannerContent& content() const { return m_content; }
    // The "Show" button, when shown.
    QPushButton* showButton() const { return m_show; }
    QWidget* box() const { return m_box; }

private:
    void rebuild();
    ShamirApprovalHooks m_hooks;
    ShamirBannerContent m_content;
    QWidget* m_box;
    QVBoxLayout* m_column;
    QWidget* m_lines = nullptr;
    QPushButton* m_show = nullptr;
};

class RecoveryProcedureToApprove : public QWidget {
    Q_OBJECT
public:
    using OnAnswer = std::function<void(const ShamirRecoveryToApprove&)>;
    // approveAllowed false: "Approve request" is disabled.
    RecoveryProcedureToApprove(ShamirRecoveryToApprove request, OnAnswer onDeny, OnAnswer onApprove,
                               bool approveAllowed = true, QWidget* parent = nullptr);
    QPushButton* refuseButton() const { return m_refuse; }
    QPushButton* approveButton() const { return m_approve; }

private:
    QPushButton* m_refuse;
    QPushButton* m_approve;
};

class ConfigDescription : public QWidget {
    Q_OBJECT
public:
    ConfigDescription(const std::optional<ShamirConfigFootprint>& config,
                      const std::optional<ShamirConfigFootprint>& previousConfig, bool isCurrent,
                      const std::map<QString, QString>& allBanksMap,
                      const std::map<int64_t, QString>& shareholderEmails, QWidget* parent = nullptr);
    const ConfigDescriptionRows& rows() const { return m_rows; }

private:
    ConfigDescriptionRows m_rows;
};

class ConfigChangeToApprove : public QWidget {
    Q_OBJECT
public:
    using OnAnswer = std::function<void(const ShamirConfigChangeToApprove&)>;
    // change: one with a history (its last entry is the change to answer).
    ConfigChangeToApprove(ShamirConfigChangeToApprove change, OnAnswer onDeny, OnAnswer onApprove,
                          QWidget* parent = nullptr);
    QPushButton* refuseButton() const { return m_refuse; }
    QPushButton* approveButton() const { return m_approve; }

private:
    QPushButton* m_refuse;
    QPushButton* m_approve;
};

class ShamirApprovalPage : public Route {
    Q_OBJECT
public:
    static constexpr int kTabBreakpoint = 750;
    explicit ShamirApprovalPage(QWidget* parent = nullptr);

    ShamirTabs tab() const { return m_tab; }
    QString title() const;
    TabNav* tabNav() const { return m_tabNav; }
    const std::vector<RecoveryProcedureToApprove*>& requestRows() const { return m_requestRows; }
    const std::vector<ConfigChangeToApprove*>& changeRows() const { return m_changeRows; }
    // The "No pending request for now." label, when shown.
    QLabel* emptyLabel() const { return m_empty; }

    QCoro::Task<> onApproveRecoveryRequestPressed(ShamirRecoveryToApprove request);
    QCoro::Task<> onDenyRecoveryRequestPressed(ShamirRecoveryToApprove request);
    // Approves (approve) or denies a configuration change, after its question.
    QCoro::Task<> onConfigChangeAnswerPressed(bool approve, ShamirConfigChangeToApprove change);

private:
    void selectTab(ShamirTabs tab);
    void rebuild();
    ShamirApprovalHooks m_hooks;
    ShamirTabs m_tab;
    FitTitleLabel* m_title = nullptr;
    QVBoxLayout* m_page;
    QWidget* m_alerts = nullptr;
    TabNav* m_tabNav = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_empty = nullptr;
    std::vector<RecoveryProcedureToApprove*> m_requestRows;
    std::vector<ConfigChangeToApprove*> m_changeRows;
};

// The frame of the four dialogs: a bold 30-px title, the scrolling content,
// a grey "Cancel" (false) and a purple confirm button (true, the default).
class ShamirConfirmationDialog : public AppDialog {
    Q_OBJECT
public:
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

protected:
    ShamirConfirmationDialog(const QString& title, const QString& confirmLabel, bool refusal);
    QLabel* addText(const QString& text, const QFont& font);
    void addReminder(const ShamirRecoveryToApprove& request);

    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

class ShamirApprovalConfirmationDialog : public ShamirConfirmationDialog {
    Q_OBJECT
public:
    explicit ShamirApprovalConfirmationDialog(const ShamirRecoveryToApprove& request);
    QCheckBox* checkBox() const { return m_check; }

private:
    QCheckBox* m_check;
};

class ShamirDenialConfirmationDialog : public ShamirConfirmationDialog {
    Q_OBJECT
public:
    explicit ShamirDenialConfirmationDialog(const ShamirRecoveryToApprove& request);
};

class ShamirConfigChangeApprovalConfirmationDialog : public ShamirConfirmationDialog {
    Q_OBJECT
public:
    ShamirConfigChangeApprovalConfirmationDialog();
};

class ShamirConfigChangeDenialConfirmationDialog : public ShamirConfirmationDialog {
    Q_OBJECT
public:
    ShamirConfigChangeDenialConfirmationDialog();
};

// The reminder lines of a request in the dialogs (" • User email: …").
QStringList shamirReminderLines(const ShamirRecoveryToApprove& request);

// Registers the Shamir screens in the ScreenFactory (start-up).
void registerShamirScreens();
