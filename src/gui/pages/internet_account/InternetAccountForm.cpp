/*
 * Builds the form that creates or edits an internet account and hands its values to the submit
 * callback. The constructor lays out the fields from top to bottom in a scroll area over a fixed
 * Save bar, then runs the refresh methods that bring the variable parts in line with the state.
 * Later changes go the same way: a handler changes the URL rows, the key or the note flag, then
 * calls the matching refresh. The password generator, the scan and the deletion question are
 * coroutines that may outlive the form, so they check a shared flag before touching it again.
 */
#include "gui/pages/internet_account/InternetAccountForm.h"

#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/validators/Validators.h"
#include "gui/app/Assets.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/pages/internet_account/InternetAccountSuggestions.h"
#include "gui/services/ScreenFactory.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/ValueButtons.h"
#include "gui/widgets/credential/FolderPicker.h"
#include "gui/widgets/credential/PasswordGenerator.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QColor formStrengthWarning{0xDD, 0x6B, 0x20};

// The button comes back without a parent; the layout or field it is put into takes it over. The
// name is passed along with the icon because the button shows no text.
IconButton* formIconButton(const QIcon& icon, const QString& name, std::function<void()> onPressed) {
    auto* button = new IconButton(std::move(onPressed));
    button->setIconOnly(icon, name);
    button->setIconSize(QSize(24, 24));
    return button;
}

}  // namespace

