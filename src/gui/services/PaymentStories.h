#pragma once

// The stories the payment tab and the card and IBAN screens call
// (StoryInterface.h), with the story's arguments and callbacks in the story's
// order:
//
// - storyAddCreditCard / storyAddIban (ItemStories): a new card or IBAN;
// - storyEditCreditCard / storyEditIban (ItemStories): the changed fields of
//   the item of that id, onSuccess told whether anything changed;
// - storyDeletePaymentSecret (CredentialStories): the confirmation first, a
//   refusal ending quietly.
//
// The payment search text is the vault state's own (storySetPaymentSearchQuery).

#include "business_logic/business_to_ui_model/PaymentElement.h"
#include "business_logic/stories/items/ItemStories.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class PaymentStories {
public:
    using Callback = std::function<void()>;
    using OnEdited = std::function<void(bool hasChange)>;
    using AskConfirmation = std::function<QCoro::Task<bool>()>;

    virtual ~PaymentStories() = default;

    virtual QCoro::Task<> storyAddCreditCard(CreditCardForm form, Callback onSuccess, Callback onError) = 0;
    virtual QCoro::Task<> storyEditCreditCard(QString creditCardId, CreditCardForm form, OnEdited onSuccess,
                                              Callback onError) = 0;
    virtual QCoro::Task<> storyAddIban(IbanForm form, Callback onSuccess, Callback onError) = 0;
    virtual QCoro::Task<> storyEditIban(QString ibanId, IbanForm form, OnEdited onSuccess, Callback onError) = 0;
    virtual QCoro::Task<> storyDeletePaymentSecret(PaymentElementPtr paymentElement, AskConfirmation askConfirmation,
                                                   Callback onSuccess, Callback onError) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<PaymentStories> makeProduction();
};
