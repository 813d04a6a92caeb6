/*
 * Shows and changes the password protection of the current vault: defining, editing or removing
 * the master password, switching biometry, and choosing trusted contacts who can help with a
 * forgotten password. The page is drawn from published state, and whenever that state or a
 * finished story calls for it, the body is thrown away and built again under a title bar that
 * stays. Button presses start coroutines that hand the work to SettingsScreenStories, giving it
 * callbacks for questions and outcomes. Since the page can close during any wait, those coroutines
 * hold guarded pointers and check them before touching a widget again.
 */
#include "gui/pages/settings/VaultPassword.h"

#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_values/Biometry.h"
#include "business_logic/business_state/vault_values/VaultValues.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/settings/SettingsScreen.h"
#include "gui/pages/trusted_contacts/TrustedContactPicker.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/SettingsScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/FitTitleLabel.h"
#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/SettingsEntry.h"
#include "gui/widgets/TessarynToasts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Colours the confirm button of the two dialogs that take a protection away: removing the password
// and deactivating the forgotten password procedure.
const QColor kWarningOrange(0xDD, 0x6B, 0x20);

// Plain text matters because contact and device names pass through here: a name containing "<b>"
// is shown literally instead of being read as markup.
QLabel* passwordScreenLabel(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// "<prefix><the error's message>", or "An error occurred." without an error.
QString forgottenPasswordFailure(const QString& prefix, const TessarynException* error) {
    if (!error) return genericErrorMessage();
    // An error without a translation still keeps the prefix, followed by the generic message; only
    // a null error drops the prefix.
    return prefix + TessarynCoreExceptionTranslations::t(*error).value_or(genericErrorMessage());
}

// The password dialog asking the current master password with the story's check.
SettingsScreenStories::AskPasswordWithCheck askCurrentPassword() {
    // Returns a function and opens nothing itself: the story decides when to ask and supplies the
    // check the dialog applies. The lambda captures nothing, so it does not depend on the page
    // staying open. The text goes through VaultPassword::tr because a free function has no
    // translation context of its own.
    return [](OnCheckPassword check) -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<std::optional<QString>> dialog =
            showPasswordDialog(VaultPassword::tr("Type your master password to continue"), std::move(check));
        std::optional<QString> password = co_await std::move(dialog);
        co_return password;
    };
}

}  // namespace

PersonalForgottenPasswordConfig::PersonalForgottenPasswordConfig(QWidget* parent) : QWidget(parent) {
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    m_content->addSpacing(24);
    m_content->addWidget(settingsDivider());
    m_content->addSpacing(12);
    auto* heading = passwordScreenLabel(tr("Forgotten password (with a trusted contact)"), OstrelFont::elementTitle().font);
    m_content->addWidget(heading);
    m_content->addSpacing(12);
    // Only the part below the heading is redrawn. The divider and heading above are added once,
    // and each change in the contact list calls build() again.
    build();
    m_contacts = trustedContactListState().subscribe([this](const std::vector<TrustedContactState>&) { build(); });
}

