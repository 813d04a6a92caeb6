/*
 * Backs a credential's tile with its access level, password history, link opening, secure codes
 * and connector accounts. The level is a live value fed by a hook, and the history is returned
 * directly. The other methods are coroutines that move their arguments into a story, hold its task
 * in a named local and await it, so their own task finishes after the story's.
 */
#include "gui/services/CredentialTileStories.h"

#include "business_logic/stories/connector/ConnectorStories.h"
#include "business_logic/stories/items/CredentialStories.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"
#include "gui/services/StoryInterface.h"

namespace {

// The level follows the hook's changes for as long as the value is held.
class WatchedAccessLevel final : public ObservableValue<AccessLevel> {
public:
    // The hook does not exist yet when the base is built, so AccessLevel{} only fills the gap
    // until the body stores the real level.
    explicit WatchedAccessLevel(const QString& elementId)
        : ObservableValue<AccessLevel>(AccessLevel{}, QStringLiteral("accessLevel")), m_hook(elementId, true) {
        setValue(m_hook.level());
        // The hook is also the context object, so the connection goes with it. It is destroyed
        // before the ObservableValue base, which keeps the lambda from reaching a base that is
        // gone.
        QObject::connect(&m_hook, &UseAccessLevel::changed, &m_hook, [this] { setValue(m_hook.level()); });
    }

private:
    UseAccessLevel m_hook;
};

class ProductionCredentialTileStories final : public CredentialTileStories {
public:
    // A new hook for each call; it works until the caller releases the last pointer to the value,
    // so the pointer must be kept as long as the level is shown.
    std::shared_ptr<ObservableValue<AccessLevel>> watchAccessLevel(const QString& elementId) override {
        return std::make_shared<WatchedAccessLevel>(elementId);
    }

    // Runs synchronously and returns the entries themselves, so there is no error callback to
    // report through.
    std::vector<PasswordHistoryEntry> storyGetPasswordHistory(const QString& accountId) override {
        return ItemStories::storyGetPasswordHistory(accountId);
    }

    QCoro::Task<> storyRestoreAccountPassword(QString accountId, QString password, OnSuccess onSuccess,
                                              OnSuccess onError) override {
        QCoro::Task<> restoring = ItemStories::storyRestoreAccountPassword(std::move(accountId), std::move(password),
                                                                           std::move(onSuccess), std::move(onError));
        co_await std::move(restoring);
    }

    QCoro::Task<> storyOpenAccountLink(InternetAccountStatePtr account, QString url,
                                       AskConfirmation askInsecureConfirmation, OnSuccess onSuccess,
                                       OnSuccess onError) override {
        QCoro::Task<> opening =
            CredentialStories::storyOpenAccountLink(std::move(account), std::move(url), std::move(askInsecureConfirmation),
                                                    std::move(onSuccess), std::move(onError));
        co_await std::move(opening);
    }

    QCoro::Task<> storyAddSecureCode(SecureCodeForm form, QString parentID, OnSuccess onSuccess,
                                     OnSuccess onError) override {
        QCoro::Task<> adding = ItemStories::storyAddSecureCode(std::move(form), std::move(parentID),
                                                               std::move(onSuccess), std::move(onError));
        co_await std::move(adding);
    }

    // onSuccess is an OnEdited here, not the plain OnSuccess that storyAddSecureCode takes.
    QCoro::Task<> storyEditSecureCode(QString secureCodeId, SecureCodeForm form, OnEdited onSuccess,
                                      OnSuccess onError) override {
        QCoro::Task<> editing = ItemStories::storyEditSecureCode(std::move(secureCodeId), std::move(form),
                                                                 std::move(onSuccess), std::move(onError));
        co_await std::move(editing);
    }

    // onError sits between login and password, and there is no success callback. login, password
    // and url are all QString, so a mixed-up order would compile.
    QCoro::Task<> connect(QString login, OnText onError, QString password, QString url) override {
        QCoro::Task<> connecting =
            ConnectorStories::connect(std::move(login), std::move(onError), std::move(password), std::move(url));
        co_await std::move(connecting);
    }

    // onError comes before onSuccess, the reverse of the secure-code methods above. Both have the
    // same type, so a swap would compile and report a failure as a success.
    QCoro::Task<> onCreateConnectorAccount(QString accountTitle, QString buttonId, QStringList fieldValues,
                                           std::vector<ButtonFieldDeclaration> fields, OnSuccess onError,
                                           OnSuccess onSuccess, QString url) override {
        QCoro::Task<> creating = ConnectorStories::onCreateConnectorAccount(
            std::move(accountTitle), std::move(buttonId), std::move(fieldValues), std::move(fields),
            std::move(onError), std::move(onSuccess), std::move(url));
        co_await std::move(creating);
    }

    // onError, onNoChange and onSuccess share one type and are told apart by position alone;
    // onUpdateError is the typed one and comes last.
    QCoro::Task<> onEditConnectorAccount(std::vector<SharedFieldStructure> accountData, QString name, QString note,
                                         QStringList fieldValues, ConnectorAccountStatePtr account,
                                         OnSuccess onError, OnSuccess onNoChange, OnSuccess onSuccess,
                                         story::OnTypedError onUpdateError) override {
        QCoro::Task<> editing = ConnectorStories::onEditConnectorAccount(
            std::move(accountData), std::move(name), std::move(note), std::move(fieldValues), std::move(account),
            std::move(onError), std::move(onNoChange), std::move(onSuccess), std::move(onUpdateError));
        co_await std::move(editing);
    }
};

}  // namespace

std::shared_ptr<CredentialTileStories> CredentialTileStories::makeProduction() {
    return std::make_shared<ProductionCredentialTileStories>();
}
