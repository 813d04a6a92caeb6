/*
 * Builds the account creation, account edition and key-entry screens and makes them available by
 * name through the ScreenFactory. The two account screens share one path: the form hands over its
 * values, Save goes off, a story runs detached, and its callbacks either return to the vault or
 * show an error and turn Save on again. Those callbacks can outlive the screen, so they hold
 * QPointers to it and to the form instead of raw pointers. The key screen returns its result
 * through finish(), from a typed key or a pasted link. Registration must run before a screen is
 * requested by name.
 */
#include "gui/pages/internet_account/InternetAccountScreens.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/totp/TotpStories.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/internet_account/InternetAccountForm.h"
#include "gui/pages/internet_account/InternetAccountSuggestions.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/InternetAccountStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/credential/PasswordGenerator.h"

#include <QDynamicPropertyChangeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

// Back to the vault screen, every screen above it removed; nothing once the screen is gone.
void accountPopToVault(const QPointer<Route>& screen) {
    // The story may end after the user has left, in which case the QPointer is null and there is
    // nothing to pop.
    if (!screen) return;
    Navigator* navigator = Route::navigatorOf(screen);
    if (!navigator) return;
    navigator->popUntil([](const Route& route) { return route.routeName() == QLatin1String("VaultScreen"); });
}

// Shared failure callback of both stories. The message does not depend on the form, so it shows
// even when the form is gone; only turning Save back on needs it alive.
std::function<void()> accountStoryFailure(QPointer<InternetAccountFormWidget> form) {
    return [form] {
        TessarynNotifications::error(genericErrorMessage());
        if (form) form->setSaveEnabled(true);
    };
}

// The page: the app bar, then the form filling the rest (it scrolls itself).
void accountBuildFormPage(Route* screen, const QString& title, InternetAccountFormWidget* form, std::function<void()> onBack) {
    auto* page = new QVBoxLayout(screen);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(makePageAppBar(title, std::move(onBack)));
    page->addWidget(form, 1);
}