// Sorts the contacts and draws one of three bodies. Pending invitations are skipped; the others go
// to protecting or m_free depending on whether they hold a backup. With A pending, B holding a
// backup and C without one, protecting is {B} and m_free is {C}, so B is listed with a delete
// button and "Add another contact" appears below. With A alone, anyAccepted stays false and only
// the explanation is shown.
void PersonalForgottenPasswordConfig::build() {
    if (m_body) {
        // This can run while a click on a button of the old body is still being handled, so the
        // deletion waits for the event loop. Hiding it first keeps the old and new bodies from
        // showing together in the meantime.
        m_body->hide();
        m_body->deleteLater();
    }
    // These point into the body about to be deleted, so they are reset before anything else can
    // read them. m_activate stays null when the new body has no activation button.
    m_names.clear();
    m_deactivate.clear();
    m_activate = nullptr;
    m_free.clear();
    std::vector<TrustedContactState> protecting;
    bool anyAccepted = false;
    for (const TrustedContactState& contact : trustedContactListState().value()) {
        if (contact.invitationPending) continue;
        anyAccepted = true;
        if (contact.hasMyMasterPasswordBackup) protecting.push_back(contact);
        else m_free.push_back(contact);
    }

    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QFont& body = OstrelFont::bodyMedium().font;
    // Shared by the two bodies that offer activation; they differ only in the label, and both
    // start the same procedure.
    const auto addActivate = [this, column](const QString& label) {
        column->addSpacing(12);
        m_activate = new TessarynButton(
            "", [this] { fireStory(onActivatForgottenPasswordProcedurePressed(), QStringLiteral("activate")); }, label);
        m_activate->setObjectName(QStringLiteral("activateForgottenPassword"));
        column->addWidget(m_activate, 0, Qt::AlignLeft);
    };
    if (!anyAccepted) {
        m_text = passwordScreenLabel(tr("You cannot activate the password forgotten procedure because you don't have any "
                              "trusted contact yet."),
                           body);
        column->addWidget(m_text);
    } else if (!protecting.empty()) {
        m_text = passwordScreenLabel(tr("You have activated the password forgotten procedure with the following contact:"), body);
        column->addWidget(m_text);
        column->addSpacing(12);
        for (const TrustedContactState& contact : protecting) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            QLabel* name = passwordScreenLabel(externalDisplayText(contact.name), OstrelFont::bodyNormal().font);
            row->addWidget(name, 1);
            // The contact is captured by copy because protecting is a local list that is gone once
            // build() returns, long before a click.
            auto* remove = new IconButton([this, contact] {
                fireStory(onDeactivateForgottenPasswordProcedurePressed(contact), QStringLiteral("deactivate"));
            });
            remove->setIconOnly(Icons::icon(u"delete", TessarynColors::icon),
                                tr("Deactivate forgotten password procedure"));
            row->addWidget(remove);
            column->addLayout(row);
            m_names.push_back(name);
            m_deactivate.push_back(remove);
        }
        // When every accepted contact already holds a backup, m_free is empty and there is nobody
        // left to add, so no button is drawn.
        if (!m_free.empty()) addActivate(tr("Add another contact"));
    } else {
        m_text = passwordScreenLabel(tr("You have not activated the password forgotten procedure on any of your devices."), body);
        column->addWidget(m_text);
        addActivate(tr("Activate forgotten password procedure"));
    }
    m_content->addWidget(m_body);
}

// Starts the activation story and lets it call back for the choice of a contact. Nothing here
// redraws the section: that happens through the contact subscription when the list changes.
QCoro::Task<> PersonalForgottenPasswordConfig::onActivatForgottenPasswordProcedurePressed() {
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    // Copied because build() clears and refills m_free whenever the contacts change, which may
    // happen while the picker is open. The picker therefore works on the contacts that were free
    // at the press.
    const std::vector<TrustedContactState> free = m_free;
    // Gives the chosen contact's id, or nothing when the navigator has gone. The captures belong
    // to the lambda object and not to the coroutine it starts, so that object has to outlive the
    // task it returns.
    const SettingsScreenStories::ChooseContact choose = [navigator, free]() -> QCoro::Task<std::optional<QString>> {
        if (!navigator) co_return std::nullopt;
        QCoro::Task<std::optional<QString>> picker = showTrustedContactPicker(*navigator, free);
        std::optional<QString> id = co_await std::move(picker);
        co_return id;
    };
    // The outcome callbacks capture nothing and report through notifications, so a result can
    // still be announced after this widget has been destroyed.
    QCoro::Task<> story = storyInterface<SettingsScreenStories>().storyActivatForgottenPasswordProcedure(
        [](const TessarynException* error) {
            TessarynNotifications::error(
                forgottenPasswordFailure(PersonalForgottenPasswordConfig::tr("Cannot activate forgotten password procedure: "), error));
        },
        [] {
            TessarynNotifications::success(PersonalForgottenPasswordConfig::tr("Forgotten password procedure activated"));
        },
        choose);
    co_await std::move(story);
}

