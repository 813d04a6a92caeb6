#pragma once

// What the access screen of a Pro shared vault asks of the current Pro vault:
// add recipients by e-mail address, exclude recipients, change their access
// level, leave. Each story writes its log line first, shows the loader and
// sets the synchronisation indicator to syncing, and acts on the current
// vault's engine, which must be an unlocked Pro vault holding the shared vault
// (a failure otherwise, before anything is sent). They never raise to their
// screen; callbacks run on the UI thread.

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoryFrame.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class ProSharedVaultRecipientStories {
public:
    using OnSuccess = sharedvaultstory::OnSuccess;
    using OnErrorOrNone = sharedvaultstory::OnErrorOrNone;
    using OnRecipientSuccess = std::function<void(const QString& email)>;
    using OnRecipientError = std::function<void(const QString& email, const TessarynException& error)>;

    // Invites each address, in order and once each, as a blind recipient:
    // onRecipientSuccess(email), or, for an error of the system's own,
    // onRecipientError(email, e) and a report, and the next address; any
    // other error stops the loop (report, then onError()). After the loop the
    // loader is hidden, the indicator set to success and onSuccess() called
    // when no address failed. No usable current vault: report, then onError().
    static QCoro::Task<> storyProSharedVaultAddRecipients(QStringList emails, int64_t sharedVaultId,
                                                          OnRecipientSuccess onRecipientSuccess,
                                                          OnRecipientError onRecipientError, OnSuccess onSuccess,
                                                          OnSuccess onError);
    // Removes those recipients. No current vault: nothing after the log line.
    // Every error: onError(), then the report (under
    // "storyProSharedVaultExcludeRecipients").
    static QCoro::Task<> storyProSharedVaultExcludeRecipients(std::vector<int64_t> recipientIds, int64_t sharedVaultId,
                                                              OnSuccess onSuccess, OnSuccess onError);
    // Gives those recipients the level. No current vault: nothing after the
    // log line. Errors: onError(e), or onError(null) for an error that is not
    // one of the system's own, then the report.
    static QCoro::Task<> storyProSharedVaultUpdateRecipientsAccessLevel(std::vector<int64_t> recipientIds,
                                                                        int64_t sharedVaultId, AccessLevel accessLevel,
                                                                        OnSuccess onSuccess, OnErrorOrNone onError);
    // The user, recipient myRecipientId, leaves the shared vault. No current
    // vault: nothing after the log line. Every error: onError(), then the report.
    static QCoro::Task<> storyProSharedVaultLeave(int64_t sharedVaultId, int64_t myRecipientId, OnSuccess onSuccess,
                                                  OnSuccess onError);
};
