#pragma once

// The screens that show a contact the one-time code handing back the backup
// held for them: "Send backup to restore" (route ContactBackupToRestoreScreen,
// the data backup's link) and "Send master password backup to restore"
// (route ContactMasterPasswordToRestoreScreen, the master-password backup's
// link). One scrolling column (128 free under it): the instruction with the
// contact's name and the code's expiry date and time in the current
// language, the TransferCodeView of the link (QR code, the code, its
// sensitive copy button labelled "Code"), and a full-width "Finish" back to
// the vault screen. An expired code is shown all the same.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "gui/app/Route.h"

class QLabel;
class QPushButton;
class TransferCodeView;

class ContactRecoveryCodeScreen : public Route {
    Q_OBJECT
public:
    enum class Backup { data, masterPassword };

    ContactRecoveryCodeScreen(Backup backup, QString contactName, DateTimeValue expirationDate, QString code,
                              QWidget* parent = nullptr);

    Backup backup() const { return m_backup; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* instructionLabel() const { return m_instruction; }
    TransferCodeView* codeView() const { return m_codeView; }
    QPushButton* finishButton() const { return m_finish; }

private:
    Backup m_backup;
    QLabel* m_title = nullptr;
    QLabel* m_instruction = nullptr;
    TransferCodeView* m_codeView = nullptr;
    QPushButton* m_finish = nullptr;
};

// Back to the vault screen, every screen above it removed.
void popContactScreensToVault(Route& screen);
