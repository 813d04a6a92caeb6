/*
 * Builds the pages that create and edit a stored secret code around one shared form. The form
 * checks its title and code, then hands the typed texts and the folder to a callback given by its
 * page. That page turns Save off, starts a story with fireAndForget, and the story's callbacks
 * raise the toasts and return to the vault screen. A story may outlive the page, so the callbacks
 * reach the page and the form through QPointer. The form must have Save, its fields and the add
 * button in place before it is filled.
 */
#include "gui/pages/credential_tiles/SecureCodeScreens.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/validators/Validators.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/CredentialTileStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/credential/FolderPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The validator is built again at each call, so it uses the language current when the form is
// validated, not the one current when the field was made.
std::optional<QString> requiredCodeField(const QString& text) {
    return useRequiredStringValidator(AppLocalizations::current().language())(text);
}

// Back to the vault screen, every screen above it removed; nothing once the screen is gone.
void popSecureCodeScreenToVault(const QPointer<Route>& screen) {
    // Both checks matter because this runs from story callbacks: the screen may have been deleted
    // meanwhile, or may no longer have a navigator.
    if (!screen) return;
    Navigator* navigator = Route::navigatorOf(screen);
    if (!navigator) return;
    navigator->popUntil([](const Route& route) { return route.routeName() == QLatin1String("VaultScreen"); });
}

// Turns Save back on when the story ends, however it ends (the form may be gone).
struct SaveBackOn {
    // A QPointer, since the user can leave and destroy the form while the story still runs; the
    // destructor then does nothing.
    QPointer<SecureCodeFormWidget> form;
    ~SaveBackOn() {
        if (form) form->setSaveEnabled(true);
    }
};

// The parameters are taken by value so that they live in the coroutine's frame; references to the
// caller's variables would dangle after the first suspension.
QCoro::Task<> addSecureCode(QPointer<Route> screen, QPointer<SecureCodeFormWidget> form, SecureCodeForm values,
                            QString parentId) {
    // Declared before the story starts and destroyed with the coroutine's frame, so Save comes
    // back after a success, a failure or an exception alike.
    const SaveBackOn saveBackOn{form};
    QCoro::Task<> adding = storyInterface<CredentialTileStories>().storyAddSecureCode(
        std::move(values), std::move(parentId),
        [screen] {
            TessarynNotifications::success(SecureCodeCreationScreen::tr("Code created"));
            popSecureCodeScreenToVault(screen);
        },
        [] { TessarynNotifications::error(genericErrorMessage()); });
    co_await std::move(adding);
}

}  // namespace

// ---------------------------------------------------------------------------

