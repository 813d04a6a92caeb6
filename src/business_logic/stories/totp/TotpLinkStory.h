#pragma once

// A one-time-password link ("otpauth://totp/...") opened on the desktop: its
// key is added to an account of a vault the user chooses, or an account is
// created for it.
//
// The story asks the vault first (closing the chooser ends it), reads the
// link, and looks in that vault for the accounts whose login is exactly the
// link's account name and whose addresses or lower-cased name contain the
// lower-cased issuer. None: the creation screen opens with the link's data.
// One: the user confirms the edit, or else may create a new account. Several:
// the user confirms with their labels ("name (login)", one a line) and picks
// one; declining creates nothing. The edit queues the key on that vault's
// engine, runs one full synchronisation, searches the vault list for the
// account's name and tells the screen, under the loader and the indicator. A
// failing edit closes both with failure, calls onAccountUpdateError() and is
// reported under "handleTotpLink"; anything else (a locked vault, a link that
// is not one, a slot never set) is only reported, under
// "TotpLinkStory.handleTotpLink". Nothing is ever raised to the caller, and
// the key never reaches a log line.
//
// The slots are filled once by the application shell after its first frame;
// reading one that was never set is a LateInitializationError. UI thread only.

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/services/totp/TotpInitialData.h"
#include "business_logic/stories/StoryRunner.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class TotpLinkStory {
public:
    // ---- the shell's slots ----------------------------------------------------
    // The vault to add the key to; it is expected unlocked when the answer comes.
    static inline story::ChooseVault requestChooseVault;
    // Given the matching account's name and login: true adds the key to it.
    static inline std::function<QCoro::Task<bool>(QString name, QString login)> requestConfirmationToEditAccount;
    // True: create a new account for the key.
    static inline std::function<QCoro::Task<bool>()> requestConfirmationToCreateAccount;
    // Given the labels of the matching accounts, one a line: true adds the key to one of them.
    static inline std::function<QCoro::Task<bool>(QString labels)> onRequestConfirmationToEditAnExistingAccount;
    // Given the matching accounts: the id of the one picked, or none.
    static inline std::function<QCoro::Task<std::optional<QString>>(std::vector<InternetAccountStatePtr> accounts)>
        onRequestToPickAnAccount;
    // Opens the account creation screen prefilled with the link's data.
    static inline std::function<void(TotpInitialData data)> onStartInternetAccountCreation;
    // The key was stored on the account of that name.
    static inline std::function<void(QString name)> onAccountEdited;
    static inline std::function<void()> onAccountUpdateError;

    // Every slot back to unset (tests).
    static void reset();

    // See above. Never raises.
    static QCoro::Task<> handleTotpLink(QUrl uri);
};
