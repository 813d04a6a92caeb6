/*
 * Builds the support request page and sends the request. The page holds a title, a form and a help
 * box, and arrange() moves these same widgets between one and two columns as the width crosses a
 * limit. The form settles on a vault index when it is made; the index decides which e-mail is
 * prefilled and goes with the request. A subscription refills the vault drop-down when the list
 * changes. submit() checks the fields and starts send(), a coroutine that may outlive the form and
 * so copies what it needs before waiting.
 */
#include "gui/pages/settings/ContactSupportPage.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/business_state/vault_values/VaultValues.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/validators/Validators.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/ExternalText.h"
#include "gui/pages/settings/SettingsScreen.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/SettingsScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/TextFields.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

namespace {

// Searched for literally in the translated title, so a translation must keep these words unchanged
// to have them coloured in place.
constexpr const char* kBrandWords = "Tessaryn by Ostrel";

QLabel* fieldLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(OstrelFont::bodySemiBold().font);
    return label;
}

std::shared_ptr<const std::vector<VaultPublicDescription>> supportVaultList() { return vaultListOrchestrator().value(); }

std::size_t supportVaultCount() {
    const auto list = supportVaultList();
    return list ? list->size() : 0;
}

}  // namespace

ContactSupportTitle::ContactSupportTitle(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setFont(OstrelFont::elementTitle().font);
    setText(colorCompanyName(tr("Contact your Tessaryn by Ostrel support team")));
}

// For "Contact your X support team", X being the brand words, the pieces are "Contact your " and "
// support team", put back on either side of the span. A title without the brand words is a single
// piece, and the coloured words follow it. Each piece is escaped on its own, so the span is the
// only markup.
QString ContactSupportTitle::colorCompanyName(const QString& title) {
    const QString brand = QString::fromLatin1(kBrandWords);
    const QStringList pieces = title.split(brand);
    QString text = pieces.value(0).toHtmlEscaped();
    text += QStringLiteral("<span style=\"color:#8DABFF\">") + brand.toHtmlEscaped() + QStringLiteral("</span>");
    if (pieces.size() >= 2) text += pieces.at(1).toHtmlEscaped();
    return text;
}

