/*
 * Builds the screens with which a connected account is named, created at a partner and edited, and
 * registers them with the screen factory by name. Each form gathers its text fields, validates
 * them, and hands the values to CredentialTileStories as a detached task. The answers come back
 * through callbacks, which may run after the screen has gone, so they hold the screen by QPointer
 * and show their notification either way. Field values travel as lists matched by position to the
 * declarations or entries they came from, so both must keep the same order.
 */
#include "gui/pages/credential_tiles/ConnectorAccountScreens.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/ProVaultOrchestrator.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/RegExp.h"
#include "business_logic/services/connector/SharedFieldStructureX.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/validators/Validators.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/internet_account/InternetAccountSuggestions.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/CredentialTileStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/Buttons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The validator is built anew at each call, so its message is in the language current at
// validation, not the one in use when the field was made.
std::optional<QString> connectorRequiredText(const QString& text) {
    return useRequiredStringValidator(AppLocalizations::current().language())(text);
}

// The keyboard hints of a declared field's type (hints only: nothing changes what is typed).
KeyboardType connectorKeyboardOf(RequestableField type) {
    // Types without a case of their own, such as newsletterConsent, fall to plain text; that one
    // never gets here from the creation form, which gives it a check box.
    switch (type) {
    case RequestableField::email: return KeyboardType::emailAddress;
    case RequestableField::phoneNumber: return KeyboardType::number;
    case RequestableField::dateOfBirth: return KeyboardType::datetime;
    default: return KeyboardType::text;
    }
}

// A field labelled with a partner's key: its label doubles "&" (the label is the
// field's buddy, so a single "&" would be a mnemonic); its accessible name is the key as written.
void setConnectorFieldName(FreezeSafeTextField* field, const QString& key) {
    field->editor()->setAccessibleName(externalDisplayText(key));
}

// The starting text of an e-mail entry: the Pro vault user's e-mail, else empty.
QString connectorStartingEmail() {
    // Without a current vault, with one that is not Pro, or when no orchestrator is found for its
    // index, the result is empty and the field simply starts blank.
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault || !vault->isPro) return {};
    const ProVaultOrchestratorPtr orchestrator = proVault(vault->index);
    return orchestrator ? orchestrator->description().email() : QString();
}

// An e-mail entry of an account's data ({"type": "email", "key", "value"});
// none for entries of other types. A missing or unreadable key reads as "".
std::optional<SharedFieldStructure> connectorEmailEntryOf(const OpaqueJson& data) {
    const Json& entry = data.json();
    if (!entry.is_object()) return std::nullopt;
    // The type is checked to be a string before it is read as one, because the JSON comes from
    // account data whose shape is not guaranteed.
    const Json* type = jsonread::member(entry, "type");
    if (!type || !type->is_string() || type->get<std::string>() != "email") return std::nullopt;
    SharedFieldStructure structure;
    structure.type = RequestableField::email;
    if (const Json* key = jsonread::member(entry, "key"); key && key->is_string())
        structure.key = toQString(key->get<std::string>());
    // The value is kept as raw JSON, whatever its type; turning it into text is left to
    // extractEmailOrEmpty when the edit field is filled.
    if (const Json* value = jsonread::member(entry, "value")) structure.value = OpaqueJson(*value);
    return structure;
}

// Back to the vault screen, every screen above it removed; never past the
// first route (a link may have opened the screen above the vault list).
void connectorPopToVaultScreen(Route* screen) {
    // A screen that is no longer in a navigator has nothing to pop.
    Navigator* navigator = screen->navigator();
    if (!navigator) return;
    const Route* first = navigator->first();
    // The predicate stops at the first match from the top. With list, VaultScreen and this screen
    // stacked, only this screen goes; with no VaultScreen in the stack, the comparison with the
    // first route ends the popping there.
    navigator->popUntil([first](const Route& route) {
        return route.routeName() == QLatin1String("VaultScreen") || &route == first;
    });
}

// Equal stretches on both sides keep the widget at its own width in the middle of the column. The
// row has no parent until the caller adds it to a layout.
QWidget* connectorCentred(QWidget* widget) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(widget);
    layout->addStretch(1);
    return row;
}

