#pragma once

// The screen on which a device holding a personal vault makes the one-time
// pairing code for a new device ("Connect a new device"). It keeps one
// PairingCodeStateNotifier for its life:
//
// - ready or error: the explanation and "Generate a device synchronization
//   code", which makes a code for the current vault; each change to error
//   shows the failure's translation once as an error toast;
// - loading: the spinner;
// - success: the instruction and the TransferCodeView of the pairing link
//   (QR code, the code, its sensitive copy button).
//
// Leaving it (the back arrow, Escape, Alt+Left) never closes it directly: the
// quit story decides from the state and the transfer's status (quit at once,
// ask before cancelling a pending transfer, toasts for the failures). A forced
// pop (a lock) does not ask: a pending transfer then expires on the server.

#include "business_logic/business_to_ui_model/PairingCodeState.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/app/Route.h"
#include "gui/widgets/TransferCodeView.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class Loader;
class PairingCodeStateNotifier;
class QLabel;
class QPushButton;
class QStackedWidget;

class ConnectNewDeviceScreen : public Route {
    Q_OBJECT
public:
    explicit ConnectNewDeviceScreen(QWidget* parent = nullptr);
    ~ConnectNewDeviceScreen() override;

    // The back action runs onBackPressed instead.
    bool allowsBackAction() override;

    const std::shared_ptr<PairingCodeStateNotifier>& notifier() const { return m_notifier; }
    QPushButton* generateButton() const { return m_generate; }
    Loader* loader() const { return m_loader; }
    // The code block while a code is shown, else null.
    TransferCodeView* codeView() const { return m_codeView; }
    QWidget* backButton() const { return m_back; }

    void onGenerateCodePressed();
    // Asks the quit story (one question at a time).
    QCoro::Task<> onBackPressed();

private:
    void redraw(const PairingCodeState& state);
    void close();

    std::shared_ptr<PairingCodeStateNotifier> m_notifier;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_readyPage = nullptr;
    QWidget* m_successPage = nullptr;
    QLabel* m_successText = nullptr;
    QPushButton* m_generate = nullptr;
    Loader* m_loader = nullptr;
    QWidget* m_back = nullptr;
    QPointer<TransferCodeView> m_codeView;
    Subscription m_subscription;
    bool m_quitting = false;
};