ContactSupportHelpSection::ContactSupportHelpSection(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("contactSupportHelp"));
    // The selector names this object, so the background and rounded corners do not spread to the
    // labels and the button inside.
    setStyleSheet(QStringLiteral("#contactSupportHelp { background-color: #F3F4F6; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(tr("Have you checked our help center?"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setFont(OstrelFont::bodySemiBold().font);
    column->addWidget(heading);
    auto* text = new QLabel(tr("Very often the answer to a problem is already there!"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(OstrelFont::bodyNormal().font);
    column->addWidget(text);
    m_button = new OutlinedTightColoredButton(
        [] {
            // Qt does not support exceptions leaving an event handler, so a failure to open the
            // link is reported here and goes no further.
            try {
                serviceOpenUrl(helpCenterUrl());
            } catch (...) {
                reportException(std::current_exception(), QStringLiteral("ContactSupportHelpSection"));
            }
        },
        tr("Help center"));
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_button);
}

QString ContactSupportHelpSection::helpCenterUrl() {
    return DeploymentSettings::fromBuild().publicWebsiteOrigin + QStringLiteral("/help-center");
}

ContactSupportForm::ContactSupportForm(QWidget* parent) : QWidget(parent) {
    const std::optional<CurrentVault> current = currentVault().value();
    // Kept for send(): where the user lands after a success depends on the state when the form was
    // made, not on a vault opened or closed since.
    m_hadCurrentVault = current.has_value();
    if (current) {
        m_vaultIndex = current->index;
    } else if (const auto list = supportVaultList(); list && !list->empty()) {
        m_vaultIndex = vaultIndexOf(list->front());
    }
    const AppLanguage language = AppLocalizations::current().language();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Returns the holder, so that a label and its field can be hidden together with the space
    // under them. A null label leaves the field alone in its holder, as for the note about logs.
    const auto addField = [column](QWidget* label, QWidget* field) {
        auto* holder = new QWidget;
        auto* inner = new QVBoxLayout(holder);
        inner->setContentsMargins(0, 0, 0, 24);
        inner->setSpacing(12);
        if (label) inner->addWidget(label);
        inner->addWidget(field);
        column->addWidget(holder);
        return holder;
    };

    m_vaultCombo = new QComboBox;
    m_vaultCombo->setObjectName(QStringLiteral("vaultChoice"));
    m_vaultChoice = addField(fieldLabel(tr("Which vault are you having an issue with?")), m_vaultCombo);
    fillVaultChoice();
    // activated fires for a user's choice, not for a row set in code, so refilling the list does
    // not count as choosing a vault.
    connect(m_vaultCombo, &QComboBox::activated, this, [this](int row) {
        const QVariant value = m_vaultCombo->itemData(row);
        chooseVault(value.isValid() ? std::optional<int64_t>(value.toLongLong()) : std::nullopt);
    });

    m_subjectCombo = new QComboBox;
    m_subjectCombo->setObjectName(QStringLiteral("subject"));
    // The shown text is translated; the code stored beside it is what gets sent. This first row
    // must match m_subject's initial value, as activated does not fire for a row nobody picked.
    m_subjectCombo->addItem(tr("Technical issue"), QStringLiteral("technical_issue"));
    m_subjectCombo->addItem(tr("Experience feedback, improvement request"), QStringLiteral("feature_request"));
    m_subjectCombo->addItem(tr("Other"), QStringLiteral("other"));
    connect(m_subjectCombo, &QComboBox::activated, this,
            [this](int row) { m_subject = m_subjectCombo->itemData(row).toString(); });
    addField(fieldLabel(tr("Subject")), m_subjectCombo);

    TextFieldOptions email;
    // This default stays when there is no vault index; otherwise prefillEmail() soon replaces it.
    email.text = defaultEmailForSupportForm().value().value_or(QString());
    email.decoration.hint = tr("ex: alice@example.com");
    email.decoration.prefixIcon = Icons::icon(u"email", TessarynColors::icon);
    email.keyboardType = KeyboardType::emailAddress;
    email.textInputAction = TextInputAction::next;
    email.validator = [validator = useEmailValidator(language)](const QString& text) { return validator(text); };
    m_email = new FreezeSafeTextFormField(std::move(email));
    m_email->setObjectName(QStringLiteral("email"));
    addField(fieldLabel(tr("Please enter your email address")), m_email);

    TextFieldOptions message;
    message.decoration.hint = tr("I am having an issue with...");
    message.maxLines = 5;
    message.keyboardType = KeyboardType::multiline;
    message.capitalization = TextCapitalization::sentences;
    message.validator = [validator = useRequiredStringValidator(language)](const QString& text) {
        return validator(text);
    };
    m_message = new FreezeSafeTextFormField(std::move(message));
    m_message->setObjectName(QStringLiteral("message"));
    addField(fieldLabel(tr("You can describe your problem here")), m_message);

    auto* logsNote = new QLabel(
        tr("Recent application logs and technical details of this device are sent with your request."));
    logsNote->setTextFormat(Qt::PlainText);
    logsNote->setWordWrap(true);
    logsNote->setFont(OstrelFont::hintItalic().font);
    addField(nullptr, logsNote);

    m_submit = new TessarynButton("", [this] { submit(); }, tr("Submit"));
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_submit);

    // Subscribed once all the fields exist. A change in the list refills the drop-down but leaves
    // the chosen index as it is.
    m_vaultList = vaultListOrchestrator().subscribe([this](const VaultDescriptionList&) { fillVaultChoice(); });
    // The chosen vault's e-mail, once the form stands.
    QTimer::singleShot(0, this, [this] { prefillEmail(); });
}

// Clearing the list loses the selection, so it is set again from m_vaultIndex, by the index stored
// with each row and not by position, which may have changed. A vault no longer listed gives -1, no
// selection.
void ContactSupportForm::fillVaultChoice() {
    const auto list = supportVaultList();
    m_vaultCombo->clear();
    if (list) {
        for (const VaultPublicDescription& description : *list) {
            m_vaultCombo->addItem(externalDisplayText(vaultDisplayName(description)),
                                  QVariant::fromValue<qlonglong>(vaultIndexOf(description)));
        }
    }
    m_vaultCombo->setCurrentIndex(m_vaultIndex ? m_vaultCombo->findData(QVariant::fromValue<qlonglong>(*m_vaultIndex))
                                               : -1);
    // Decided again at each refill, so a second vault added while the page is open can bring up
    // the choice. The holder already has its parent, so showing it opens no window of its own.
    m_vaultChoice->setVisible(!currentVault().value().has_value() && supportVaultCount() > 1);
}

void ContactSupportForm::chooseVault(std::optional<int64_t> index) {
    // Picking the same vault again must not overwrite an e-mail the user has typed.
    if (index == m_vaultIndex) return;
    m_vaultIndex = index;
    prefillEmail();
}

void ContactSupportForm::prefillEmail() {
    // Without a chosen vault the field keeps its text; with one that has no e-mail, it is emptied
    // below.
    if (!m_vaultIndex) return;
    const auto list = supportVaultList();
    const std::optional<QString> email =
        vaultEmailByIndex(list ? *list : std::vector<VaultPublicDescription>{}, m_vaultIndex);
    m_email->setText(email.value_or(QString()));
}

// validate() comes first in the test, so the fields are checked even while a request is under way;
// m_sending then stops a second request.
void ContactSupportForm::submit() {
    Form form;
    form.add(m_email);
    form.add(m_message);
    if (!form.validate() || m_sending) return;
    fireAndForget(send(), QStringLiteral("ContactSupportForm.submit"));
}

// The page may be closed during the wait, so all that is read from the form is read before it. The
// QPointers tell afterwards whether the form and the navigator still exist.
QCoro::Task<> ContactSupportForm::send() {
    const QPointer<ContactSupportForm> self(this);
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    const bool popToFirst = !m_hadCurrentVault;
    m_sending = true;
    const auto onError = [] {
        TessarynNotifications::error(ContactSupportForm::tr("Error sending support email."));
    };
    // Holds no pointer to the form: a request that succeeds after the page is closed still shows
    // its toast, and pops only if the navigator is there.
    const auto onSuccess = [navigator, popToFirst] {
        TessarynNotifications::success(ContactSupportForm::tr("Email sent."));
        if (!navigator) return;
        if (popToFirst) navigator->popToFirst();
        else navigator->popUntil([](const Route& route) { return route.routeName() == QStringLiteral("VaultScreen"); });
    };
    try {
        QCoro::Task<> story = storyInterface<SettingsScreenStories>().storySendContactSupport(
            m_email->text(), m_message->text(), m_subject, onError, onSuccess, m_vaultIndex);
        co_await std::move(story);
    } catch (...) {
        // The exception ends here as a toast, so the step below still clears m_sending and the
        // form can be submitted again.
        showErrorToast(std::current_exception());
    }
    if (self) self->m_sending = false;
}

ContactSupportPage::ContactSupportPage(QWidget* parent) : Route(Kind::page, parent) {
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(makePageAppBar(tr("Need to be recontacted?"), [this] { finish(); }));

    auto* content = new QWidget;
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom, content);
    m_columns->setContentsMargins(24, 24, 24, 0);
    m_columns->setSpacing(0);
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    m_title = new ContactSupportTitle;
    leftColumn->addWidget(m_title);
    leftColumn->addSpacing(64);
    m_form = new ContactSupportForm;
    leftColumn->addWidget(m_form);
    leftColumn->addSpacing(24);
    // Height the page has to spare goes below the form, not between its fields.
    leftColumn->addStretch(1);
    m_columns->addWidget(left);
    m_help = new ContactSupportHelpSection;
    // A widget and not a layout spacing, so that arrange() can hide the gap.
    m_sideGap = new QWidget;
    m_sideGap->setFixedSize(24, 0);
    m_columns->addWidget(m_sideGap);
    m_columns->addWidget(m_help, 0, Qt::AlignTop);
    m_helpGapAfter = new QWidget;
    m_helpGapAfter->setFixedHeight(64);
    m_columns->addWidget(m_helpGapAfter);
    m_columns->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(content);
    page->addWidget(m_scroll, 1);
    // m_twoColumns starts as false, so resizeEvent does not arrange a page that opens narrow; the
    // first arrangement has to be made here.
    arrange(false);
}