// Focus in the field after the navigator's own focus on the first control (the back arrow).
void connectorFocusLater(QWidget* screen, FreezeSafeTextFormField* field) {
    // The call is queued, so it runs once control is back in the event loop. By then the field may
    // be deleted or hidden, hence the QPointer and the visibility test; if the screen itself is
    // destroyed first, Qt drops the call.
    QPointer<FreezeSafeTextFormField> target(field);
    QMetaObject::invokeMethod(screen, [target] {
        if (target && target->isVisible()) target->editor()->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

}  // namespace

// ---------------------------------------------------------------------------

ConnectorAccountAccountTitleDialog::ConnectorAccountAccountTitleDialog(const QString& proposedTitle, QWidget* parent)
    : AppDialog({}, parent) {
    // A click beside the dialog does not close it, so a title being typed is not lost that way.
    setDismissOnScrimClick(false);
    setTitle(tr("Import a connected account"));
    TextFieldOptions options;
    options.text = proposedTitle;
    options.decoration.label = tr("Account title");
    options.capitalization = TextCapitalization::sentences;
    options.autovalidateMode = AutovalidateMode::onUserInteraction;
    options.validator = connectorRequiredText;
    // Enter is not handled by the field: it reaches the dialog, which presses Save.
    m_field = new FreezeSafeTextFormField(std::move(options));
    contentLayout()->addWidget(m_field);
    // Cancel finishes without a value and Save with the text, which is how
    // showRequestConnectorAccountTitlePage can tell a refusal from an answer.
    m_cancel = addAction(tr("Cancel"), [this] { finish(); });
    m_save = addAction(tr("Save"), [this] { save(); }, DialogAction::main);
    setDefaultButton(m_save);
}

void ConnectorAccountAccountTitleDialog::save() {
    // A title refused by the validator leaves the dialog open with its text, so no invalid title
    // reaches the caller.
    if (m_field->validate()) finish(m_field->text());
}

// Suspends until the dialog is finished, then passes its answer on. The title is taken by value
// because a coroutine's reference parameter could outlive what it refers to.
QCoro::Task<std::optional<QString>> showRequestConnectorAccountTitlePage(Navigator& navigator, QString proposedTitle) {
    Route* dialog = new ConnectorAccountAccountTitleDialog(proposedTitle);
    std::optional<QString> answer = co_await navigator.pushFor<QString>(dialog);
    co_return answer;
}

// ---------------------------------------------------------------------------

CreateConnectorAccountScreen::CreateConnectorAccountScreen(QString url, QString buttonId,
                                                           std::vector<ButtonFieldDeclaration> fields, QWidget* parent)
    : Route(Kind::page, parent), m_url(std::move(url)), m_buttonId(std::move(buttonId)), m_fields(std::move(fields)) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(makePageAppBar(externalDisplayText(currentVaultNameState().value()), [this] { finish(); },
                                   &m_vaultName));
    // The name label must exist before this subscription, as the handler writes to it;
    // makePageAppBar has set m_vaultName just above.
    m_vaultNameSubscription = currentVaultNameState().subscribe(
        [this](const QString& name) { m_vaultName->setText(externalDisplayText(name)); });
    QVBoxLayout* column = nullptr;
    page->addWidget(makeScrollingColumn(&column), 1);
    column->setSpacing(16);

    m_heading = new QLabel(tr("Create new account for") + QLatin1Char('\n') + externalDisplayText(m_url));
    m_heading->setObjectName(QStringLiteral("connectorHeading"));
    // QLabel guesses the format by default; the address comes from outside, so it is forced to
    // plain text and any markup in it is shown literally.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    m_heading->setAlignment(Qt::AlignHCenter);
    m_heading->setFont(OstrelFont::elementTitle().font);
    column->addWidget(m_heading);

    TextFieldOptions title;
    title.text = proposedTitleOf(m_url);
    title.decoration.label = tr("Account title");
    title.validator = connectorRequiredText;
    // -1 stands for the title, which comes before entry 0, so Enter here goes to the first
    // declared field.
    title.onSubmitted = [this](const QString&) { moveOnFrom(-1); };
    m_title = new FreezeSafeTextFormField(std::move(title));
    column->addWidget(m_title);
    m_form.add(m_title);

    // One entry is pushed for each declaration, check boxes included, so m_entries[i] belongs to
    // m_fields[i]. The handlers below keep the index rather than a reference to the local entry,
    // which is copied into the vector and then gone.
    m_entries.reserve(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const ButtonFieldDeclaration& declaration = m_fields[i];
        Entry entry{declaration};
        // A consent entry has a check box and no field; the rest of the class tells the two kinds
        // apart by testing entry.field. It is not added to m_form, so it takes no part in
        // validation.
        if (declaration.type == RequestableField::newsletterConsent) {
            entry.consent = new QCheckBox(tr("Receive the newsletter"));
            column->addWidget(entry.consent);
            m_entries.push_back(entry);
            continue;
        }
        const int index = static_cast<int>(i);
        TextFieldOptions options;
        options.decoration.label = externalMnemonicSafeText(declaration.key);
        options.keyboardType = connectorKeyboardOf(declaration.type);
        options.onSubmitted = [this, index](const QString&) { moveOnFrom(index); };
        // An unset mandatory flag counts as optional. The only check is that a mandatory field is
        // filled: the format of an e-mail or a date is not tested here.
        if (declaration.mandatory.value_or(false)) options.validator = connectorRequiredText;
        if (declaration.type == RequestableField::email) {
            // The suggestions are made after the field, so they are looked up through the entry
            // when text is typed instead of being captured now.
            options.onChanged = [this, index](const QString& text) {
                if (LoginSuggestions* suggestions = m_entries[static_cast<std::size_t>(index)].suggestions)
                    suggestions->setTyped(text);
            };
        }
        entry.field = new FreezeSafeTextFormField(std::move(options));
        setConnectorFieldName(entry.field, declaration.key);
        column->addWidget(entry.field);
        m_form.add(entry.field);
        if (declaration.type == RequestableField::email) {
            QPointer<FreezeSafeTextFormField> field(entry.field);
            entry.suggestions = new LoginSuggestions(QString(), [this, field, index](const QString& chosen) {
                if (!field) return;
                field->setText(chosen);
                // Puts the cursor behind the chosen text without selecting it, so further typing
                // extends it rather than replacing it.
                field->lineEdit()->end(false);
                // The suggestions are told of the choice here directly, so their state matches the
                // field without depending on setText to trigger onChanged.
                m_entries[static_cast<std::size_t>(index)].suggestions->setTyped(chosen);
            });
            column->addWidget(entry.suggestions);
        }
        m_entries.push_back(entry);
    }

    m_create = new TessarynButton("", [this] { create(); }, tr("Send data and create account"));
    column->addSpacing(8);
    column->addWidget(connectorCentred(m_create));
    column->addStretch(1);

    // Filling comes after the loop because it walks the finished m_entries. The same method then
    // serves each change of current vault, which therefore replaces what was typed in the declared
    // fields, while the title and the check boxes stay as they are.
    resetEntries();
    m_currentVaultSubscription =
        currentVault().subscribe([this](const std::optional<CurrentVault>&) { resetEntries(); });
}

QString CreateConnectorAccountScreen::proposedTitleOf(const QString& url) {
    // Only the host is proposed, without scheme, port or path. A malformed address gives an empty
    // title, and so does a valid one without a host, such as a bare word; the required validator
    // then makes the user type one.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() ? parsed.host() : QString();
}

void CreateConnectorAccountScreen::resetEntries() {
    // Read once for all entries: e-mail fields start with this address, and the other text fields
    // are cleared.
    const QString email = connectorStartingEmail();
    for (Entry& entry : m_entries) {
        if (!entry.field) continue;
        const QString start = entry.declaration.type == RequestableField::email ? email : QString();
        entry.field->setText(start);
        if (entry.suggestions) entry.suggestions->setTyped(start);
    }
}

void CreateConnectorAccountScreen::moveOnFrom(int index) {
    // With three entries, -1 leads to entry 0 and 1 to entry 2, while 2 gives 3, which is past the
    // end and falls through to create(). With no entries, -1 gives 0, which is also past the end,
    // and the button gets the focus.
    const std::size_t next = static_cast<std::size_t>(index + 1);
    if (next < m_entries.size()) {
        const Entry& entry = m_entries[next];
        if (entry.field) entry.field->editor()->setFocus(Qt::TabFocusReason);
        else entry.consent->setFocus(Qt::TabFocusReason);
        return;
    }
    // Enter on the last entry creates; on the title of an empty list, the button is next.
    if (index >= 0) create();
    else m_create->setFocus(Qt::TabFocusReason);
}

void CreateConnectorAccountScreen::setCreateEnabled(bool enabled) {
    // The presence of the callback is itself the enabled state: create() tests it, so removing it
    // blocks Enter in the last field as well as the button.
    if (enabled) m_create->setOnPressed([this] { create(); });
    else m_create->setOnPressed({});
}

void CreateConnectorAccountScreen::create() {
    // Disabled while the story runs: a second press would create a second account at the partner.
    if (!m_create->hasPressCallback() || !m_form.validate()) return;
    // One value per entry in declaration order, sent along with m_fields, so position i must
    // describe field i. A ticked consent is "true" and an unticked one an empty string, not
    // "false"; skipping it would shift the values after it.
    QStringList values;
    values.reserve(static_cast<qsizetype>(m_entries.size()));
    for (const Entry& entry : m_entries) {
        if (entry.field) values.append(entry.field->text());
        else values.append(entry.consent->isChecked() ? QStringLiteral("true") : QString());
    }
    // Disabled before the story is called, because a QCoro task starts running at once: an error
    // reported before the first suspension would otherwise enable the button only for it to be
    // disabled afterwards.
    setCreateEnabled(false);
    const QPointer<CreateConnectorAccountScreen> screen(this);
    QCoro::Task<> creating = storyInterface<CredentialTileStories>().onCreateConnectorAccount(
        m_title->text(), m_buttonId, std::move(values), m_fields,
        [screen] {
            TessarynNotifications::error(tr("Account creation error: "));
            // Only a failure enables the button again, with the typed values still in place for
            // another try; after a success the screen is popped instead.
            if (screen) screen->setCreateEnabled(true);
        },
        [screen] {
            TessarynNotifications::success(tr("Account created"));
            if (screen) connectorPopToVaultScreen(screen);
        },
        m_url);
    fireAndForget(std::move(creating), QStringLiteral("ConnectorStories.onCreateConnectorAccount"));
}

// A screen can be shown again, for instance after being covered by another; m_focused limits the
// jump to the title to the first time, so the user's place in the form is kept.
void CreateConnectorAccountScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    if (m_focused) return;
    m_focused = true;
    connectorFocusLater(this, m_title);
}