// The contact is taken by value so that it lives in the coroutine's frame. A redraw during the
// wait deletes the pressed button together with the copy held by its callback.
QCoro::Task<> PersonalForgottenPasswordConfig::onDeactivateForgottenPasswordProcedurePressed(TrustedContactState contact) {
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    // The question is put together before the first wait, while this object is certainly alive;
    // the callback below then needs only the finished text.
    const QString message =
        tr("You will not be able to recover your master password from %1. Do you want to proceed?")
            .arg(externalDisplayText(contact.name));
    const SettingsScreenStories::Confirm confirm = [navigator, message]() -> QCoro::Task<bool> {
        // Without a navigator the question cannot be shown, and that counts as a refusal.
        if (!navigator) co_return false;
        ConfirmationDialog::Options options;
        options.title = PersonalForgottenPasswordConfig::tr("Forgotten password procedure deactivation");
        options.message = message;
        options.cancelLabel = PersonalForgottenPasswordConfig::tr("Cancel");
        options.confirmLabel = PersonalForgottenPasswordConfig::tr("Proceed");
        options.confirmColor = kWarningOrange;
        QCoro::Task<bool> dialog = showConfirmationDialog(*navigator, std::move(options));
        const bool confirmed = co_await std::move(dialog);
        co_return confirmed;
    };
    // Here the contact is already known from the pressed row, so its id is passed directly and the
    // story's callback only has to confirm. In the activation story the callback supplies the id.
    QCoro::Task<> story = storyInterface<SettingsScreenStories>().storyDeactivatForgottenPasswordProcedure(
        contact.id,
        [](const TessarynException* error) {
            TessarynNotifications::error(forgottenPasswordFailure(
                PersonalForgottenPasswordConfig::tr("Cannot deactivate forgotten password procedure: "), error));
        },
        [] {
            TessarynNotifications::success(
                PersonalForgottenPasswordConfig::tr("Forgotten password procedure deactivated"));
        },
        confirm);
    co_await std::move(story);
}

VaultPassword::VaultPassword(QWidget* parent) : Route(Kind::page, parent) {
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    m_page = new QVBoxLayout(this);
    m_page->setContentsMargins(0, 0, 0, 0);
    m_page->setSpacing(0);
    // Without a current vault the page stays an empty frame: no title bar, no body and no
    // subscriptions.
    if (!currentVault().value()) return;
    QLabel* plainTitle = nullptr;
    QWidget* bar = makePageAppBar(QString(), [this] { finish(); }, &plainTitle);
    // The bar's title, on one line, shrunk to fit.
    m_title = new FitTitleLabel(tr("Vault's password & biometry"));
    if (auto* row = qobject_cast<QHBoxLayout*>(bar->layout())) {
        // replaceWidget() returns the layout item of the widget it took out, and the caller owns
        // that item. The replaced label itself is not deleted by the call, hence the second
        // delete.
        delete row->replaceWidget(plainTitle, m_title);
        delete plainTitle;
    }
    m_page->addWidget(bar);
    build();
    // A change in the list of devices can add, alter or remove the warning, so the whole body is
    // redrawn.
    m_devices = devicesWithDifferentMasterPasswordState().subscribe(
        [this](const std::shared_ptr<const QStringList>&) { rebuild(); });
    m_biometryState = biometryEnabledForCurrentVaultState().subscribe([this](const bool& enabled) {
        if (m_biometry) {
            // setChecked() emits toggled when the state changes, and toggled runs
            // onBiometricChanged. Without the blocker, a change made elsewhere would start the
            // enable or disable story again from here.
            const QSignalBlocker blocker(m_biometry);
            m_biometry->setChecked(enabled);
        }
    });
}

// Counts redraws only: the constructor calls build() directly, so the first drawing leaves
// m_redraws unchanged.
void VaultPassword::rebuild() {
    ++m_redraws;
    build();
}