SecureCodeFormWidget::SecureCodeFormWidget(SecureCodeStatePtr initialCode, OnSubmit onSubmit, bool isCreation,
                                           bool canChooseFolder, QWidget* parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)), m_isCreation(isCreation) {
    setObjectName(QStringLiteral("SecureCodeForm"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // makeScrollingColumn sets m_column, so this must come before the first use of the column
    // below.
    page->addWidget(makeScrollingColumn(&m_column), 1);
    m_column->setSpacing(16);

    auto* introduction =
        new QLabel(tr("You can save a secret code: bike padlock, parking digicode, wifi code..."));
    introduction->setWordWrap(true);
    introduction->setFont(OstrelFont::bodyNormal().font);
    m_column->addWidget(introduction);

    const auto submitOnEnter = [this](const QString&) { submit(); };
    const TextInputAction action = isCreation ? TextInputAction::next : TextInputAction::done;

    TextFieldOptions title;
    title.decoration = {tr("Code title"), tr("Bike padlock"), {}};
    title.autofocus = true;
    title.capitalization = TextCapitalization::sentences;
    title.textInputAction = action;
    title.onSubmitted = submitOnEnter;
    title.validator = requiredCodeField;
    m_title = new FreezeSafeTextFormField(std::move(title));

    TextFieldOptions code;
    code.decoration = {tr("Code"), QStringLiteral("1234"), {}};
    code.secret = true;
    code.textInputAction = action;
    code.onSubmitted = submitOnEnter;
    code.validator = requiredCodeField;
    m_code = new FreezeSafeTextFormField(std::move(code));

    m_column->addWidget(m_title);
    m_column->addWidget(m_code);
    // Only the title and the code join m_form, so validate() in submit() looks at these two; the
    // note and the folder can't hold a save back.
    m_form.add(m_title);
    m_form.add(m_code);
    // The picker's callback is the way a user's choice reaches m_parentId. Without the picker the
    // value stays "0_0", or the code's own folder once fillOnce has set it.
    if (canChooseFolder) {
        m_folder = new FolderPickerFormField([this](QString folderId) { m_parentId = std::move(folderId); });
        m_column->addWidget(m_folder);
    }
    // Besides offering the note, this button marks its place: showNote() looks up its index in the
    // column and puts the note field there.
    m_addField = new AddFieldButton({AddFieldEntry{tr("Note"), [this] { showNote(); }, QStringLiteral("note")}});
    m_column->addWidget(m_addField, 0, Qt::AlignLeft);
    m_column->addStretch(1);

    // The raised bar under the column, Save at its centre.
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("secureCodeSaveBar"));
    // The selector names the bar alone, so the background does not spread to the Save button
    // inside it.
    bar->setStyleSheet(QStringLiteral("#secureCodeSaveBar { background: %1; }").arg(TessarynColors::surface.name()));
    bar->setAttribute(Qt::WA_StyledBackground);
    TessarynThemeData::setBottomBarShadow(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    // Made with an empty callback; setSaveEnabled(true) below gives it the real one.
    m_save = new FormSaveButton({}, tr("Save"));
    row->addStretch(1);
    row->addWidget(m_save);
    row->addStretch(1);
    page->addWidget(bar);

    // Needs m_save, and the fill after it needs the fields and m_addField because a code with a
    // note calls showNote(). Both therefore come last.
    setSaveEnabled(true);
    if (initialCode) fillOnce(initialCode);
}

// m_filled is set only when there is a code to show. A null code leaves the form waiting, so a
// later call can still fill it; after the first real fill, each further call returns at once and
// typed text is not overwritten.
void SecureCodeFormWidget::fillOnce(const SecureCodeStatePtr& code) {
    if (m_filled || !code) return;
    m_filled = true;
    m_title->setText(code->name());
    m_code->setText(code->code());
    // An empty folder identifier keeps the default "0_0" instead of replacing it with an empty
    // string.
    if (!code->parentID().isEmpty()) m_parentId = code->parentID();
    // A missing note and an empty one are treated alike: the field stays hidden and the add button
    // stays in place.
    if (code->note() && !code->note()->isEmpty()) {
        showNote();
        m_note->setText(*code->note());
    }
}

// Reached from the add button and from fillOnce(). The check on m_note makes a second call
// harmless, which matters because m_addField is null after the first.
void SecureCodeFormWidget::showNote() {
    if (m_note) return;
    TextFieldOptions note;
    note.decoration.label = tr("Note");
    note.capitalization = TextCapitalization::sentences;
    note.keyboardType = KeyboardType::multiline;
    note.maxLines = 5;
    m_note = new FreezeSafeTextFormField(std::move(note));
    // The index is read while the button is still in the column. Inserting there puts the note
    // just before it, and hiding the button makes the note appear in its place.
    const int at = m_column->indexOf(m_addField);
    m_column->insertWidget(at, m_note);
    m_addField->hide();
    // Deleted later, not at once, because this may be running inside the button's own callback.
    m_addField->deleteLater();
    m_addField = nullptr;
    // The note is created after Save, so by default Tab would reach it after Save; this puts it
    // behind the folder picker, or behind the code when there is no picker. The cast gives both
    // arms of the conditional one type.
    setTabOrder(m_folder ? static_cast<QWidget*>(m_folder) : m_code, m_note);
    // During the constructor's fill the form is not visible yet, so a stored note does not take
    // the focus from the title.
    if (isVisible()) m_note->editor()->setFocus(Qt::OtherFocusReason);
}

// The flag and the button's callback change together. The flag is needed as well because Enter in
// a field calls submit() without going through the button.
void SecureCodeFormWidget::setSaveEnabled(bool enabled) {
    m_saveEnabled = enabled;
    if (enabled) m_save->setOnPressed([this] { submit(); });
    else m_save->setOnPressed({});
}

void SecureCodeFormWidget::submit() {
    // The flag is tested first, so a submission made while a story runs does not even validate the
    // fields.
    if (!m_saveEnabled || !m_form.validate()) return;
    if (m_onSubmit) m_onSubmit(m_title->text(), m_code->text(), m_note ? m_note->text() : QString(), m_parentId);
}

// ---------------------------------------------------------------------------

SecureCodeScreen::SecureCodeScreen(QWidget* parent) : Route(Kind::page, parent) {}

// Called once from each derived constructor. It sets m_form, which save() and showEvent() use
// without building it themselves.
void SecureCodeScreen::buildPage(const QString& title, SecureCodeFormWidget* form) {
    m_form = form;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(makePageAppBar(title, [this] { finish(); }));
    page->addWidget(form, 1);
}

void SecureCodeScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    // A page can be shown more than once; only the first showing moves the focus, so later ones
    // leave it where the user had it.
    if (m_focused) return;
    m_focused = true;
    // After the navigator's own focus on the first control (the back arrow): the title field.
    QPointer<SecureCodeFormWidget> form(m_form);
    // Queued, so it runs from the event loop once the current handling is over. By then the form
    // may be gone or hidden, hence the two checks; with this screen as context, the call is
    // dropped if the screen is destroyed first.
    QMetaObject::invokeMethod(this, [form] {
        if (form && form->titleField()->isVisible()) form->titleField()->editor()->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

SecureCodeCreationScreen::SecureCodeCreationScreen(QWidget* parent) : SecureCodeScreen(parent) {
    const FolderRowList& folders = flatFolderListState().value();
    // The picker appears only with at least two rows: no list or one row gives false, two rows
    // give true. The list is read once here, so later folder changes don't add or remove the
    // picker.
    const bool canChooseFolder = folders && folders->size() > 1;
    buildPage(tr("New Code"),
              new SecureCodeFormWidget(
                  nullptr,
                  [this](QString title, QString code, QString note, QString parentId) {
                      save(std::move(title), std::move(code), std::move(note), std::move(parentId));
                  },
                  true, canChooseFolder));
}

void SecureCodeCreationScreen::save(QString title, QString code, QString note, QString parentId) {
    // Turned off before the story starts, so a second click or Enter cannot create the same code
    // twice. SaveBackOn in addSecureCode turns it on again.
    m_form->setSaveEnabled(false);
    // SecureCodeForm takes the code first and the title second, the reverse of this method's
    // parameters. All are QString, so swapping them would still compile.
    fireAndForget(addSecureCode(QPointer<Route>(this), QPointer<SecureCodeFormWidget>(m_form),
                                SecureCodeForm{std::move(code), std::move(title), std::move(note)}, std::move(parentId)),
                  QStringLiteral("storyAddSecureCode"));
}

// m_id is declared before m_secureCode, so it already holds the identifier when UseSecureCode is
// built from it. The screen is the parent of m_secureCode and destroys it.
SecureCodeEditionScreen::SecureCodeEditionScreen(QString id, QWidget* parent)
    : SecureCodeScreen(parent), m_id(std::move(id)), m_secureCode(new UseSecureCode(m_id, this)) {
    // The form gets the code if it is already known, or null and an empty form otherwise. The
    // callback leaves out the folder argument, so an edition never sends one.
    buildPage(tr("Code edition"),
              new SecureCodeFormWidget(
                  m_secureCode->code(),
                  [this](QString title, QString code, QString note, QString) {
                      save(std::move(title), std::move(code), std::move(note));
                  },
                  false, false));
    // Filled once, when the code is first found; what the user typed is kept afterwards.
    connect(m_secureCode, &UseSecureCode::changed, this, [this] { m_form->fillOnce(m_secureCode->code()); });
}

SecureCodeEditionScreen::~SecureCodeEditionScreen() = default;

void SecureCodeEditionScreen::save(QString title, QString code, QString note) {
    m_form->setSaveEnabled(false);
    // The callbacks capture these pointers instead of this, because the story goes on when the
    // screen is destroyed.
    QPointer<Route> screen(this);
    QPointer<SecureCodeFormWidget> form(m_form);
    fireAndForget(storyInterface<CredentialTileStories>().storyEditSecureCode(
                      m_id, SecureCodeForm{std::move(code), std::move(title), std::move(note)},
                      [screen](bool hasChange) {
                          // With no change the screen still goes back to the vault, but without a
                          // toast.
                          if (hasChange) TessarynNotifications::success(tr("Code edited"));
                          popSecureCodeScreenToVault(screen);
                      },
                      // As an account's edit: for a stored code, back to the
                      // vault screen, which shows it as stored (a change that
                      // could not be saved was taken back); else the form stays.
                      [screen, form, stored = QPointer<UseSecureCode>(m_secureCode)] {
                          TessarynNotifications::error(genericErrorMessage());
                          // The stored code is looked up when the failure arrives, not when Save
                          // was pressed. If it is no longer found, the form stays open with what
                          // was typed.
                          if (screen && stored && stored->code()) popSecureCodeScreenToVault(screen);
                          else if (form) form->setSaveEnabled(true);
                      }),
                  QStringLiteral("storyEditSecureCode"));
}
