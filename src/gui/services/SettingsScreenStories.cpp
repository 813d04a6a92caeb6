/*
 * Connects the settings screens to the business stories behind one replaceable interface. A screen
 * calls the interface, the forwarder reorders the arguments where the story wants another order,
 * and the screen's coroutine resumes when the story ends. Results and callbacks pass through
 * untouched, and the forwarder keeps no state between calls. The trusted-person status takes a
 * different path: an object that copies a story hook's value and announces later changes, for as
 * long as the screen keeps it.
 */
#include "gui/services/SettingsScreenStories.h"

#include "business_logic/business_state/vault_values/Biometry.h"
#include "business_logic/stories/app_stories/open_url/OpenUrlStories.h"
#include "business_logic/stories/contact_support/send_contact_support/SendContactSupportStory.h"
#include "business_logic/stories/master_password/MasterPasswordStories.h"
#include "business_logic/stories/proxy_manual_settings/ProxyManualSettingsStories.h"
#include "business_logic/stories/security_features/autolock/AutolockDelays.h"
#include "business_logic/stories/shamir_approval/ShamirApprovalHooks.h"
#include "business_logic/stories/trusted_contacts/PersoPasswordBackupConfig.h"
#include "business_logic/stories/vault_removal/VaultRemovalStories.h"
#include "gui/pages/import_export/ExportFlow.h"
#include "gui/services/VaultListStories.h"
#include "gui/widgets/DefinePassword.h"

namespace {

// The flag of the Shamir hook, kept in step with it.
class ShamirTrustedPersonFlag final : public SettingsFlagHook {
public:
    // The inner hook is a QObject child of this object, so it dies with the flag and needs no
    // delete.
    ShamirTrustedPersonFlag() : m_hook(new UseIsShamirTrustedPerson(this)) {
        // The signal tells later changes only, so the current value has to be copied here. With
        // the flag starting at false and the hook at true, this sets true before a screen can
        // connect; a screen must therefore read value() once after creating the flag.
        setValue(m_hook->value());
        // Each signal rereads the hook, and setValue() stays silent when the value is the same, so
        // repeated signals do not reach the screen.
        connect(m_hook, &UseIsShamirTrustedPerson::changed, this, [this] { setValue(m_hook->value()); });
    }

private:
    UseIsShamirTrustedPerson* m_hook;
};

// Parameters taken by value live in the coroutine's frame, so callbacks and texts stay valid while
// a story is suspended, even if the screen's own copies are gone.
class SettingsScreenStoriesForwarder final : public SettingsScreenStories {
public:
    QCoro::Task<> storySendContactSupport(QString email, QString message, QString subject, Callback onError,
                                          Callback onSuccess, std::optional<int64_t> vaultIndex) override {
        // The leading :: is needed: without it the name would find this member first and the call
        // would not reach the free function. The same holds for the other members that share a
        // free function's name.
        co_await ::storySendContactSupport(std::move(email), std::move(message), std::move(subject),
                                           std::move(onError), std::move(onSuccess), vaultIndex);
    }
    QCoro::Task<std::optional<QString>> storyTestManualProxyConfig(QString proxyText) override {
        co_return co_await ::storyTestManualProxyConfig(std::move(proxyText));
    }
    QCoro::Task<> storySaveManualProxyConfig(QString proxyText) override {
        co_await ::storySaveManualProxyConfig(std::move(proxyText));
    }
    QCoro::Task<> storyOpenReleaseNotes() override { co_await ::storyOpenReleaseNotes(); }
    // An empty delay is passed on as it is, without a default put in its place.
    QCoro::Task<> storySetAutolockDelay(std::optional<int64_t> seconds) override {
        co_await ::storySetAutolockDelay(seconds);
    }
    QCoro::Task<> storySetShouldAutolockWithSession(bool value) override {
        co_await ::storySetShouldAutolockWithSession(value);
    }
    QCoro::Task<> storyRenamePersoVault(QString newName, Callback onError, Callback onSuccess, Callback onNameTaken,
                                        int64_t vaultIndex) override {
        // The order changes here: (newName, onError, onSuccess, onNameTaken, vaultIndex) becomes
        // (vaultIndex, newName, onNameTaken, onSuccess, onError). The three callbacks have one
        // type, so the compiler would accept them swapped.
        co_await VaultRemovalStories::storyRenamePersoVault(vaultIndex, std::move(newName), std::move(onNameTaken),
                                                            std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyDeleteUnlockedVault(Callback onError, Callback onSuccess, Confirm confirm) override {
        // The wait is no choice of the screen's: it is read at each call and added as the story's
        // last argument.
        co_await VaultRemovalStories::storyDeleteUnlockedVault(std::move(confirm), std::move(onSuccess),
                                                               std::move(onError), vaultRemovalServerWait());
    }
    QCoro::Task<> onExportDataPressed() override { co_await ::onExportDataPressed(); }
    QCoro::Task<bool> storyAuthenticateToUpdateMasterPassword(AskPasswordWithCheck askPassword) override {
        // The story's yes or no is the caller's answer; co_return is what carries it back.
        co_return co_await MasterPasswordStories::storyAuthenticateToUpdateMasterPassword(std::move(askPassword));
    }
    QCoro::Task<> storyRemoveMasterPassword(std::function<void(std::exception_ptr)> onError,
                                            Callback onSuccess) override {
        co_await MasterPasswordStories::storyRemoveMasterPassword(std::move(onError), std::move(onSuccess));
    }
    QCoro::Task<> onDefinePasswordPressed(Callback onDone) override {
        co_await ::onDefinePasswordPressed(std::move(onDone));
    }
    // A plain call rather than a coroutine, so a screen can use the answer while it builds its
    // widgets.
    bool biometryAvailable() override { return ::biometryAvailable(); }
    QCoro::Task<> enableBiometryForCurrentVault(Callback onError, Callback onSuccess) override {
        co_await ::enableBiometryForCurrentVault(std::move(onError), std::move(onSuccess));
    }
    QCoro::Task<> disableBiometryForCurrentVault(Callback onError, Callback onSuccess) override {
        co_await ::disableBiometryForCurrentVault(std::move(onError), std::move(onSuccess));
    }
    QCoro::Task<> storyActivatForgottenPasswordProcedure(OnErrorOrNone onError, Callback onSuccess,
                                                         ChooseContact chooseContact) override {
        // The story takes the contact chooser first and the error callback last, the reverse of
        // the screen's order.
        co_await PersoPasswordBackupConfig::storyActivatForgottenPasswordProcedure(
            std::move(chooseContact), std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyDeactivatForgottenPasswordProcedure(QString contactId, OnErrorOrNone onError,
                                                           Callback onSuccess, Confirm confirm) override {
        // The contact's id leads and the confirmation follows it; the two outcome callbacks close
        // the list, success before error.
        co_await PersoPasswordBackupConfig::storyDeactivatForgottenPasswordProcedure(
            std::move(contactId), std::move(confirm), std::move(onSuccess), std::move(onError));
    }
    std::unique_ptr<SettingsFlagHook> useIsShamirTrustedPerson() override {
        // Created without a QObject parent, so the returned pointer is its one owner. Each call
        // gives a separate flag with its own inner hook.
        return std::make_unique<ShamirTrustedPersonFlag>();
    }
};

}  // namespace

std::shared_ptr<SettingsScreenStories> SettingsScreenStories::makeProduction() {
    // With no fields in the forwarder, separate instances behave alike, and shared ownership lets
    // several screens hold one.
    return std::make_shared<SettingsScreenStoriesForwarder>();
}