// Draws the body from the vault as it is now. A pro vault gets only the edit button; another vault
// gets edit and remove when it has a password, or define when it has none. The biometry row
// depends on the password and on availability, for pro vaults as well, while the forgotten
// password section is limited to vaults that are not pro and have a password.
void VaultPassword::build() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (m_body) {
        // A rebuild can come from a story started by one of this body's own buttons, so the old
        // widgets are hidden now and deleted later.
        m_body->hide();
        m_body->deleteLater();
    }
    // All pointers into the old body are cleared before the vault is tested, so a page whose vault
    // has gone keeps none of them. The biometry code relies on this: a null m_biometry means there
    // is no switch to update.
    m_body = nullptr;
    m_text = nullptr;
    m_warning = nullptr;
    m_edit = m_remove = m_define = nullptr;
    m_biometry = nullptr;
    m_forgotten = nullptr;
    if (!vault) return;
    SettingsScreenStories& stories = storyInterface<SettingsScreenStories>();
    const bool withPassword = hasPassword(*vault);

    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = makeScrollingColumn(&column);
    m_body = scroll;
    const auto raised = [](const QString& label, std::function<void()> onPressed) {
        auto* button = new TessarynButton("", std::move(onPressed), label);
        return button;
    };
    const auto edit = [this] { fireStory(onEditPasswordPressed(), QStringLiteral("onEditPasswordPressed")); };
    if (vault->isPro) {
        m_text = passwordScreenLabel(tr("Your master password is used to encrypt your data. The stronger your master password, "
                              "the safer your data will be."),
                           OstrelFont::bodyNormal().font);
        column->addWidget(m_text);
        column->addSpacing(12);
        m_edit = raised(tr("Edit master password"), edit);
        column->addWidget(m_edit, 0, Qt::AlignLeft);
    } else {
        m_text = passwordScreenLabel(tr("To strengthen the security of your vault, we recommend you restrict its access by "
                              "setting a password.\n\nAs a reminder, Tessaryn is already very secure by the simple "
                              "fact that your data can only be read from your devices."),
                           OstrelFont::bodyNormal().font);
        column->addWidget(m_text);
        column->addSpacing(12);
        if (withPassword) {
            // Holding the shared pointer keeps this list alive through the loop even if a new one
            // is published. A null or empty list means no warning.
            const std::shared_ptr<const QStringList> devices = devicesWithDifferentMasterPasswordState().value();
            if (devices && !devices->isEmpty()) {
                m_warning = new WarningContainer(80);
                m_warning->column()->addWidget(
                    passwordScreenLabel(tr("Warning: the following devices use a different master password to that of this "
                                 "device! (When you change your master password, the change is not automatically "
                                 "applied to the other devices. This constraint stems from the Tessaryn security "
                                 "model.)"),
                              OstrelFont::bodyNormal().font));
                for (const QString& device : *devices) {
                    QLabel* line = passwordScreenLabel(externalDisplayText(device), OstrelFont::bodySemiBold().font);
                    line->setObjectName(QStringLiteral("device"));
                    m_warning->column()->addWidget(line);
                }
                column->addWidget(m_warning);
            }
            column->addSpacing(12);
            m_edit = raised(tr("Edit master password"), edit);
            column->addWidget(m_edit, 0, Qt::AlignLeft);
            column->addSpacing(8);
            auto* remove = new TessarynButton(
                "outlinedTight", [this] { fireStory(onRemovePasswordPressed(), QStringLiteral("onRemovePasswordPressed")); },
                tr("Remove password locking"));
            remove->setStyleSheet(QStringLiteral("QPushButton { color: #E53E3E; border-color: #E53E3E; }"));
            m_remove = remove;
            column->addWidget(m_remove, 0, Qt::AlignLeft);
        } else {
            m_define = raised(tr("Define a master password"),
                              [this] { fireStory(onDefinePasswordPressed(), QStringLiteral("onDefinePasswordPressed")); });
            column->addWidget(m_define, 0, Qt::AlignLeft);
        }
    }
    // Both conditions must hold: a vault without a password gets no switch, even where biometry is
    // available.
    if (withPassword && stories.biometryAvailable()) {
        column->addSpacing(24);
        m_biometry = new QCheckBox;
        m_biometry->setProperty("toggleSwitch", true);
        // Set before the signal is connected, so showing the recorded state does not start a
        // story.
        m_biometry->setChecked(biometryEnabledForCurrentVaultState().value());
        m_biometry->setAccessibleName(tr("Biometric authentication"));
        connect(m_biometry, &QCheckBox::toggled, this,
                [this](bool enabled) { fireStory(onBiometricChanged(enabled), QStringLiteral("onBiometricChanged")); });
        // A tap on the row flips the switch instead of calling the handler itself. The resulting
        // toggled signal then takes the same path as a click on the switch, and the handler runs
        // once.
        auto* row = new SettingsEntry(u"fingerprint", tr("Biometric authentication"), [this] {
            if (m_biometry) m_biometry->toggle();
        }, SettingsEntry::Divider::above);
        row->setTrailingWidget(m_biometry);
        column->addWidget(row);
    }
    if (!vault->isPro && withPassword) {
        // Every rebuild makes a new section, which subscribes to the contact list for itself; the
        // previous one goes away with the old body that holds it.
        m_forgotten = new PersonalForgottenPasswordConfig;
        column->addWidget(m_forgotten);
    }
    column->addStretch(1);
    m_page->addWidget(scroll, 1);
}

// Asks for the current password first, then runs the same story that defines a first password. If
// authentication fails, the second story never starts.
QCoro::Task<> VaultPassword::onEditPasswordPressed() {
    const QPointer<VaultPassword> self(this);
    QCoro::Task<bool> authenticate =
        storyInterface<SettingsScreenStories>().storyAuthenticateToUpdateMasterPassword(askCurrentPassword());
    const bool authenticated = co_await std::move(authenticate);
    // The page may have been destroyed during the wait, or may still exist but have left its
    // navigator. self is tested first because navigator() can only be called on a living page.
    if (!authenticated || !self || !self->navigator()) co_return;
    // The callback holds the guarded pointer instead of this, since the story may finish after the
    // page has been destroyed; the redraw is then skipped.
    QCoro::Task<> define = storyInterface<SettingsScreenStories>().onDefinePasswordPressed([self] {
        if (self) self->rebuild();
    });
    co_await std::move(define);
}

