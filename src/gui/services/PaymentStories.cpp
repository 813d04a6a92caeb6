/*
 * Forwards the payment screens' requests to two story classes: adding and editing go to
 * ItemStories, deleting to CredentialStories. Each story member is a coroutine that owns its
 * parameters, moves them into the story's call and awaits the resulting task, so the screen's task
 * completes only after the story's. The tasks carry no value; the outcome travels through the
 * callbacks.
 */
#include "gui/services/PaymentStories.h"

#include "business_logic/stories/items/CredentialStories.h"
#include "gui/services/StoryInterface.h"

namespace {

// Each story is started in a statement of its own: no argument temporary lives across the suspension.
class PaymentStoriesForwarder final : public PaymentStories {
public:
    // onSuccess and onError are both Callback here, so the compiler would accept them swapped. In
    // the edit members onSuccess takes a bool, and a swap does not compile.
    QCoro::Task<> storyAddCreditCard(CreditCardForm form, Callback onSuccess, Callback onError) override {
        QCoro::Task<> story = ItemStories::storyAddCreditCard(std::move(form), std::move(onSuccess), std::move(onError));
        co_await std::move(story);
    }

    QCoro::Task<> storyEditCreditCard(QString creditCardId, CreditCardForm form, OnEdited onSuccess,
                                      Callback onError) override {
        QCoro::Task<> story = ItemStories::storyEditCreditCard(std::move(creditCardId), std::move(form),
                                                               std::move(onSuccess), std::move(onError));
        co_await std::move(story);
    }

    QCoro::Task<> storyAddIban(IbanForm form, Callback onSuccess, Callback onError) override {
        QCoro::Task<> story = ItemStories::storyAddIban(std::move(form), std::move(onSuccess), std::move(onError));
        co_await std::move(story);
    }

    QCoro::Task<> storyEditIban(QString ibanId, IbanForm form, OnEdited onSuccess, Callback onError) override {
        QCoro::Task<> story =
            ItemStories::storyEditIban(std::move(ibanId), std::move(form), std::move(onSuccess), std::move(onError));
        co_await std::move(story);
    }

    // The confirmation is handed over unasked: the story decides when to call it, and this member
    // puts no question of its own.
    QCoro::Task<> storyDeletePaymentSecret(PaymentElementPtr paymentElement, AskConfirmation askConfirmation,
                                           Callback onSuccess, Callback onError) override {
        QCoro::Task<> story = CredentialStories::storyDeletePaymentSecret(
            std::move(paymentElement), std::move(askConfirmation), std::move(onSuccess), std::move(onError));
        co_await std::move(story);
    }
};

}  // namespace

std::shared_ptr<PaymentStories> PaymentStories::makeProduction() {
    return std::make_shared<PaymentStoriesForwarder>();
}
