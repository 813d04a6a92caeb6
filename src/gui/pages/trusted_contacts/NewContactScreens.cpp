/*
 * Runs both sides of making a trusted contact, two screens for each, and registers them with the
 * screen factory. On the form screens a button or Enter validates the form and starts a coroutine
 * that hands the typed values to a story, which reports back through callbacks that show a
 * notification or move the navigator on. m_running is set from the start of the coroutine until
 * the story has finished and keeps a second submission out. The coroutines reach their screen
 * through a QPointer after waiting, since it may be deleted meanwhile.
 */
#include "gui/pages/trusted_contacts/NewContactScreens.h"

#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/services/DateFormatter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/trusted_contacts/ContactListView.h"
#include "gui/pages/trusted_contacts/ContactRecoveryCodeScreen.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/ContactScreenStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/FitTitleLabel.h"
#include "gui/widgets/PhysicalDataTransferCodeInput.h"
#include "gui/widgets/TransferCodeView.h"
#include "gui/widgets/ValueButtons.h"

#include <QScrollArea>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Must equal the context written in QT_TRANSLATE_NOOP below, because the translation tools file
// the message under that one. With another value here the message would be looked up under a
// context that does not hold it.
const char* const kInvitationMessageContext = "NewContactQRScreen";

ContactScreenStories& newContactStories() { return storyInterface<ContactScreenStories>(); }