// A null initialAccount means a blank form, so each read of it is guarded. The parent falls back
// to "0_0" both without an account and when the account's parentID is empty. The note counts as
// shown only if it holds text: an account with an empty note opens like one without a note.
InternetAccountFormWidget::InternetAccountFormWidget(InternetAccountStatePtr initialAccount, OnSubmit onSubmit,
                                                     bool isCreation, bool isSaveEnabled,
                                                     bool showWebsiteSuggestions, bool canChooseFolder,
                                                     QWidget* parent)
    : QWidget(parent),
      m_onSubmit(std::move(onSubmit)),
      m_isCreation(isCreation),
      m_saveEnabled(isSaveEnabled),
      m_canChooseFolder(canChooseFolder),
      m_totp(initialAccount ? initialAccount->totp() : std::nullopt),
      m_noteShown(initialAccount && initialAccount->note() && !initialAccount->note()->isEmpty()),
      m_parentID(initialAccount && !initialAccount->parentID().isEmpty() ? initialAccount->parentID()
                                                                           : QStringLiteral("0_0")) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The fields live in their own widget inside the scroll area, while the Save bar is added to
    // the outer layout, so Save stays in view however long the form grows.
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(24, 16, 24, 16);
    m_column->setSpacing(12);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    // 1-2. Website suggestions and the title. A suggestion row holds its own
    // gap to its field: closed, it leaves no room at all.
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(0);
    m_column->addLayout(titleBlock);
    if (showWebsiteSuggestions) {
        m_websites = new WebsiteSuggestions(initialAccount ? initialAccount->name() : QString(),
                                            [this](const WebsiteConfig& website) { onSelectWebsiteFromSuggestions(website); });
        m_websites->setGap(m_column->spacing(), Qt::BottomEdge);
        titleBlock->addWidget(m_websites);
    }
    TextFieldOptions title;
    title.text = initialAccount ? initialAccount->name() : QString();
    title.decoration = {tr("Account title"), tr("Website name"), {}};
    title.autofocus = true;
    title.capitalization = TextCapitalization::sentences;
    // The validator is made once, for the language current at construction, and kept inside the
    // lambda.
    title.validator = [validator = useRequiredStringValidator(AppLocalizations::current().language())](
                          const QString& text) { return validator(text); };
    // The suggestions exist only if the caller asked for them, hence the test of m_websites.
    title.onChanged = [this](const QString& text) {
        if (m_websites) m_websites->setTyped(text);
    };
    m_title = makeLineField(title);
    titleBlock->addWidget(m_title);

    // 3-4. Login and its suggestions.
    TextFieldOptions login;
    login.text = initialAccount ? initialAccount->login() : QString();
    login.decoration = {tr("Login/email for this website"), QStringLiteral("john.doe@example.com"), {}};
    login.keyboardType = KeyboardType::emailAddress;
    // m_logins is created further down, after the field it serves. The lambda captures the form
    // and not the pointer, so it reads m_logins when the text changes.
    login.onChanged = [this](const QString& text) { m_logins->setTyped(text); };
    m_login = makeLineField(login);
    auto* loginBlock = new QVBoxLayout;
    loginBlock->setSpacing(0);
    m_column->addLayout(loginBlock);
    loginBlock->addWidget(m_login);
    // After a choice the cursor goes to the end with nothing selected, so that further typing
    // extends the login and does not replace it. The suggestions are told the chosen text as if it
    // had been typed.
    m_logins = new LoginSuggestions(login.text, [this](const QString& chosen) {
        m_login->setText(chosen);
        m_login->lineEdit()->end(false);
        m_login->lineEdit()->deselect();
        m_logins->setTyped(chosen);
    });
    m_logins->setGap(m_column->spacing(), Qt::TopEdge);
    loginBlock->addWidget(m_logins);

    // 5. Password with show/hide and the generator.
    TextFieldOptions password;
    password.text = initialAccount ? initialAccount->password() : QString();
    password.decoration = {tr("Password for this website"), QString(), {}};
    password.keyboardType = KeyboardType::visiblePassword;
    password.obscureText = true;
    password.secret = true;
    password.onChanged = [this](const QString&) { estimateStrength(); };
    m_password = makeLineField(password);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(0);
    passwordRow->addWidget(m_password, 1);
    m_passwordObscureButton = new ObscureTextButton(m_obscured);
    m_generator = formIconButton(QIcon(SvgGenImage(QStringLiteral("assets/icons/pwd_generator.svg")).svg(24, 24, TessarynColors::icon)),
                             tr("Generate password"),
                             [this] { fireAndForget(onGeneratePasswordPressed(), QStringLiteral("onGeneratePasswordPressed")); });
    m_password->setTrailingWidget(m_passwordObscureButton);
    passwordRow->addWidget(m_generator, 0, Qt::AlignBottom);
    m_column->addLayout(passwordRow);
    // The button and the field share m_obscured: whoever sets the value changes the field through
    // this subscription. That is how onGeneratePasswordPressed reveals a new password without
    // touching the button.
    m_subscriptions.push_back(m_obscured.subscribe([this](const bool& obscured) { m_password->setObscured(obscured); }));
    // Lets eventFilter see the focus come and go, on which the strength suggestions depend.
    m_password->lineEdit()->installEventFilter(this);

    // 6-7. Strength warning and suggestions.
    m_warningRow = new QWidget;
    auto* warning = new QHBoxLayout(m_warningRow);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(8);
    auto* warningIcon = new QLabel;
    warningIcon->setPixmap(Icons::pixmap(u"warning", formStrengthWarning, 20));
    m_warningLabel = new QLabel;
    m_warningLabel->setTextFormat(Qt::PlainText);
    m_warningLabel->setWordWrap(true);
    m_warningLabel->setFont(OstrelFont::bodyNormal().font);
    m_warningLabel->setStyleSheet(QStringLiteral("color: %1;").arg(formStrengthWarning.name()));
    warning->addWidget(warningIcon, 0, Qt::AlignTop);
    warning->addWidget(m_warningLabel, 1);
    m_column->addWidget(m_warningRow);
    m_suggestionsBox = new QWidget;
    m_suggestionLines = new QVBoxLayout(m_suggestionsBox);
    m_suggestionLines->setContentsMargins(0, 0, 0, 0);
    m_suggestionLines->setSpacing(2);
    m_column->addWidget(m_suggestionsBox);

    // 8. The one-time-password key.
    m_totpRow = new QFrame;
    m_totpRow->setObjectName(QStringLiteral("totpKey"));
    auto* totp = new QHBoxLayout(m_totpRow);
    totp->setContentsMargins(0, 0, 0, 0);
    m_totpLabel = new QLabel;
    m_totpLabel->setTextFormat(Qt::PlainText);
    m_totpLabel->setWordWrap(true);
    m_totpLabel->setFont(OstrelFont::bodyNormal().font);
    // The key in this label cannot be selected, and so not copied from it, even while it is shown
    // in clear.
    m_totpLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_totpObscureButton = new ObscureTextButton(m_totpObscured);
    m_totpDelete = formIconButton(Icons::icon(u"delete", TessarynColors::icon, 24), tr("Delete"),
                              [this] { fireAndForget(onDeleteTotpPressed(), QStringLiteral("onDeleteTotpPressed")); });
    totp->addWidget(m_totpLabel, 1);
    totp->addWidget(m_totpObscureButton);
    totp->addWidget(m_totpDelete);
    m_column->addWidget(m_totpRow);
    // A label has no password mode, so hiding or showing the key means writing its text again.
    m_subscriptions.push_back(m_totpObscured.subscribe([this](const bool&) { refreshTotp(); }));

    // 9. URL fields, filled once.
    m_urlColumn = new QVBoxLayout;
    m_urlColumn->setContentsMargins(0, 0, 0, 0);
    m_urlColumn->setSpacing(12);
    m_column->addLayout(m_urlColumn);
    // A blank form starts with one empty row. An existing account gets one row per address, so an
    // empty list gives no row until the user adds one from the menu.
    if (!initialAccount) addUrlField();
    else for (const QString& url : initialAccount->urls()) addUrlField(url);

    // 10. Folder.
    if (m_canChooseFolder) {
        // The picker reports its choice by writing m_parentID, which onSubmitForm passes on.
        // Without a picker the value set at construction stays.
        m_folder = new FolderPickerFormField([this](QString folderId) { m_parentID = std::move(folderId); });
        m_column->addWidget(m_folder);
    }

    // 11. Note.
    TextFieldOptions note;
    note.text = initialAccount ? initialAccount->note().value_or(QString()) : QString();
    note.decoration = {tr("Note"), QString(), {}};
    note.keyboardType = KeyboardType::multiline;
    note.capitalization = TextCapitalization::sentences;
    note.maxLines = 5;
    m_note = new FreezeSafeTextFormField(note);
    // The note field is built in either case and merely hidden, so showNote has only to reveal it,
    // and rebuildAddField can use its editor as an anchor for the order of Tab.
    m_note->setVisible(m_noteShown);
    m_column->addWidget(m_note);

    // 12. Add a field.
    m_addFieldSlot = new QVBoxLayout;
    m_addFieldSlot->setContentsMargins(0, 0, 0, 0);
    m_column->addLayout(m_addFieldSlot);
    m_column->addStretch(1);

    // 13. Save in a raised bar.
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("saveBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#saveBar { background: white; border-top: 1px solid #E0E0E0; }"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(24, 8, 24, 8);
    m_save = new FormSaveButton([this] { onSubmitForm(); }, tr("Save"));
    m_save->setEnabled(m_saveEnabled);
    barLayout->addStretch(1);
    barLayout->addWidget(m_save);
    barLayout->addStretch(1);
    outer->addWidget(bar);

    // These calls need the widgets made above: the estimator reads m_password and fills the
    // warning and suggestion rows, refreshTotp writes to the key's row, and rebuildAddField uses
    // m_note and m_addFieldSlot. Calling them earlier would use pointers not yet set.
    rebuildEstimator();
    refreshTotp();
    refreshUrlLabels();
    rebuildAddField();

    // A control that takes the focus (by Tab either way, or a click) shows
    // whole above the Save bar.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The new focus widget is null when the application loses the focus. The signal covers the
        // whole application, so widgets outside the scrolled content, such as Save or those of
        // another window, are left out.
        if (now && m_scroll->widget()->isAncestorOf(now)) m_scroll->ensureWidgetVisible(now, 0, m_column->spacing());
    });
}

