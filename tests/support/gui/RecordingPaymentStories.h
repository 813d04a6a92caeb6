#pragma once

// The fake of the payment screens' stories: records each call with what it
// was given ("storyAddCreditCard", "storyEditIban:<id>", ...; the forms in
// cards / ibans, the deleted items in deleted) and answers success (with
// hasChange for the editions) or the error callback. With hold set, the
// answer waits for release(), so that a test sees the screen while the
// story runs. The deletion asks its confirmation first and
// ends quietly on a refusal.

#include "gui/services/PaymentStories.h"
#include "gui/services/StoryInterface.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class RecordingPaymentStories final : public PaymentStories {
public:
    QCoro::Task<> storyAddCreditCard(CreditCardForm form, Callback onSuccess, Callback onError) override {
        calls.append(QStringLiteral("storyAddCreditCard"));
        cards.push_back(form);
        later([=, this] { answer(onSuccess, onError); });
        co_return;
    }
    QCoro::Task<> storyEditCreditCard(QString creditCardId, CreditCardForm form, OnEdited onSuccess,
                                      Callback onError) override {
        calls.append(QStringLiteral("storyEditCreditCard:") + creditCardId);
        cards.push_back(form);
        later([=, this] { answerEdit(onSuccess, onError); });
        co_return;
    }
    QCoro::Task<> storyAddIban(IbanForm form, Callback onSuccess, Callback onError) override {
        calls.append(QStringLiteral("storyAddIban"));
        ibans.push_back(form);
        later([=, this] { answer(onSuccess, onError); });
        co_return;
    }
    QCoro::Task<> storyEditIban(QString ibanId, IbanForm form, OnEdited onSuccess, Callback onError) override {
        calls.append(QStringLiteral("storyEditIban:") + ibanId);
        ibans.push_back(form);
        later([=, this] { answerEdit(onSuccess, onError); });
        co_return;
    }
    QCoro::Task<> storyDeletePaymentSecret(PaymentElementPtr paymentElement, AskConfirmation askConfirmation,
                                           Callback onSuccess, Callback onError) override {
        calls.append(QStringLiteral("storyDeletePaymentSecret:") + (paymentElement ? paymentElement->id() : QString()));
        QCoro::Task<bool> asking = askConfirmation();
        const bool confirmed = co_await std::move(asking);
        if (!confirmed) co_return;
        deleted.push_back(paymentElement);
        answer(onSuccess, onError);
    }

    // Gives the held answers.
    void release() {
        auto held = std::exchange(pending, {});
        for (auto& answer : held) answer();
    }

    QStringList calls;
    std::vector<CreditCardForm> cards;
    std::vector<IbanForm> ibans;
    std::vector<PaymentElementPtr> deleted;
    bool fails = false;
    // The answer of an edition.
    bool hasChange = true;
    bool hold = false;
    std::vector<std::function<void()>> pending;

private:
    void later(std::function<void()> answer) {
        if (hold) pending.push_back(std::move(answer));
        else answer();
    }
    void answer(const Callback& onSuccess, const Callback& onError) const {
        if (fails) onError();
        else onSuccess();
    }
    void answerEdit(const OnEdited& onSuccess, const Callback& onError) const {
        if (fails) onError();
        else onSuccess(hasChange);
    }
};
