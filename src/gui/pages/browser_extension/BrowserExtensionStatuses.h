#pragma once

// The page of installed browsers and their extensions, a dialog titled "Your
// installed browsers" that exists once at a time (a second request shows
// "Page already opened"; a request removes an open set-up screen first).
//
// BrowserExtensionStatuses, its content, a column: the detected browsers (the
// detection starts when it is built), each with its picture, name and
// extension state, a row that Enter, Space or a click activates (Tor's row
// cannot be activated); one "Unidentified browser" row per session of an
// unlisted browser; "Connect an unlisted browser"; the "Strengthened security
// mode" line with its information button and, unless an administrator forces
// the mode, its switch; and the port line. Activating a connected browser
// asks to disconnect it; any other browser is set up, at once by the quick
// flow when it is allowed, else on the set-up screen.
//
// Every handler ends a failure in its toast; a press while a handler of the
// page runs starts nothing.

#include "business_logic/external_models/browsers/BrowserApp.h"
#include "gui/widgets/AppDialogs.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class ClickableArea;
class IconButton;
class Navigator;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class UseBrowserExtensionStatuses;

// The state of a browser's extension on the list.
enum class BrowserExtensionState { connected, authorizedButDisconnected, notSupported, disconnected };

BrowserExtensionState browserExtensionState(bool authorized, bool connected, bool tor);

struct BrowserExtensionStateLook {
    QString glyph;  // a Material Icons name
    QColor color;
    QString text;   // in the current language
};
BrowserExtensionStateLook browserExtensionStateLook(BrowserExtensionState state);

class BrowserExtensionStatuses : public QWidget {
    Q_OBJECT
public:
    explicit BrowserExtensionStatuses(QWidget* parent = nullptr);

    // One row per detected browser then per unidentified session, in order.
    struct Row {
        ClickableArea* area;
        std::optional<BrowserApp> browser;  // none for an unidentified session
        QString sessionId;                  // of an unidentified session
        QLabel* stateText;
    };
    const std::vector<Row>& rows() const { return m_rows; }
    QLabel* noBrowserText() const { return m_noBrowser; }
    QPushButton* unlistedButton() const { return m_unlisted; }
    IconButton* informationButton() const { return m_information; }
    // Hidden while an administrator forces the mode.
    QCheckBox* secureModeSwitch() const { return m_switch; }
    QLabel* portLine() const { return m_port; }
    // A control of the caller's that comes after the list's own in Tab order
    // (the dialog's Close), kept there at each rebuild of the rows.
    void setNextInTabOrder(QWidget* next);

    // The handlers.
    void onPressBrowser(BrowserApp browser);
    void onPressUnknownBrowser(const QString& sessionId);
    void onSwitchSecureMode(bool value);

private:
    QCoro::Task<> pressBrowser(BrowserApp browser);
    QCoro::Task<> pressUnknownBrowser(QString sessionId);
    QCoro::Task<> startSetup(BrowserApp browser);
    QCoro::Task<> switchSecureMode(bool value);
    // Runs one handler at a time; a press meanwhile is ignored.
    void runHandler(QCoro::Task<> task, const QString& name);
    void rebuildRows();
    void refresh();

    UseBrowserExtensionStatuses* m_values;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<Row> m_rows;
    QLabel* m_noBrowser = nullptr;
    QPushButton* m_unlisted = nullptr;
    IconButton* m_information = nullptr;
    QCheckBox* m_switch = nullptr;
    QLabel* m_port = nullptr;
    QPointer<QWidget> m_next;
    bool m_handlerRunning = false;
};

// The dialog around BrowserExtensionStatuses.
class BrowserExtensionSetupsDialog : public AppDialog {
    Q_OBJECT
public:
    explicit BrowserExtensionSetupsDialog(QWidget* parent = nullptr);
    BrowserExtensionStatuses* statuses() const { return m_statuses; }

private:
    BrowserExtensionStatuses* m_statuses;
};

// The question before a disconnection: "Cancel" (the default: Enter never
// disconnects) answers false, "Disconnect" true; Escape or a click outside none.
class DisconnectConfirmationDialog : public AppDialog {
    Q_OBJECT
public:
    explicit DisconnectConfirmationDialog(const QString& name, QWidget* parent = nullptr);
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* disconnectButton() const { return m_disconnect; }

private:
    QPushButton* m_cancel;
    QPushButton* m_disconnect;
};

QCoro::Task<std::optional<bool>> _showDisconnectConfirmation(Navigator& navigator, QString name);

// True while the dialog is on screen.
bool& browserSetupsDialogShowing();

// Opens the dialog on navigator and completes when it has closed.
QCoro::Task<> showBrowserExtensionSetupsDialog(Navigator& navigator);

// Fills BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog: the
// dialog on the current navigator.
void installBrowserExtensionSetupsDialogSlot();
