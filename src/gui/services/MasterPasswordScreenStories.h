#pragma once

// The master-password stories the screens call (StoryInterface.h), with the
// story's arguments and callbacks in the story's order:
// storyDefineMasterPassword (MasterPasswordStories).

#include "business_logic/stories/master_password/MasterPasswordStories.h"

#include <QCoroTask>

#include <memory>

class MasterPasswordScreenStories {
public:
    virtual ~MasterPasswordScreenStories() = default;

    virtual QCoro::Task<> storyDefineMasterPassword(MasterPasswordStories::OnException onError,
                                                    MasterPasswordStories::Callback onSuccess,
                                                    MasterPasswordStories::AskNewPasswordWithRule askNewPassword,
                                                    MasterPasswordStories::Callback onSuggestBiometry) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<MasterPasswordScreenStories> makeProduction();
};