// The title field takes the focus once the navigator has focused the first control.
void accountFocusTitleLater(Route* screen, InternetAccountFormWidget* form) {
    QPointer<InternetAccountFormWidget> guard(form);
    // Queued, so it runs after the current show handling; a direct call here would lose the focus
    // again to the navigator. The screen is the context object, so Qt drops the call if the screen
    // is destroyed first.
    QMetaObject::invokeMethod(screen, [guard] {
        if (guard && guard->titleField()->isVisible()) guard->titleField()->lineEdit()->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

// Turns a link into an unsaved account that only prefills the form: the id stays empty. Without a
// link the result is null, which gives an empty form. A link with no account name gives an empty
// login.
InternetAccountStatePtr accountAccountFromLink(const std::optional<TotpInitialData>& data) {
    if (!data) return nullptr;
    InternetAccountState::Fields fields;
    fields.id = QString();
    fields.name = data->issuer;
    fields.login = data->accountName.value_or(QString());
    fields.parentID = QStringLiteral("0_0");
    fields.password = QString();
    fields.totp = data->totp;
    fields.urls = QStringList();
    return std::make_shared<const InternetAccountState>(fields);
}

bool accountVaultHasFolders() {
    // The list may still be null, which counts as having no folder. The root takes one row itself,
    // so 1 row gives false and 2 rows give true.
    const FolderRowList& folders = flatFolderListState().value();
    return folders && folders->size() > 1;
}

// The login suggestion row as the screen factory gives it, for the forms of
// other screens: a bare route around the row, as high as the row (0 or 48).
// Later typed texts arrive through the dynamic property "typed".
class LoginSuggestionsHost final : public Route {
public:
    LoginSuggestionsHost(const QString& typed, std::function<void(QString)> onSelected)
        : Route(QStringLiteral("LoginSuggestions"), Kind::page) {
        setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The caller's function may be empty, as it is when the factory gets no "onSelected"
        // argument; calling an empty std::function would throw, hence the check.
        m_row = new LoginSuggestions(typed, [onSelected = std::move(onSelected)](const QString& chosen) {
            if (onSelected) onSelected(chosen);
        });
        layout->addWidget(m_row);
    }

    LoginSuggestions* row() const { return m_row; }

protected:
    bool event(QEvent* event) override {
        // Qt sends this event when setProperty() changes a property the class does not declare, so
        // other forms can update the row through a plain Route pointer without knowing this type.
        if (event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "typed") {
            m_row->setTyped(property("typed").toString());
            // The new text can change the height of the row between 0 and 48, and the vertical
            // policy is Fixed, so the surrounding layout must be told to read the size hint again.
            updateGeometry();
        }
        return Route::event(event);
    }

private:
    LoginSuggestions* m_row;
};

}  // namespace

// ---------------------------------------------------------------------------

InternetAccountCreationScreen::InternetAccountCreationScreen(std::optional<TotpInitialData> totpInitialData,
                                                             QWidget* parent)
    : Route(Kind::page, parent) {
    // The submit callback reads m_form through this only when the user submits, by which time the
    // assignment is done. The folder check at the end of the call runs once, here, so folders
    // added later do not make the picker appear.
    m_form = new InternetAccountFormWidget(
        accountAccountFromLink(totpInitialData),
        [this](InternetAccountForm values, QString parentID) {
            // Turned off before the story starts, because the form ignores submits while Save is
            // off: a second Enter or click cannot add the account twice. Only the failure callback
            // turns it on again, as success leaves the screen.
            m_form->setSaveEnabled(false);
            const QPointer<Route> screen(this);
            fireAndForget(storyInterface<InternetAccountStories>().storyAddInternetAccount(
                              std::move(values), std::move(parentID),
                              [screen] {
                                  TessarynNotifications::success(tr("Account created"));
                                  accountPopToVault(screen);
                              },
                              accountStoryFailure(QPointer<InternetAccountFormWidget>(m_form))),
                          QStringLiteral("storyAddInternetAccount"));
        },
        true, true, true, accountVaultHasFolders());
    accountBuildFormPage(this, tr("New account"), m_form, [this] { finish(); });
}

void InternetAccountCreationScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    // A widget gets a show event each time it reappears, for example after a screen above it
    // closes. The flag keeps the focus where the user left it on those later shows.
    if (m_focused) return;
    m_focused = true;
    accountFocusTitleLater(this, m_form);
}

// m_id is declared before m_account in the class, so it already holds the moved id when the
// account lookup reads it. Swapping the two members would pass an empty id.
InternetAccountEditionScreen::InternetAccountEditionScreen(QString id, QWidget* parent)
    : Route(Kind::page, parent), m_id(std::move(id)), m_account(new UseInternetAccount(m_id, this)) {
    // The account is read once, at construction. The callback leaves the parent folder unnamed and
    // unused, since the edition story takes only the id and the values.
    m_form = new InternetAccountFormWidget(
        m_account->account(),
        [this](InternetAccountForm values, QString) {
            m_form->setSaveEnabled(false);
            const QPointer<Route> screen(this);
            // Of the two callbacks before the failure one, the first leaves the screen and the
            // second may come much later; it captures nothing, so it does not depend on the screen
            // still existing.
            fireAndForget(storyInterface<InternetAccountStories>().storyEditInternetAccount(
                              m_id, std::move(values), [screen] { accountPopToVault(screen); },
                              [](bool hasChange) {
                                  if (hasChange) TessarynNotifications::success(tr("Account edited"));
                              },
                              accountStoryFailure(QPointer<InternetAccountFormWidget>(m_form))),
                          QStringLiteral("storyEditInternetAccount"));
        },
        false, true, false, false);
    accountBuildFormPage(this, tr("Account edition"), m_form, [this] { finish(); });
}

InternetAccountEditionScreen::~InternetAccountEditionScreen() = default;

void InternetAccountEditionScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    if (m_focused) return;
    m_focused = true;
    accountFocusTitleLater(this, m_form);
}

// ---------------------------------------------------------------------------

std::optional<QString> NewTotpScanScreen::keyError(const QString& text) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s"));
    // The anchors make the whole key match, so one wrong character refuses it: "abcd 2345" becomes
    // "abcd2345" and passes, while "ABC1" fails because 0, 1, 8 and 9 are outside the set. Padding
    // with "=" is refused too.
    static const QRegularExpression base32(QStringLiteral("^[A-Za-z2-7]+$"));
    QString key = text;
    key.remove(whiteSpace);
    // Tested before the pattern, which needs at least one character and would report an empty key
    // as a format error.
    if (key.isEmpty()) return tr("This field is required");
    if (!base32.match(key).hasMatch()) return tr("Invalid format");
    return std::nullopt;
}

NewTotpScanScreen::NewTotpScanScreen(QWidget* parent) : Route(Kind::page, parent) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(makePageAppBar(QString(), [this] { finish(); }));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* heading = new QLabel(tr("Type or scan a new TOTP setup link"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setFont(OstrelFont::elementTitle().font);
    column->addWidget(heading);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* qr = new QRButton;
    row->addWidget(qr, 0, Qt::AlignTop);
    TextFieldOptions key;
    key.decoration = {tr("TOTP code"), QStringLiteral("XXXX XXXX XXXX XXXX XXXX XXXX XXXX XXXX"), {}};
    key.secret = true;
    key.formatters = {TessarynFormatters::totpKey()};
    key.textInputAction = TextInputAction::done;
    key.onSubmitted = [this](const QString&) { onSave(); };
    // Any edit ends the refusal of a pasted link, so the next validation judges the typed text
    // itself.
    key.onChanged = [this](const QString&) { m_linkRefused = false; };
    key.onPaste = [this](const QString& text) { return onPaste(text); };
    // The refusal comes first because a refused link is never put in the field. With an empty
    // field, keyError alone would answer "This field is required" instead of naming the bad link.
    key.validator = [this](const QString& text) -> std::optional<QString> {
        if (m_linkRefused) return tr("Invalid format");
        return keyError(text);
    };
    m_key = new FreezeSafeTextFormField(key);
    m_key->setProperty("outlined", true);
    row->addWidget(m_key, 1);
    column->addLayout(row);

    m_validate = new FilledPurpleButton([this] { onSave(); }, tr("Validate"));
    m_validate->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_validate);
    column->addStretch(1);
    page->addWidget(body, 1);
}

void NewTotpScanScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    if (m_focused) return;
    m_focused = true;
    QPointer<FreezeSafeTextFormField> guard(m_key);
    QMetaObject::invokeMethod(this, [guard] {
        if (guard && guard->isVisible()) guard->lineEdit()->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

void NewTotpScanScreen::onSave() {
    // Cleared before validating; otherwise a correct key already in the field would still fail
    // because of an earlier refused link.
    m_linkRefused = false;
    if (!m_key->validate()) return;
    QString key = m_key->text();
    // The validator strips white space from its own copy only, so the grouped text must be
    // stripped again: "ABCD 2345" is passed on as "ABCD2345".
    key.remove(QRegularExpression(QStringLiteral("\\s")));
    finish(TotpUrlDescriptor::fromSecret(key));
}

bool NewTotpScanScreen::onPaste(const QString& text) {
    const QString trimmed = text.trimmed();
    // Returning false leaves any other text to the field's normal paste. Surrounding blanks and
    // the case of the scheme do not matter.
    if (!trimmed.startsWith(QLatin1String("otpauth://"), Qt::CaseInsensitive)) return false;
    const QUrl link(trimmed, QUrl::StrictMode);
    // Extraction can still throw on a link that passed both checks, so all three ways to fail end
    // in the same refusal below.
    if (link.isValid() && TotpStories::validateTotpUri(link)) {
        try {
            const TotpInitialData data = TotpStories::extractDataFromUri(link);
            // Only the descriptor is returned; the issuer and account name of the link are not
            // passed on.
            finish(data.totp);
            return true;
        } catch (const std::exception&) {
            // Unreadable digits or period: refused below, no descriptor.
        }
    }
    // Set before validate(), whose validator reads it to show the error. The true returned
    // afterwards keeps the link out of the field.
    m_linkRefused = true;
    m_key->validate();
    return true;
}

void registerInternetAccountScreens() {
    ScreenFactory::registerScreen(QStringLiteral("InternetAccountCreationScreen"), [](const ScreenArguments& arguments) -> Route* {
        // The argument may have been stored as an optional or as a plain TotpInitialData, and the
        // lookup is by type, so both are tried. The plain one wins; with neither, the form starts
        // empty.
        const std::optional<TotpInitialData>* data = arguments.get<std::optional<TotpInitialData>>(QStringLiteral("totpInitialData"));
        if (const TotpInitialData* plain = arguments.get<TotpInitialData>(QStringLiteral("totpInitialData")))
            return new InternetAccountCreationScreen(*plain);
        return new InternetAccountCreationScreen(data ? *data : std::nullopt);
    });
    ScreenFactory::registerScreen(QStringLiteral("InternetAccountEditionScreen"), [](const ScreenArguments& arguments) -> Route* {
        const QString* id = arguments.get<QString>(QStringLiteral("id"));
        return new InternetAccountEditionScreen(id ? *id : QString());
    });
    ScreenFactory::registerScreen(QStringLiteral("NewTotpScanScreen"),
                                  [](const ScreenArguments&) -> Route* { return new NewTotpScanScreen; });
    ScreenFactory::registerScreen(QStringLiteral("LoginSuggestions"), [](const ScreenArguments& arguments) -> Route* {
        const QString* typed = arguments.get<QString>(QStringLiteral("typed"));
        const auto* onSelected = arguments.get<std::function<void(QString)>>(QStringLiteral("onSelected"));
        // The function is copied into the host, so it does not depend on the arguments object once
        // the route is built.
        return new LoginSuggestionsHost(typed ? *typed : QString(),
                                        onSelected ? *onSelected : std::function<void(QString)>());
    });
    // The sheet under its opener's name and under its own.
    for (const QString& name : {QStringLiteral("showPasswordGeneratorBottomSheet"), QStringLiteral("PasswordGenerator")})
        ScreenFactory::registerScreen(name, [](const ScreenArguments&) -> Route* { return new PasswordGenerator; });
}