// Callers put contact names into the text. With QLabel's default format detection, a name holding
// tags could be drawn as markup.
QLabel* newContactText(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// A one-line name field with the contact-name rule.
FreezeSafeTextFormField* makeContactNameField(const QString& text, std::optional<QString> initialName,
                                          std::function<void()> onSubmitted) {
    TextFieldOptions options;
    options.text = text;
    options.decoration.label = NewContactScreen::tr("New trusted contact name");
    options.decoration.hint = contactNameHint();
    options.textInputAction = TextInputAction::done;
    options.autovalidateMode = AutovalidateMode::onUserInteraction;
    // The contact list is read each time the validator runs, not when the field is made, so a
    // contact added while the page is open counts from the next check on.
    options.validator = [initialName = std::move(initialName)](const QString& typed) {
        return contactNameValidator(typed, initialName, trustedContactListState().value());
    };
    // The submitted text is dropped because the screens read their fields themselves.
    options.onSubmitted = [onSubmitted = std::move(onSubmitted)](const QString&) { onSubmitted(); };
    return new FreezeSafeTextFormField(std::move(options));
}

// The page's app bar whose title is one line shrunk to fit.
QWidget* newContactFitTitleBar(const QString& title, std::function<void()> onBack, FitTitleLabel** fitTitle) {
    QLabel* plainTitle = nullptr;
    QWidget* bar = makePageAppBar(QString(), std::move(onBack), &plainTitle);
    *fitTitle = new FitTitleLabel(title);
    if (auto* row = qobject_cast<QHBoxLayout*>(bar->layout())) {
        // replaceWidget hands back the layout item of the old label, which the caller then owns,
        // hence the delete. That does not destroy the label itself, so it is deleted separately
        // once it is out of the row.
        delete row->replaceWidget(plainTitle, *fitTitle);
        delete plainTitle;
    }
    return bar;
}

// The back action of these pages removes one screen, unlike the finish buttons, which go back to
// the vault. The navigator is asked for at the press and not when the closure is made, because the
// pages build their app bars in their constructors, before they are pushed.
std::function<void()> newContactPopper(Route* screen) {
    return [screen] {
        if (Navigator* navigator = screen->navigator()) navigator->popRoute(screen);
    };
}

// The focus in the first empty field, else the first, once the navigator gave it to the first control.
void newContactFocusFirstEmpty(QWidget* screen, std::vector<QWidget*> fields, std::function<QString(QWidget*)> textOf) {
    // A zero timer fires once control is back in the event loop, after the navigator's own focus
    // change. The screen is the timer's context object: if it is destroyed first, the closure with
    // its raw field pointers does not run. With the texts "Alice" and "" the second field gets the
    // focus, with "Alice" and "Bob" the first.
    QTimer::singleShot(0, screen, [fields = std::move(fields), textOf = std::move(textOf)] {
        if (fields.empty()) return;
        QWidget* chosen = fields.front();
        for (QWidget* field : fields) {
            if (textOf(field).isEmpty()) {
                chosen = field;
                break;
            }
        }
        chosen->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace

// Returns the error to show, or nullopt when the name is accepted. With initialName "Alice" and
// the contacts Alice and Bob, "" is refused as required, "Alice" passes, "Bob" is taken and "bob"
// passes.
std::optional<QString> contactNameValidator(const QString& text, const std::optional<QString>& initialName,
                                            const std::vector<TrustedContactState>& contacts) {
    // Comes before the comparison with initialName, so an empty initial name does not make an
    // empty field acceptable.
    if (text.isEmpty()) return NewContactScreen::tr("This field is required");
    // Must come before the search: a contact who is invited again can already be in the list, and
    // their own name would be refused.
    if (initialName && text == *initialName) return std::nullopt;
    for (const TrustedContactState& contact : contacts) {
        if (contact.name == text) return NewContactScreen::tr("Name already taken");
    }
    return std::nullopt;
}

QString buildContactInvitationLink(const QString& vaultName, const QString& code) {
    return buildContactInvitationLink(vaultName, code, DeploymentSettings::fromBuild().webApplicationOrigin);
}

QString buildContactInvitationLink(const QString& vaultName, const QString& code, const QString& origin) {
    // The same encoding as the QR link's (every character but the unreserved ones).
    return origin + QStringLiteral("/contact-protocol?name=") + QString::fromLatin1(QUrl::toPercentEncoding(vaultName)) +
           QStringLiteral("&code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

QString buildContactInvitationMessage(const AppLocalizations& language, const QString& link,
                                      const DateTimeValue& expiry) {
    // The locale comes from the language passed in, so the dates agree with the message's text
    // even when that is not the interface language.
    const QLocale locale(language.localeName());
    // The macro only marks the text for extraction and leaves it unchanged at run time. The single
    // arg() call matters here, because the link carries percent escapes: with chained calls the
    // "%2F" of an encoded slash would be read as the place %2 and filled with the date.
    return language
        .textOf(kInvitationMessageContext,
                QT_TRANSLATE_NOOP("NewContactQRScreen",
                                  "Hello,\nI would like to be able to share passwords with you via Tessaryn. It is a "
                                  "free and secure password manager app.\n\nSimply click on this link to accept this "
                                  "invitation: %1 .\n\nNotice this link is private and can only be used once. It "
                                  "cannot be shared. It will expire on %2 at %3."))
        .arg(link, getLocalizedYMDSlashDateString(expiry, locale), getLocalizedHmTimeString(expiry, locale));
}

// The name is joined on outside tr(), so it is the same in every language.
QString contactNameHint() { return NewContactScreen::tr("Ex: ") + QStringLiteral("Alice"); }

// ---------------------------------------------------------------------------

NewContactScreen::NewContactScreen(std::optional<QString> initialName, QWidget* parent)
    : Route(QStringLiteral("NewContactScreen"), Kind::page, parent), m_initialName(std::move(initialName)) {
    QVBoxLayout* column =
        makeColumnPage(this, makePageAppBar(tr("Generate an invitation (1/2)"), newContactPopper(this)));

    // The initial name is used twice: as the field's first text, and as the one name the validator
    // lets through although it may be listed. Without it the field starts empty and no name is
    // exempt.
    m_contactName = makeContactNameField(m_initialName.value_or(QString()), m_initialName, [this] { onNextPressed(); });
    m_form.add(m_contactName);
    column->addWidget(m_contactName);
    column->addSpacing(16);

    // This field gets no validator, so leaving it empty does not hold back the invitation.
    TextFieldOptions options;
    options.text = currentVaultNameState().value();
    options.decoration.label = tr("Your name for this invitation");
    options.textInputAction = TextInputAction::done;
    options.onSubmitted = [this](const QString&) { onNextPressed(); };
    m_myName = new FreezeSafeTextFormField(std::move(options));
    m_form.add(m_myName);
    column->addWidget(m_myName);
    column->addSpacing(24);

    m_next = new FilledPurpleButton([this] { onNextPressed(); }, tr("Next"));
    column->addWidget(m_next);  // a step button: the column's width, as on every page
    column->addStretch(1);
}

void NewContactScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    // A widget can be shown more than once. The focus is chosen the first time only, so a later
    // show does not move it away from where the user was.
    if (m_focused) return;
    m_focused = true;
    // The cast holds because the list passed in contains nothing but line edits.
    newContactFocusFirstEmpty(this, {m_contactName->lineEdit(), m_myName->lineEdit()},
                    [](QWidget* field) { return static_cast<QLineEdit*>(field)->text(); });
}

void NewContactScreen::onNextPressed() {
    // m_running is tested first, so a press during a running invitation does not even validate the
    // form.
    if (m_running || !m_form.validate()) return;
    // A QCoro task starts running at the call, so invite() has set m_running before this line ends
    // and a second press already finds it set.
    QCoro::Task<> inviting = invite();
    fireAndForget(std::move(inviting), QStringLiteral("NewContactScreen.onNextPressed"));
}

QCoro::Task<> NewContactScreen::invite() {
    m_running = true;
    const QPointer<NewContactScreen> self(this);
    // The texts are copied before the wait, so the next page shows what was sent even if the
    // fields are edited in the meantime.
    const QString contactName = m_contactName->text();
    const QString myName = m_myName->text();
    QCoro::Task<> inviting = newContactStories().storyInviteNewTrustedContact(
        contactName, m_initialName, [] { TessarynNotifications::error(genericErrorMessage()); },
        [self, contactName, myName](const PhysicalDataTransferDTO& invitation) {
            // The invitation may be ready after the user has closed or left this screen. Without
            // the visibility test its page would be pushed on top of whatever they are looking at
            // by then.
            if (!self || !self->isVisible()) return;
            Navigator* navigator = Route::navigatorOf(self);
            if (!navigator) return;
            // The user's own name becomes the page's vaultName, and from there the name parameter
            // of the invitation link.
            navigator->push(
                new NewContactQRScreen(contactName, myName, invitation.physicalTransferCodes, invitation.expirationDate));
        },
        myName);
    co_await std::move(inviting);
    // Reached after a reported error too, so the form can be submitted again. The pointer is
    // tested once more because the screen may have gone during the wait.
    if (self) self->m_running = false;
}

// ---------------------------------------------------------------------------

NewContactQRScreen::NewContactQRScreen(QString contactName, QString vaultName, QString code,
                                       DateTimeValue expirationDate, QWidget* parent)
    : Route(QStringLiteral("NewContactQRScreen"), Kind::page, parent) {
    QVBoxLayout* column =
        makeColumnPage(this, makePageAppBar(tr("Generate an invitation (2/2)"), newContactPopper(this)));

    // The display form is for the sentences on this page.
    const QString shownName = externalDisplayText(contactName);
    column->addWidget(newContactText(
        tr("If %1 is next to you, show him/her this QR code to scan or copy.").arg(shownName),
        OstrelFont::bodyNormal().font));
    column->addSpacing(16);
    // The same code and name go into two different links: this one, built by the story, is for the
    // QR code, while the message further down carries the web link.
    m_codeView = new TransferCodeView(newContactStories().storyBuildContactProtocolUrlForQRDisplay(code, vaultName), code,
                                      tr("Code"));
    column->addWidget(m_codeView);
    column->addSpacing(24);
    column->addWidget(newContactText(
        tr("If %1 is not next to you, you can send him/her this message:").arg(shownName),
        OstrelFont::bodyNormal().font));
    column->addSpacing(12);

    const QString message = buildContactInvitationMessage(AppLocalizations::current(),
                                                          buildContactInvitationLink(vaultName, code), expirationDate);
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("invitationMessageBox"));
    // The selector names the box because QLabel is itself a QFrame: a rule for plain QFrame would
    // also give the message label inside a background and rounded corners.
    box->setStyleSheet(QStringLiteral("QFrame#invitationMessageBox { background: #EEEEEE; border-radius: 8px; }"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 16, 16, 16);
    // Not selectable: it holds the code, which reaches the clipboard only through the copy button.
    m_message = newContactText(message, OstrelFont::bodyNormal().font);
    m_message->setTextInteractionFlags(Qt::NoTextInteraction);
    boxColumn->addWidget(m_message);
    column->addWidget(box);
    column->addSpacing(12);

    auto* copyRow = new QHBoxLayout;
    copyRow->setSpacing(8);
    copyRow->addStretch(1);
    copyRow->addWidget(newContactText(tr("Copy Message"), OstrelFont::bodyMedium().font));
    // The button gets the same string as the label, so what is copied is exactly the message on
    // screen.
    m_copyMessage = new ClipboardButton(message, tr("Message"), true);
    copyRow->addWidget(m_copyMessage);
    copyRow->addStretch(1);
    column->addLayout(copyRow);
    column->addSpacing(24);

    // Also removes the form beneath this page, whereas the back action removes this page alone.
    m_finish = new FilledPurpleButton([this] { popContactScreensToVault(*this); }, tr("Finish"));
    m_finish->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_finish);
    column->addStretch(1);
}

// ---------------------------------------------------------------------------

NewContactScanScreen::NewContactScanScreen(QWidget* parent)
    : Route(QStringLiteral("NewContactScanScreen"), Kind::page, parent) {
    QVBoxLayout* column = makeColumnPage(
        this, newContactFitTitleBar(tr("Type or scan an invitation code (1/2)"), newContactPopper(this), &m_title));

    column->addWidget(newContactText(tr("Type or scan the code generated by your contact"),
                                        OstrelFont::font(OstrelFont::kInter, 20, 400)));
    column->addSpacing(24);
    // The field's callbacks live in the screen's own child: `this` outlives them.
    m_code = new PhysicalDataTransferCodeInput(
        &m_form,
        [this](const QString& scanned) { m_code->setCode(PhysicalDataTransferCodeInput::codeOfScannedLink(scanned)); },
        [](const QString& text) { return newContactStories().storyContactProtocolQRValidator(text); },
        [this](const QString&) { submit(); });
    column->addWidget(m_code);
    column->addSpacing(24);
    m_validate = new FilledPurpleButton([this] { submit(); }, tr("Validate"));
    column->addWidget(m_validate);
    column->addStretch(1);
}

void NewContactScanScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    if (m_focused) return;
    m_focused = true;
    newContactFocusFirstEmpty(this, {m_code->field()->lineEdit()}, [](QWidget* field) { return static_cast<QLineEdit*>(field)->text(); });
}

void NewContactScanScreen::submit() {
    // Enter in the field and the button both come through here, so one guard covers them.
    if (m_running || !m_form.validate()) return;
    QCoro::Task<> reading = retrieveContactNameAndNavigate();
    fireAndForget(std::move(reading), QStringLiteral("NewContactScanScreen.retrieveContactNameAndNavigate"));
}

QCoro::Task<> NewContactScanScreen::retrieveContactNameAndNavigate() {
    m_running = true;
    const QPointer<NewContactScanScreen> self(this);
    // The story takes its callbacks by position. The three error callbacks have the same shape, so
    // swapping two would still compile and show the wrong message.
    QCoro::Task<> reading = newContactStories().storyRetrieveContactName(
        [] { TessarynNotifications::error(tr("This invitation has been cancelled.")); },
        [] { TessarynNotifications::error(tr("Invalid code")); },
        [] { TessarynNotifications::error(tr("You cannot be a trusted contact for yourself.")); },
        [self](const TrustedContactData& data) {
            // The error callbacks work without the screen; this one needs it. If it was closed or
            // covered while the code was being read, the naming page is not opened.
            if (!self || !self->isVisible()) return;
            Navigator* navigator = Route::navigatorOf(self);
            if (navigator) navigator->push(new NewContactSetNameScreen(data));
        },
        m_code->code());
    co_await std::move(reading);
    if (self) self->m_running = false;
}

// ---------------------------------------------------------------------------

NewContactSetNameScreen::NewContactSetNameScreen(TrustedContactData data, QWidget* parent)
    : Route(QStringLiteral("NewContactSetNameScreen"), Kind::page, parent), m_data(std::move(data)) {
    QVBoxLayout* column = makeColumnPage(
        this, newContactFitTitleBar(tr("Choose the new contact name (2/2)"), newContactPopper(this), &m_title));

    // The name is read from m_data because the parameter has already been moved from. The
    // inviter's name gets no exemption: if they call themselves "Alice" and an Alice is already
    // listed, the user has to choose another name before the invitation can be accepted.
    m_name = makeContactNameField(m_data.name, std::nullopt, [this] { submit(); });
    m_form.add(m_name);
    column->addWidget(m_name);
    column->addSpacing(24);
    m_validate = new FilledPurpleButton([this] { submit(); }, tr("Validate"));
    column->addWidget(m_validate);
    column->addStretch(1);
}

void NewContactSetNameScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    if (m_focused) return;
    m_focused = true;
    newContactFocusFirstEmpty(this, {m_name->lineEdit()}, [](QWidget* field) { return static_cast<QLineEdit*>(field)->text(); });
}

void NewContactSetNameScreen::submit() {
    // The same order as on the other forms: a running request ends the call before validation, and
    // an invalid name never reaches the story.
    if (m_running || !m_form.validate()) return;
    QCoro::Task<> accepting = checkCode();
    fireAndForget(std::move(accepting), QStringLiteral("NewContactSetNameScreen.checkCode"));
}

QCoro::Task<> NewContactSetNameScreen::checkCode() {
    m_running = true;
    const QPointer<NewContactSetNameScreen> self(this);
    // A copy, because the success callback still needs the name for its notification when the
    // screen and its field may be gone.
    const QString name = m_name->text();
    QCoro::Task<> accepting = newContactStories().storyChooseNewContactName(
        m_data, name, [] { TessarynNotifications::error(genericErrorMessage()); },
        [self, name] {
            // Shown whether or not the screen still exists, since the contact has been added
            // either way; only the navigation depends on the screen. The story is given the name
            // as typed, and the display form is used for the notification alone.
            TessarynNotifications::success(tr("Trusted contact %1 added").arg(externalDisplayText(name)));
            if (self) popContactScreensToVault(*self);
        });
    co_await std::move(accepting);
    if (self) self->m_running = false;
}

// ---------------------------------------------------------------------------

void registerTrustedContactScreens() {
    // The factories build a new route at each call, and the names given here are the ones the
    // routes carry themselves.
    ScreenFactory::registerScreen(QStringLiteral("ContactListView"),
                                  [](const ScreenArguments&) -> Route* { return new ContactListView; });
    ScreenFactory::registerScreen(QStringLiteral("NewContactScreen"), [](const ScreenArguments& arguments) -> Route* {
        std::optional<QString> initialName;
        // A missing argument leaves the optional empty, which means a new contact. An empty string
        // in its place would count as an initial name.
        if (const auto* name = arguments.get<QString>(QStringLiteral("initialName"))) initialName = *name;
        return new NewContactScreen(initialName);
    });
    ScreenFactory::registerScreen(QStringLiteral("NewContactScanScreen"),
                                  [](const ScreenArguments&) -> Route* { return new NewContactScanScreen; });
    ScreenFactory::registerScreen(QStringLiteral("NewContactSetNameScreen"),
                                  [](const ScreenArguments& arguments) -> Route* {
                                      const auto* data = arguments.get<TrustedContactData>(QStringLiteral("data"));
                                      // Without data the page is built from a default
                                      // TrustedContactData.
                                      return new NewContactSetNameScreen(data ? *data : TrustedContactData{});
                                  });
    ScreenFactory::registerScreen(QStringLiteral("NewContactQRScreen"), [](const ScreenArguments& arguments) -> Route* {
        // Capturing the arguments by reference is fine here because the helper is used only within
        // this call. Missing texts become empty strings.
        const auto text = [&arguments](const char* name) {
            const auto* value = arguments.get<QString>(QString::fromLatin1(name));
            return value ? *value : QString();
        };
        const auto* expiry = arguments.get<DateTimeValue>(QStringLiteral("expirationDate"));
        return new NewContactQRScreen(text("contactName"), text("vaultName"), text("code"),
                                      expiry ? *expiry : DateTimeValue{});
    });
    // The two recovery screens differ only in route name and backup kind, so one loop registers
    // both. The names must match those the ContactRecoveryCodeScreen constructor picks for the
    // same kinds.
    for (const auto& [name, backup] :
         {std::pair{"ContactBackupToRestoreScreen", ContactRecoveryCodeScreen::Backup::data},
          std::pair{"ContactMasterPasswordToRestoreScreen", ContactRecoveryCodeScreen::Backup::masterPassword}}) {
        // A named copy is needed because C++17 does not let a lambda capture a structured binding.
        // It is then captured by value, as the factory runs long after the loop and its list are
        // gone.
        const ContactRecoveryCodeScreen::Backup kind = backup;
        ScreenFactory::registerScreen(QString::fromLatin1(name), [kind](const ScreenArguments& arguments) -> Route* {
            const auto* contactName = arguments.get<QString>(QStringLiteral("contactName"));
            const auto* code = arguments.get<QString>(QStringLiteral("code"));
            const auto* expiry = arguments.get<DateTimeValue>(QStringLiteral("expirationDate"));
            return new ContactRecoveryCodeScreen(kind, contactName ? *contactName : QString(),
                                                 expiry ? *expiry : DateTimeValue{}, code ? *code : QString());
        });
    }
}