// ---------------------------------------------------------------------------

EditConnectorAccountScreen::EditConnectorAccountScreen(ConnectorAccountStatePtr account, QWidget* parent)
    : Route(Kind::page, parent), m_account(std::move(account)) {
    QVBoxLayout* column = makeColumnPage(this, makePageAppBar(tr("Account edition"), [this] { finish(); }));
    column->setSpacing(16);

    const auto saveOnEnter = [this](const QString&) { save(); };
    TextFieldOptions title;
    // The fields take the account's values once, here; the constructor subscribes to nothing, so a
    // later change of the account does not overwrite what is being typed.
    title.text = m_account->name();
    title.decoration.label = tr("Account title");
    title.validator = connectorRequiredText;
    title.onSubmitted = saveOnEnter;
    m_title = new FreezeSafeTextFormField(std::move(title));
    column->addWidget(m_title);
    m_form.add(m_title);

    for (const OpaqueJson& data : m_account->accountData()) {
        std::optional<SharedFieldStructure> entry = connectorEmailEntryOf(data);
        // Data of other types gets no field and is not part of what save() passes as entries.
        if (!entry) continue;
        TextFieldOptions options;
        options.text = SharedFieldStructureX::extractEmailOrEmpty(*entry);
        options.decoration.label = externalMnemonicSafeText(entry->key);
        options.keyboardType = KeyboardType::emailAddress;
        options.onSubmitted = saveOnEnter;
        options.validator = [](const QString& text) -> std::optional<QString> {
            if (text.isEmpty()) return connectorRequiredText(text);
            const QRegularExpressionMatch match = emailRegExp().match(text);
            // A match somewhere in the text is not enough; it has to cover all of it. If the
            // expression finds 10 characters in a text of 11, for example because of a trailing
            // space, the lengths differ and the text is refused.
            if (!match.hasMatch() || match.capturedStart() != 0 || match.capturedLength() != text.size())
                return EditConnectorAccountScreen::tr("Invalid format");
            return std::nullopt;
        };
        auto* field = new FreezeSafeTextFormField(std::move(options));
        setConnectorFieldName(field, entry->key);
        column->addWidget(field);
        m_form.add(field);
        // Both lists grow together, so field i edits entry i; other entries are skipped in both.
        // The entry is moved last, after its key and value have been used for the field.
        m_emailFields.push_back(field);
        m_emailEntries.push_back(std::move(*entry));
    }

    // The note has no validator and stays out of m_form, so it may be empty. It also lacks the
    // save on Enter that the single-line fields have.
    TextFieldOptions note;
    note.text = m_account->note().value_or(QString());
    note.decoration.label = tr("Note");
    note.keyboardType = KeyboardType::multiline;
    note.capitalization = TextCapitalization::sentences;
    note.maxLines = 5;
    m_note = new FreezeSafeTextFormField(std::move(note));
    column->addWidget(m_note);

    m_save = new FormSaveButton([this] { save(); }, tr("Save"));
    column->addSpacing(8);
    column->addWidget(connectorCentred(m_save));
    column->addStretch(1);
}