// Coroutines that are still waiting hold their own share of m_alive. Setting it to false tells
// them, when they resume, that the form is gone.
InternetAccountFormWidget::~InternetAccountFormWidget() { *m_alive = false; }

// Makes a one-line field in which Enter depends on the form's purpose: while creating it moves to
// the next field, while editing it submits. The caller still has to place the field in a layout.
FreezeSafeTextFormField* InternetAccountFormWidget::makeLineField(TextFieldOptions options) {
    options.textInputAction = TextInputAction::done;
    auto* field = new FreezeSafeTextFormField(std::move(options));
    QPointer<FreezeSafeTextFormField> guard(field);
    // The options are copied into the field: Enter is wired once it exists.
    connect(field->lineEdit(), &QLineEdit::returnPressed, this, [this, guard] {
        if (!guard) return;
        if (m_isCreation) focusNextAfter(guard);
        else onSubmitForm();
    });
    return field;
}

// The flag is kept beside the button's state because Enter in a field reaches onSubmitForm without
// the button.
void InternetAccountFormWidget::setSaveEnabled(bool enabled) {
    m_saveEnabled = enabled;
    m_save->setEnabled(enabled);
}

std::optional<QString> InternetAccountFormWidget::urlError(const QString& text, int fieldCount) {
    if (text.isEmpty()) {
        if (fieldCount >= 2) return tr("Cannot have several empty urls.");
        return std::nullopt;
    }
    if (!QUrl(text, QUrl::StrictMode).isValid()) return tr("Invalid url");
    return std::nullopt;
}

