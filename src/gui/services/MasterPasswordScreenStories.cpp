/*
 * Wraps the story that defines the master password in a coroutine that ends when the story ends.
 */
#include "gui/services/MasterPasswordScreenStories.h"

namespace {

class MasterPasswordScreenStoriesForwarder final : public MasterPasswordScreenStories {
public:
    QCoro::Task<> storyDefineMasterPassword(MasterPasswordStories::OnException onError,
                                            MasterPasswordStories::Callback onSuccess,
                                            MasterPasswordStories::AskNewPasswordWithRule askNewPassword,
                                            MasterPasswordStories::Callback onSuggestBiometry) override {
        // Call and await form one expression, so the story's task is a temporary that lives until
        // the story has finished. onSuccess and onSuggestBiometry share a type: keep their order.
        co_await MasterPasswordStories::storyDefineMasterPassword(std::move(onError), std::move(onSuccess),
                                                                  std::move(askNewPassword),
                                                                  std::move(onSuggestBiometry));
    }
};

}  // namespace

std::shared_ptr<MasterPasswordScreenStories> MasterPasswordScreenStories::makeProduction() {
    return std::make_shared<MasterPasswordScreenStoriesForwarder>();
}