// Reached from the button drawn only when the vault has no password, so there is no current
// password to ask for first.
QCoro::Task<> VaultPassword::onDefinePasswordPressed() {
    const QPointer<VaultPassword> self(this);
    QCoro::Task<> define = storyInterface<SettingsScreenStories>().onDefinePasswordPressed([self] {
        if (self) self->rebuild();
    });
    co_await std::move(define);
}

// Removal passes two gates in order, the warning and then the current password, and a refusal at
// either one ends it without a message. After each wait the page is checked again before the next
// step begins.
QCoro::Task<> VaultPassword::onRemovePasswordPressed() {
    const QPointer<VaultPassword> self(this);
    // This plain pointer is used only up to the opening of the dialog; after the first wait the
    // code asks self->navigator() again.
    Navigator* navigator = this->navigator();
    if (!navigator) co_return;
    ConfirmationDialog::Options options;
    options.title = tr("Warning");
    options.message = tr("You are about to remove the password that is used to encrypt your data.\nThis decreases the "
                         "protection of your data if your device is lost or stolen.\nYou should not do that if your "
                         "device is not itself protected by a password.");
    options.cancelLabel = tr("Cancel");
    options.confirmLabel = tr("Continue");
    options.confirmColor = kWarningOrange;
    QCoro::Task<bool> question = showConfirmationDialog(*navigator, std::move(options));
    const bool confirmed = co_await std::move(question);
    if (!confirmed || !self || !self->navigator()) co_return;
    QCoro::Task<bool> authenticate =
        storyInterface<SettingsScreenStories>().storyAuthenticateToUpdateMasterPassword(askCurrentPassword());
    const bool authenticated = co_await std::move(authenticate);
    if (!authenticated || !self || !self->navigator()) co_return;
    QCoro::Task<> remove = storyInterface<SettingsScreenStories>().storyRemoveMasterPassword(
        [](std::exception_ptr error) {
            // With an error the text is the phrase, a colon and the error's message; a null error
            // gives the generic message alone.
            TessarynNotifications::error(error ? VaultPassword::tr("Cannot remove password") + QStringLiteral(": ") +
                                                     errorMessageOf(error)
                                               : genericErrorMessage());
        },
        [self] {
            // Only the redraw depends on the page still being there; the notification is sent
            // either way. The redraw reads the vault afresh, so the buttons follow whatever
            // hasPassword() reports by then.
            if (self) self->rebuild();
            TessarynNotifications::success(VaultPassword::tr("Password removed"));
        });
    co_await std::move(remove);
}

// The argument is the state the user asked for, not the recorded one, and the switch already shows
// it. Success or failure arrives through the callbacks, so the code after the wait does not know
// the outcome and reads the recorded state instead.
QCoro::Task<> VaultPassword::onBiometricChanged(bool enabled) {
    const QPointer<VaultPassword> self(this);
    SettingsScreenStories& stories = storyInterface<SettingsScreenStories>();
    if (enabled) {
        QCoro::Task<> story = stories.enableBiometryForCurrentVault(
            [] { TessarynNotifications::error(VaultPassword::tr("Cannot activate biometry")); },
            [] { TessarynNotifications::success(VaultPassword::tr("Biometry activated")); });
        co_await std::move(story);
    } else {
        QCoro::Task<> story = stories.disableBiometryForCurrentVault(
            [] { TessarynNotifications::error(VaultPassword::tr("Cannot disable biometry")); },
            [] { TessarynNotifications::success(VaultPassword::tr("Biometry disabled")); });
        co_await std::move(story);
    }
    // The switch shows the recorded state, whatever the outcome.
    if (self && self->m_biometry) {
        // Suppose the user turns the switch on and enabling fails, with the recorded state still
        // false: setChecked(false) would emit toggled(false) and start the disable story. The
        // blocker prevents that. Going through self->m_biometry also reaches the present switch if
        // a rebuild replaced the one that was toggled.
        const QSignalBlocker blocker(self->m_biometry);
        self->m_biometry->setChecked(biometryEnabledForCurrentVaultState().value());
    }
}