std::vector<FreezeSafeTextFormField*> InternetAccountFormWidget::urlFields() const {
    std::vector<FreezeSafeTextFormField*> fields;
    for (const UrlField& url : m_urls) fields.push_back(url.field);
    return fields;
}

// Gives null for an index out of range. The first row has a button as well, but refreshUrlLabels
// keeps it hidden.
QPushButton* InternetAccountFormWidget::urlRemoveButton(int index) const {
    if (index < 0 || size_t(index) >= m_urls.size()) return nullptr;
    return m_urls[size_t(index)].remove;
}

// Appends a row at the end of both the layout and m_urls; the two must keep the same order, since
// the labels are numbered from m_urls.
void InternetAccountFormWidget::addUrlField(const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TextFieldOptions options;
    options.text = text;
    options.decoration = {tr("Website address (URL)"), QStringLiteral("https://www.example.com"), {}};
    options.keyboardType = KeyboardType::url;
    // The number of rows is read when the validation runs, not when the row is made, so adding or
    // removing a row changes the verdict on the others.
    options.validator = [this](const QString& value) { return urlError(value, int(m_urls.size())); };
    FreezeSafeTextFormField* field = makeLineField(options);
    layout->addWidget(field, 1);
    // The button remembers its row and not an index, because indexes shift: with rows 0, 1 and 2,
    // removing row 1 turns row 2 into row 1. The return ends the loop at once, as removeUrlField
    // has by then changed the vector being walked.
    IconButton* remove = formIconButton(Icons::icon(u"remove_circle_outline", TessarynColors::icon, 24), tr("Remove"),
                                    [this, row] {
                                        for (size_t i = 0; i < m_urls.size(); ++i)
                                            if (m_urls[i].row == row) return removeUrlField(int(i));
                                    });
    // Level with the input box, whether or not an error shows under it.
    auto* side = new QVBoxLayout;
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    // The space above the button equals the label's height plus the gap to the input box. Together
    // with the box's height given to the button and the stretch below, this keeps the button in
    // place when an error makes the field taller.
    if (QLabel* label = field->labelWidget()) side->addSpacing(label->sizeHint().height() + field->layout()->spacing());
    remove->setFixedHeight(field->lineEdit()->sizeHint().height());
    side->addWidget(remove);
    side->addStretch(1);
    layout->addLayout(side);
    m_urlColumn->addWidget(row);
    // In the order of Tab, the new row comes after the rows above it (a row
    // made later would otherwise come after Save).
    if (!m_urls.empty()) {
        setTabOrder(m_urls.back().remove, field->lineEdit());
        setTabOrder(field->lineEdit(), remove);
    }
    m_urls.push_back({row, field, remove});
    // Run after the row has joined m_urls, since going from one row to two also numbers the first
    // label.
    refreshUrlLabels();
}

