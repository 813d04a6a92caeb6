#pragma once

// The stories the internet account screens call (StoryInterface.h), with the
// story's arguments and callbacks in the story's order:
//
// - storyAddInternetAccount (ItemStories): a new account in parentID;
// - storyEditInternetAccount (ItemStories): the changed fields of the account
//   of that id (never its folder), onChangesQueued once the local changes are
//   applied, onSuccess after the synchronisation, told whether anything changed.

#include "business_logic/stories/items/ItemStories.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class InternetAccountStories {
public:
    using Callback = std::function<void()>;
    using OnEdited = std::function<void(bool hasChange)>;

    virtual ~InternetAccountStories() = default;

    virtual QCoro::Task<> storyAddInternetAccount(InternetAccountForm form, QString parentID, Callback onSuccess,
                                                  Callback onError) = 0;
    virtual QCoro::Task<> storyEditInternetAccount(QString internetAccountId, InternetAccountForm form,
                                                   Callback onChangesQueued, OnEdited onSuccess, Callback onError) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<InternetAccountStories> makeProduction();
};
