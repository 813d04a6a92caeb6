/*
 * Runs the add and edit stories of internet accounts inside coroutines that wrap the story's own
 * task. The form and callbacks move from the screen into the wrapper's frame and from there into
 * the story. The wrapper then waits; an exception leaving the story is rethrown at the await and
 * so reaches the task the screen holds.
 */
#include "gui/services/InternetAccountStories.h"

namespace {

// Each story is started in a statement of its own: no argument temporary lives across the suspension.
class InternetAccountStoriesForwarder final : public InternetAccountStories {
public:
    QCoro::Task<> storyAddInternetAccount(InternetAccountForm form, QString parentID, Callback onSuccess,
                                          Callback onError) override {
        QCoro::Task<> story = ItemStories::storyAddInternetAccount(std::move(form), std::move(parentID),
                                                                   std::move(onSuccess), std::move(onError));
        co_await std::move(story);
    }

    // onSuccess takes a bool and the other two callbacks take nothing, so onChangesQueued and
    // onError are the pair that could be swapped without a compile error.
    QCoro::Task<> storyEditInternetAccount(QString internetAccountId, InternetAccountForm form,
                                           Callback onChangesQueued, OnEdited onSuccess, Callback onError) override {
        QCoro::Task<> story = ItemStories::storyEditInternetAccount(std::move(internetAccountId), std::move(form),
                                                                    std::move(onChangesQueued), std::move(onSuccess),
                                                                    std::move(onError));
        co_await std::move(story);
    }
};

}  // namespace

std::shared_ptr<InternetAccountStories> InternetAccountStories::makeProduction() {
    return std::make_shared<InternetAccountStoriesForwarder>();
}
