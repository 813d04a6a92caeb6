#pragma once

// Fake of the internet account screens' stories: records each call with its
// form and keeps its callbacks, so that a test decides when and how the
// story ends (the story "runs" until then).

#include "gui/services/InternetAccountStories.h"
#include "gui/services/StoryInterface.h"

#include <memory>
#include <vector>

class RecordingInternetAccountStories final : public InternetAccountStories {
public:
    struct Call {
        QString story;
        QString id;  // the edited account's; empty for a creation
        InternetAccountForm form;
        QString parentID;  // the creation's; empty for an edition
        Callback onChangesQueued;
        OnEdited onEdited;
        Callback onSuccess;
        Callback onError;
    };

    QCoro::Task<> storyAddInternetAccount(InternetAccountForm form, QString parentID, Callback onSuccess,
                                          Callback onError) override {
        calls.push_back({QStringLiteral("storyAddInternetAccount"), QString(), std::move(form), std::move(parentID), {},
                         {}, std::move(onSuccess), std::move(onError)});
        co_return;
    }
    QCoro::Task<> storyEditInternetAccount(QString internetAccountId, InternetAccountForm form,
                                           Callback onChangesQueued, OnEdited onSuccess, Callback onError) override {
        calls.push_back({QStringLiteral("storyEditInternetAccount"), std::move(internetAccountId), std::move(form),
                         QString(), std::move(onChangesQueued), std::move(onSuccess), {}, std::move(onError)});
        co_return;
    }

    std::vector<Call> calls;
};

class ScopedInternetAccountStories {
public:
    std::shared_ptr<RecordingInternetAccountStories> stories = std::make_shared<RecordingInternetAccountStories>();

private:
    ScopedStoryInterface<InternetAccountStories> m_registration{stories};
};