void ContactSupportPage::arrange(bool twoColumns) {
    m_twoColumns = twoColumns;
    // 24 between the two parts side by side; nothing above the help box.
    m_sideGap->setVisible(twoColumns);
    m_columns->setDirection(twoColumns ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Without an alignment the box fills the column's width; with AlignTop it keeps its own height
    // beside a taller form.
    m_columns->setAlignment(m_help, twoColumns ? Qt::AlignTop : Qt::Alignment());
    if (twoColumns) {
        m_help->setFixedWidth(kHelpWidth);
    } else {
        // setFixedWidth() sets both limits to 280, so both must be reset, or the box would stay
        // narrow in one column.
        m_help->setMinimumWidth(0);
        m_help->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_helpGapAfter->setVisible(!twoColumns);
    // Side by side the left part takes the width; in one column the space left goes below.
    m_columns->setStretch(0, twoColumns ? 1 : 0);
    // The numbers are positions in m_columns: 0 the left part, 1 the side gap, 2 the help box, 3
    // the gap after it, 4 the final stretch. An item inserted before the end shifts them.
    m_columns->setStretch(4, twoColumns ? 0 : 1);
    m_columns->invalidate();
}

// Rearranges only when the limit is crossed: 899 gives one column and 900 two, while going from
// 900 to 1200 changes nothing.
void ContactSupportPage::resizeEvent(QResizeEvent* event) {
    Route::resizeEvent(event);
    const bool twoColumns = event->size().width() >= kTwoColumnWidth;
    if (twoColumns != m_twoColumns) arrange(twoColumns);
}