void EditConnectorAccountScreen::save() {
    if (!m_form.validate()) return;
    QStringList emails;
    emails.reserve(static_cast<qsizetype>(m_emailFields.size()));
    // Taken in the order of m_emailEntries, so that emails[i] is the new text of entry i; the
    // entries themselves are passed with the values they were built with.
    for (const FreezeSafeTextFormField* field : m_emailFields) emails.append(field->text());
    // Only this screen leaves, and only while it is in the stack (a second answer pops nothing else).
    const QPointer<EditConnectorAccountScreen> screen(this);
    // Passed on its own as one answer, it closes the screen without a message; the success answer
    // captures a copy and shows its notification first.
    const auto leave = [screen] {
        if (screen && screen->navigator()) screen->navigator()->popRoute(screen);
    };
    QCoro::Task<> editing = storyInterface<CredentialTileStories>().onEditConnectorAccount(
        m_emailEntries, m_title->text(), m_note->text(), std::move(emails), m_account,
        [] { TessarynNotifications::error(tr("Data update error: ")); },
        leave,
        [leave] {
            TessarynNotifications::success(tr("Account edited"));
            leave();
        },
        [](const TessarynException& error) {
            // An exception without a translation leaves just the general prefix, so the failure is
            // still reported.
            TessarynNotifications::error(tr("Data update error: ") +
                                         TessarynCoreExceptionTranslations::t(error).value_or(QString()));
        });
    fireAndForget(std::move(editing), QStringLiteral("ConnectorStories.onEditConnectorAccount"));
}

void EditConnectorAccountScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    if (m_focused) return;
    // Set before the focus is queued, so showing the screen again does not pull the focus back to
    // the title.
    m_focused = true;
    connectorFocusLater(this, m_title);
}

// ---------------------------------------------------------------------------

void registerConnectorAccountScreens() {
    ScreenFactory::registerScreen(QStringLiteral("showRequestConnectorAccountTitlePage"),
                                  [](const ScreenArguments& arguments) -> Route* {
                                      // A missing argument comes back as a null pointer; the
                                      // dialog then opens with an empty title.
                                      const QString* proposed = arguments.get<QString>(QStringLiteral("proposedTitle"));
                                      return new ConnectorAccountAccountTitleDialog(proposed ? *proposed : QString());
                                  });
    ScreenFactory::registerScreen(
        QStringLiteral("CreateConnectorAccountScreen"), [](const ScreenArguments& arguments) -> Route* {
            // Each argument is optional. Without fields the form has only its title, and Enter
            // there moves to the button.
            const QString* url = arguments.get<QString>(QStringLiteral("url"));
            const QString* buttonId = arguments.get<QString>(QStringLiteral("buttonId"));
            const auto* fields = arguments.get<std::vector<ButtonFieldDeclaration>>(QStringLiteral("fields"));
            return new CreateConnectorAccountScreen(url ? *url : QString(), buttonId ? *buttonId : QString(),
                                                    fields ? *fields : std::vector<ButtonFieldDeclaration>{});
        });
    ScreenFactory::registerScreen(
        QStringLiteral("EditConnectorAccountScreen"), [](const ScreenArguments& arguments) -> Route* {
            const ConnectorAccountStatePtr* account =
                arguments.get<ConnectorAccountStatePtr>(QStringLiteral("account"));
            // Without an account (gone meanwhile) there is nothing to edit: back where it was opened, saying so.
            if (!account || !*account)
                return new UnavailableScreen(QStringLiteral("EditConnectorAccountScreen"),
                                             EditConnectorAccountScreen::tr("This account no longer exists."));
            return new EditConnectorAccountScreen(*account);
        });
}

void unregisterConnectorAccountScreens() {
    // These names must match those given to registerScreen above; a screen added there needs its
    // name here too, or it stays registered.
    for (const char* name :
         {"showRequestConnectorAccountTitlePage", "CreateConnectorAccountScreen", "EditConnectorAccountScreen"})
        ScreenFactory::unregisterScreen(QString::fromLatin1(name));
}
