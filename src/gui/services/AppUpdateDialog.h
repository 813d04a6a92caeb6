#pragma once

// The update dialog (route "_ForceAppUpdate") and the services that
// AppServicesWrapper starts for the tray, the deep links, the browser
// extensions' requests and the version check.
//
// showAppUpdateDialog: at most one update dialog at a time (a notice while
// one is open shows nothing and completes at once). Blocking: title "Please
// update Tessaryn", the mandatory text, the two version lines and only UPDATE;
// it cannot be dismissed (Escape, the back keys and a click outside are
// refused). Not blocking: its title and text, LATER then UPDATE, dismissible.
// UPDATE runs doUpdate and leaves the dialog open; LATER closes it. The
// versions come from the server: plain text.

#include "gui/widgets/AppDialogs.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

class QPushButton;

class ForceAppUpdate : public AppDialog {
    Q_OBJECT
public:
    ForceAppUpdate(const QString& currentVersion, const QString& expectedVersion, bool isBlocking,
                   QWidget* parent = nullptr);

    bool isBlocking() const { return m_isBlocking; }
    // Null when blocking.
    QPushButton* laterButton() const { return m_later; }
    QPushButton* updateButton() const { return m_update; }

    bool allowsBackAction() override { return !m_isBlocking; }

private:
    bool m_isBlocking;
    QPushButton* m_later = nullptr;
    QPushButton* m_update = nullptr;
};

// Completes when the dialog has closed (at once when one is already open or
// there is no navigator).
QCoro::Task<> showAppUpdateDialog(QString currentVersion, QString expectedVersion, bool isBlocking);
// Whether an update dialog is open (the process-wide shown flag).
bool isAppUpdateDialogShown();

// Asks for a review of the application once (nothing on this platform); the vault screen calls it.
void suggestAppRatingIfNeeded();

// Fills AppServicesWrapper's steps 2, 3, 4 and 6 (the tray, the browser
// extensions' requests, the version check, the deep links), for every App
// built afterwards. Each service does its set-up on the turn after the App is
// built (the window is shown by then):
// - the tray: a SystemTrayService over the App's window, removed with the App;
// - the browser requests: BrowserUIEventSlots::fill();
// - the version check: checkForAdvertizedAppUpdates with a callback that
//   opens showAppUpdateDialog; stopCheckingForAppUpdates when the App goes;
// - the deep links: AppLinkSlots::fill(), then, on the turn after,
//   TessarynAppLinks::storyReadInitialAppLinkAndListen (every slot is set
//   before the first link can be handled).
void installAppServices();