void InternetAccountFormWidget::addUrlFieldAndFocusIt() {
    addUrlField();
    // The focus moves only if the form is on screen. addUrlField has just appended the row, so
    // back() is the new one.
    if (isVisible()) m_urls.back().field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Refuses the first row and any index out of range, so a form that has a row never loses its last
// one this way.
void InternetAccountFormWidget::removeUrlField(int index) {
    if (index <= 0 || size_t(index) >= m_urls.size()) return;
    // A copy, since erase() would leave a reference pointing at another row or past the end.
    const UrlField removed = m_urls[size_t(index)];
    m_urls.erase(m_urls.begin() + index);
    removed.row->hide();
    // The call comes from the click of a button inside this very row, so the row is hidden now and
    // deleted once control is back in the event loop.
    removed.row->deleteLater();
    refreshUrlLabels();
}

// Has to run after each change of m_urls. One row has the plain label; with two or more they are
// numbered from 1, so index 0 ends in " 1" and index 1 in " 2". The remove button shows from the
// second row on.
void InternetAccountFormWidget::refreshUrlLabels() {
    const bool numbered = m_urls.size() >= 2;
    for (size_t i = 0; i < m_urls.size(); ++i) {
        const QString label = numbered ? tr("Website address (URL)") + QStringLiteral(" ") + QString::number(i + 1)
                                       : tr("Website address (URL)");
        if (QLabel* labelWidget = m_urls[i].field->labelWidget()) labelWidget->setText(label);
        m_urls[i].remove->setVisible(i > 0);
    }
}

void InternetAccountFormWidget::showNote() {
    // The flag comes before rebuildAddField, which reads it to leave Note out of the menu, and it
    // also makes onSubmitForm read the field.
    m_noteShown = true;
    m_note->setVisible(true);
    rebuildAddField();
    // The field just added takes the keys typed next.
    if (isVisible()) m_note->editor()->setFocus(Qt::OtherFocusReason);
}

QStringList InternetAccountFormWidget::addFieldEntries() const {
    QStringList entries;
    if (m_addField) {
        for (QAction* action : m_addField->menu()->actions()) entries.append(action->text());
    }
    return entries;
}

// Builds the button anew with the entries that still make sense: Url in every case, Note while the
// note is hidden, TOTP while there is no key. It must be called after a change of m_noteShown or
// m_totp, or the menu would offer a field that is already there.
void InternetAccountFormWidget::rebuildAddField() {
    std::vector<AddFieldEntry> entries;
    entries.push_back({tr("Url"), [this] { addUrlFieldAndFocusIt(); }, QStringLiteral("link")});
    if (!m_noteShown) entries.push_back({tr("Note"), [this] { showNote(); }, QStringLiteral("note")});
    if (!m_totp) {
        entries.push_back({tr("TOTP"), [this] { fireAndForget(startScan(), QStringLiteral("startScan")); }, {},
                           QIcon(SvgGenImage(QStringLiteral("assets/icons/qr_code_scanner.svg"))
                                     .svg(24, 24, TessarynColors::icon, devicePixelRatioF()))});
    }
    // Replaced after the menu's action has returned; the new button takes the
    // old one's place in the order of Tab (after the note, before Save) and
    // its focus.
    const bool focused = m_addField && m_addField->hasFocus();
    if (m_addField) {
        m_addField->hide();
        m_addField->deleteLater();
    }
    m_addField = new AddFieldButton(std::move(entries));
    m_addFieldSlot->addWidget(m_addField, 0, Qt::AlignLeft);
    setTabOrder(m_note->editor(), m_addField);
    if (focused) m_addField->setFocus(Qt::OtherFocusReason);
}

// Brings the row in line with m_totp and m_totpObscured. Without a key the label is cleared as
// well as hidden, so that the removed key does not stay in the widget.
void InternetAccountFormWidget::refreshTotp() {
    m_totpRow->setVisible(m_totp.has_value());
    if (!m_totp) {
        m_totpLabel->clear();
        return;
    }
    const QString secret = m_totp->secret;
    // One bullet stands for each character, so a key of 16 characters shows as 16 bullets: the
    // length is visible, the content is not.
    const QString shown = m_totpObscured.value() ? QString(secret.size(), QChar(0x2022)) : secret;
    m_totpLabel->setText(tr("TOTP code") + QStringLiteral(" - ") + shown);
}

// The translations are set on the estimator itself, so a new language needs a new estimator, and a
// new estimate to replace the texts already shown.
void InternetAccountFormWidget::rebuildEstimator() {
    m_estimator = std::make_unique<TessarynZxcvbn>(false);
    m_estimator->setTessarynZxcvbnTranslations(TessarynZxcvbn::translationsFor(AppLocalizations::current().language()));
    estimateStrength();
}

void InternetAccountFormWidget::estimateStrength() {
    const QString text = m_password->text();
    // An empty password is estimated as a single space, so the estimator is never handed an empty
    // string.
    m_strength = m_estimator->estimate(text.isEmpty() ? QStringLiteral(" ") : text);
    showStrength();
}

// Reads the lines back from the widgets by object name, which leaves the heading out. isHidden()
// asks whether the box itself was hidden, so the answer also holds while the form is not yet on
// screen.
QStringList InternetAccountFormWidget::shownStrengthSuggestions() const {
    QStringList shown;
    if (m_suggestionsBox->isHidden()) return shown;
    for (QLabel* label : m_suggestionsBox->findChildren<QLabel*>(QStringLiteral("suggestion"))) shown.append(label->text());
    return shown;
}

// Shows the last estimate without computing it again, so it can also run on a mere change of
// focus. The warning shows whenever there is one, the suggestions only while the password field
// has the focus.
void InternetAccountFormWidget::showStrength() {
    const Feedback& feedback = m_strength.feedback;
    m_warningLabel->setText(feedback.warning);
    m_warningRow->setVisible(!feedback.warning.isEmpty());

    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. They go at once, not through deleteLater(), so shownStrengthSuggestions cannot find
    // old lines among the new ones.
    while (QLayoutItem* item = m_suggestionLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Drops repeated suggestions and keeps the first of each: A, B, A becomes A, B.
    QStringList distinct;
    for (const QString& suggestion : feedback.suggestions)
        if (!distinct.contains(suggestion)) distinct.append(suggestion);
    const bool focused = m_password->lineEdit()->hasFocus();
    if (focused && !distinct.isEmpty()) {
        auto* heading = new QLabel(tr("Suggestions:"));
        heading->setFont(OstrelFont::bodyExtraBold().font);
        m_suggestionLines->addWidget(heading);
        for (const QString& suggestion : distinct) {
            auto* line = new QLabel(QStringLiteral("- ") + suggestion);
            line->setObjectName(QStringLiteral("suggestion"));
            line->setTextFormat(Qt::PlainText);
            line->setWordWrap(true);
            line->setFont(OstrelFont::bodyNormal().font);
            m_suggestionLines->addWidget(line);
        }
    }
    m_suggestionsBox->setVisible(focused && !distinct.isEmpty());
}

bool InternetAccountFormWidget::eventFilter(QObject* watched, QEvent* event) {
    // Qt moves the focus before it sends these events, so hasFocus() in showStrength already tells
    // the new state. The event is not consumed: the line edit still handles it.
    if (watched == m_password->lineEdit() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        showStrength();
    return QWidget::eventFilter(watched, event);
}

void InternetAccountFormWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) rebuildEstimator();
    QWidget::changeEvent(event);
}

// Moves the focus to the field that follows in the form's order. The list is built on each call
// because URL rows, folder and note come and go. From the last URL row, for instance, it goes to
// the folder if there is one, else to the note if shown, else to the add button.
void InternetAccountFormWidget::focusNextAfter(QWidget* field) {
    std::vector<QWidget*> order{m_title->lineEdit(), m_login->lineEdit(), m_password->lineEdit()};
    for (const UrlField& url : m_urls) order.push_back(url.field->lineEdit());
    if (m_folder) order.push_back(m_folder->lineEdit());
    if (m_noteShown) order.push_back(m_note->plainTextEdit());
    order.push_back(m_addField);
    QWidget* editor = field;
    // The list holds the inner editors, which take the keys, so a form field is first exchanged
    // for its editor.
    if (auto* formField = qobject_cast<FreezeSafeTextFormField*>(field)) editor = formField->editor();
    // Stops one short of the end, so order[i + 1] exists. A widget that is not in the list leaves
    // the focus where it is.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        if (order[i] == editor) {
            order[i + 1]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Takes in the title and the URL rows, the fields that were given a validator. A new field with a
// validator has to be added here too, or Save would not check it.
bool InternetAccountFormWidget::validateAll() {
    Form form;
    form.add(m_title);
    for (const UrlField& url : m_urls) form.add(url.field);
    return form.validate();
}

void InternetAccountFormWidget::onSubmitForm() {
    // Enter in a field gets here without the Save button, so the disabled state has to be tested
    // again.
    if (!m_saveEnabled) return;
    if (!validateAll()) return;
    InternetAccountForm values;
    values.name = m_title->text();
    values.login = m_login->text();
    values.password = m_password->text();
    for (const UrlField& url : m_urls) values.urls.append(url.field->text());
    // A hidden note counts as empty, and an empty note leaves values.note unset, so clearing the
    // text submits the account without a note.
    const QString note = m_noteShown ? m_note->text() : QString();
    if (!note.isEmpty()) values.note = note;
    values.totp = m_totp;
    if (m_onSubmit) m_onSubmit(std::move(values), m_parentID);
}

QCoro::Task<> InternetAccountFormWidget::onGeneratePasswordPressed() {
    Navigator* navigator = Route::navigatorOf(this);
    if (!navigator) co_return;
    // Copied before the wait: the form may be destroyed while the sheet is open, and then m_alive
    // itself can no longer be read.
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<QString>> sheet = showPasswordGeneratorBottomSheet(*navigator);
    const std::optional<QString> generated = co_await std::move(sheet);
    // The flag is tested before any member is used. No generated password means that the old one
    // stays.
    if (!*alive || !generated) co_return;
    // Shows the password in clear, so that the user sees what was generated.
    m_obscured.setValue(false);
    m_password->setText(*generated);
    m_password->lineEdit()->end(false);
    m_password->lineEdit()->deselect();
    estimateStrength();
}

void InternetAccountFormWidget::onSelectWebsiteFromSuggestions(const WebsiteConfig& website) {
    m_title->setText(website.name);
    if (m_websites) m_websites->setTyped(website.name);
    // Without a URL row only the title is taken over, and the address is dropped.
    if (m_urls.empty()) return;
    // A new first field holding the address; the others stay.
    const UrlField old = m_urls.front();
    // addUrlField can only append, so the new row is made at the end and then moved to the front.
    // With rows a and b, adding c gives a, b, c; taking c off the end and writing it over the
    // front gives c, b. The layout then follows with the same move, and a is deleted.
    addUrlField(website.url);
    UrlField fresh = m_urls.back();
    m_urls.pop_back();
    m_urls.front() = fresh;
    m_urlColumn->removeWidget(fresh.row);
    m_urlColumn->insertWidget(0, fresh.row);
    old.row->hide();
    old.row->deleteLater();
    // Needed again after the move: c was labelled and given a remove button as the last row, but
    // now stands first.
    refreshUrlLabels();
}

QCoro::Task<> InternetAccountFormWidget::startScan() {
    Navigator* navigator = Route::navigatorOf(this);
    if (!navigator) co_return;
    // The form can go away while the scan screen is open, so its flag is held here as in
    // onGeneratePasswordPressed.
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<TotpUrlDescriptor>> pushed =
        navigator->pushFor<TotpUrlDescriptor>(ScreenFactory::create(ScreenNames::NewTotpScanScreen));
    const std::optional<TotpUrlDescriptor> descriptor = co_await std::move(pushed);
    if (!*alive || !descriptor) co_return;
    m_totp = descriptor;
    // A new key starts hidden, even if the one before it was being shown.
    m_totpObscured.setValue(true);
    refreshTotp();
    // With a key present, the TOTP entry leaves the menu, so a second scan first needs the key to
    // be deleted.
    rebuildAddField();
}

QCoro::Task<> InternetAccountFormWidget::onDeleteTotpPressed() {
    Navigator* navigator = Route::navigatorOf(this);
    if (!navigator) co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> asked = showDeletionConfirmationDialog(
        *navigator,
        tr("You are about to delete a TOTP key. If you continue, you may be locked out of your account forever. You "
           "should first remove the second factor TOTP authentication in this website account preferences. Deleting a "
           "TOTP key cannot be undone."),
        tr("Warning"));
    const bool confirmed = co_await std::move(asked);
    if (!*alive || !confirmed) co_return;
    // Removes the key from the form's state; the callback learns of it when the form is submitted.
    // The two calls after it hide the row and bring the TOTP entry back into the menu.
    m_totp.reset();
    refreshTotp();
    rebuildAddField();
}
