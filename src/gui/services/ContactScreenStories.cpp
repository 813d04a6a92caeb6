/*
 * Connects the contact screens to the five story classes behind them, mostly by putting arguments
 * into another order. The screens pass onError before onSuccess and the confirmation after both;
 * the stories take the confirmation first and onError last. The methods that return a task hand
 * back the story's own task instead of awaiting it, so no extra coroutine stands between screen
 * and story. The remaining ones answer directly, and the object keeps no state.
 */
#include "gui/services/ContactScreenStories.h"

#include "business_logic/stories/trusted_contacts/ContactProtocolStories.h"
#include "business_logic/stories/trusted_contacts/PersoDataBackupStories.h"
#include "business_logic/stories/trusted_contacts/PersoPasswordBackupConfig.h"
#include "business_logic/stories/trusted_contacts/PersoPasswordBackupStories.h"
#include "business_logic/stories/trusted_contacts/TrustedContactStories.h"

namespace {

// The screens' version question always answers (closed: false).
QCoro::Task<std::optional<bool>> askedVersion(ContactScreenStories::AskAppVersion ask) {
    // The function is a by-value parameter, so it lives in this coroutine's frame until the screen
    // has answered. The story's type has room for no answer, but this adapter never returns an
    // empty one: true arrives as an optional holding true, a closed question as one holding false.
    QCoro::Task<bool> asking = ask();
    co_return std::optional<bool>(co_await std::move(asking));
}

class ContactScreenStoriesForwarder final : public ContactScreenStories {
public:
    // Here (contact, onError, onSuccess, confirm) becomes (contact, confirm, onSuccess, onError).
    // Both callbacks are a Callback, so forwarding them in the order received would compile and
    // tell the user that a failed backup had started. The same holds for the methods below that
    // take two Callbacks.
    QCoro::Task<> storyInitDataBackupWithContact(TrustedContactState contact, Callback onError, Callback onSuccess,
                                                 Confirm confirm) override {
        return PersoDataBackupStories::storyInitDataBackupWithContact(std::move(contact), std::move(confirm),
                                                                      std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyCancelDataBackupWithContact(TrustedContactState contact, Callback onError, Callback onSuccess,
                                                   Confirm confirm) override {
        return PersoDataBackupStories::storyCancelDataBackupWithContact(std::move(contact), std::move(confirm),
                                                                        std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyCancelMasterPasswordBackupWithContact(TrustedContactState contact, Callback onError,
                                                             Callback onSuccess, Confirm confirm) override {
        return PersoPasswordBackupStories::storyCancelMasterPasswordBackupWithContact(
            std::move(contact), std::move(confirm), std::move(onSuccess), std::move(onError));
    }
    // Unlike the data backup's start, this story takes no confirmation; a screen that wants one
    // has to ask before it calls.
    QCoro::Task<> storyInitMasterPasswordBackupWithContact(TrustedContactState contact, Callback onError,
                                                           Callback onSuccess) override {
        return PersoPasswordBackupStories::storyInitMasterPasswordBackupWithContact(
            std::move(contact), std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyGenerateContactDataBackupCode(TrustedContactState contact, Callback onError, OnCode onSuccess,
                                                     Confirm confirm) override {
        return PersoDataBackupStories::storyGenerateContactDataBackupCode(std::move(contact), std::move(confirm),
                                                                          std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyGenerateContactMasterPasswordBackupCode(TrustedContactState contact, Callback onError,
                                                               OnCode onSuccess, Confirm confirm,
                                                               AskAppVersion askAppVersion) override {
        // The story gets the version question wrapped in a lambda that owns the screen's function.
        // Each call copies that function into askedVersion, so the story may ask more than once,
        // and may drop the lambda while an answer is still awaited.
        return PersoPasswordBackupStories::storyGenerateContactMasterPasswordBackupCode(
            std::move(contact), std::move(confirm),
            [ask = std::move(askAppVersion)] { return askedVersion(ask); }, std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyReinviteTrustedContact(TrustedContactState contact, Callback onError,
                                              OnReinvitation onSuccess) override {
        return TrustedContactStories::storyReinviteTrustedContact(std::move(contact), std::move(onSuccess),
                                                                  std::move(onError));
    }
    // The contact and the new name keep their places; only the two callbacks change order.
    QCoro::Task<> storyEditTrustedContactName(TrustedContactState contact, QString newName, Callback onError,
                                              Callback onSuccess) override {
        return TrustedContactStories::storyEditTrustedContactName(std::move(contact), std::move(newName),
                                                                  std::move(onSuccess), std::move(onError));
    }
    // Nothing is asked here: the confirmation is handed to the story, which decides when to call
    // it and what a refusal leads to.
    QCoro::Task<> storyDeleteTrustedContact(TrustedContactState contact, Callback onError, Callback onSuccess,
                                            Confirm confirm) override {
        return TrustedContactStories::storyDeleteTrustedContact(std::move(contact), std::move(confirm),
                                                                std::move(onSuccess), std::move(onError));
    }
    // myName is last for the screen and third for the story. It is a QString like contactName, and
    // a QString also converts to the optional initialName, so a mistaken order could compile and
    // put one person's name in the place of the other's.
    QCoro::Task<> storyInviteNewTrustedContact(QString contactName, std::optional<QString> initialName,
                                               Callback onError, OnCode onSuccess, QString myName) override {
        return TrustedContactStories::storyInviteNewTrustedContact(std::move(contactName), std::move(initialName),
                                                                   std::move(myName), std::move(onSuccess),
                                                                   std::move(onError));
    }
    // The order changes most here: the code moves from last to first, and onRevoked from first to
    // fourth, just before onError. Three of the callbacks share a type, so a slip would compile
    // and, for example, show a revoked invitation as an invitation to oneself.
    QCoro::Task<> storyRetrieveContactName(Callback onRevoked, Callback onError, Callback onSelfInvitation,
                                           OnContactData onSuccess, QString code) override {
        return TrustedContactStories::storyRetrieveContactName(std::move(code), std::move(onSuccess),
                                                               std::move(onSelfInvitation), std::move(onRevoked),
                                                               std::move(onError));
    }
    QCoro::Task<> storyChooseNewContactName(TrustedContactData data, QString name, Callback onError,
                                            Callback onSuccess) override {
        return TrustedContactStories::storyChooseNewContactName(std::move(data), std::move(name), std::move(onSuccess),
                                                                std::move(onError));
    }
    // Answers at once. The list is passed by reference and needs to live only for the length of
    // the call.
    bool shouldShowPasswordBackupWarning(const std::vector<TrustedContactState>& contacts) override {
        return PersoPasswordBackupConfig::shouldShowPasswordBackupWarning(contacts);
    }
    QString storyBuildContactProtocolUrlForQRDisplay(const QString& code, const QString& name) override {
        return ContactProtocolStories::storyBuildContactProtocolUrlForQRDisplay(code, name);
    }
    // An empty optional is passed on as it is; the story's validator decides what a missing text
    // means.
    bool storyContactProtocolQRValidator(const std::optional<QString>& text) override {
        return ContactProtocolStories::storyContactProtocolQRValidator(text);
    }
    // This link builder and the password one below have the same signature, so calling one for the
    // other compiles and yields a link for the wrong kind of backup.
    QString buildDataBackupProtocolLink(const QString& code) override {
        return ContactProtocolStories::buildDataBackupProtocolLink(code);
    }
    QString buildPasswordBackupProtocolLink(const QString& code) override {
        return ContactProtocolStories::buildPasswordBackupProtocolLink(code);
    }
};

}  // namespace

// The shared pointer owns a new forwarder at each call; having no state, it can be replaced or
// shared freely.
std::shared_ptr<ContactScreenStories> ContactScreenStories::makeProduction() {
    return std::make_shared<ContactScreenStoriesForwarder>();
}
