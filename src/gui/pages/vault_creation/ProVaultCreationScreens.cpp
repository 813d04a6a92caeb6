/*
 * Leads the user through adding a Pro vault: server address, choice of single sign-on or e-mail,
 * e-mail address, then the code received by mail. Each screen hands its input to a story of
 * ProVaultSetupStories with callbacks, and the outcome comes back through them as an error text,
 * another screen or a return to the first route. The configuration, the address and later a vault
 * index travel between screens as route arguments. Each screen has one m_running flag that keeps
 * its stories from overlapping. Callbacks can come after a screen has closed, so they reach it
 * through a QPointer.
 */
#include "gui/pages/vault_creation/ProVaultCreationScreens.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/api/HttpClient.h"
#include "business_logic/platform_and_web_services/platform/AppLinkScheme.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/validators/Validators.h"
#include "business_logic/stories/pro_vault/ProSetupLinks.h"
#include "gui/app/Assets.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/pages/vault_creation/ProSetupContinuation.h"
#include "gui/services/ProVaultSetupStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/SmallControls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// The style sheets below repeat this colour as #323232, so a change has to be made there as well.
const QColor kText(0x32, 0x32, 0x32);

// Runs a screen's story, one at a time: nothing while another of the screen's
// stories runs; running is set for the story's whole run and cleared at its
// end when the screen (owner) is still there.
QCoro::Task<> runOneAtATime(QObject* owner, bool& running, std::function<QCoro::Task<>()> story) {
    // A QCoro task starts running at once, so the flag is already set when the caller goes on, and
    // a second press finds it true.
    if (running) co_return;
    running = true;
    const QPointer<QObject> alive(owner);
    // running is a member of owner, so after the wait its memory is there only while owner lives;
    // alive is tested before the write for that reason.
    bool* const flag = &running;
    // story was taken by value, so it and its captures stay in this coroutine's frame for the
    // whole run.
    QCoro::Task<> run = story();
    co_await std::move(run);
    if (alive) *flag = false;
}

// The submit of a set-up form: nothing while one of the screen's stories runs;
// else the error is cleared and, the form valid, the story fired under name.
void submitForm(QObject* owner, bool& running, Form& form, const std::function<void()>& clearError,
                std::function<QCoro::Task<>()> story, const QString& name) {
    // Comes before clearError, so that a second press leaves the text on the screen as it is.
    if (running) return;
    clearError();
    // An invalid form ends here with the earlier error already cleared and no story started.
    if (!form.validate()) return;
    fireAndForget(runOneAtATime(owner, running, std::move(story)), name);
}
// The notice's border repeats this colour as #38B2AC in its style sheet.
const QColor kTeal(0x38, 0xB2, 0xAC);

QLabel* wrapped(const QString& text, const QFont& font, Qt::TextFormat format = Qt::AutoText) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(font);
    if (format != Qt::AutoText) label->setTextFormat(format);
    return label;
}

// Outside text (bank names, e-mails, server texts) on one plain-text label.
QLabel* outside(const QString& text, const QFont& font) {
    // Plain text is forced because a label's automatic format would render a name that looks like
    // HTML as rich text. The format stays on the label, so it also covers texts set later.
    QLabel* label = wrapped(externalDisplayText(text), font, Qt::PlainText);
    return label;
}

QLabel* makeErrorLabel() {
    auto* label = new QLabel;
    setFieldErrorLook(label);
    label->hide();
    return label;
}

// Text and visibility change together. A hidden label takes no room in its column, so the body
// grows when an error appears, and the scaffold then fits its margin again.
void showError(QLabel* label, const std::optional<QString>& error) {
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

QLabel* makerLogo(QWidget* sizeReference) {
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("makerLogo"));
    // sizeReference lends its device pixel ratio and nothing else. It is read once, so the pixmap
    // keeps the sharpness of the screen on which the page was built.
    logo->setPixmap(SvgGenImage(QStringLiteral("assets/byOstrelLogo.svg"))
                        .svg(std::nullopt, 40, std::nullopt, sizeReference->devicePixelRatioF()));
    logo->setAlignment(Qt::AlignHCenter);
    return logo;
}

QVBoxLayout* bodyColumn(QWidget* body) {
    auto* column = new QVBoxLayout(body);
    // The scaffold already puts its margin around the body, and Qt's default margins would come on
    // top of it; this also holds for a column nested inside the body.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// The scaffold becomes a child of route through the layout and is deleted with it.
void fill(Route* route, CreateVaultScaffold* scaffold) {
    auto* page = new QVBoxLayout(route);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scaffold);
}

// The failure text a story's exception gives, else "An error occurred.".
QString failureMessage(const std::exception_ptr& error) { return errorMessageOf(error); }

}  // namespace

// ---- CreateProVaultScreen ----

CreateProVaultScreen::CreateProVaultScreen(std::optional<QString> url, QWidget* parent)
    : Route(QStringLiteral("CreateProVaultScreen"), Kind::page, parent) {
    auto* body = new QWidget;
    QVBoxLayout* column = bodyColumn(body);
    column->addSpacing(48);
    column->addWidget(wrapped(tr("Scan or type your PRO setup URL:"), OstrelFont::bodyNormal().font));
    column->addSpacing(24);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new QRButtonPlaceholder, 0, Qt::AlignTop);

    TextFieldOptions options;
    options.decoration.label = tr("PRO setup URL");
    // The sample address is a value inside a query, so it is percent-encoded: ":" becomes %3A and
    // "/" becomes %2F.
    options.decoration.hint = DeploymentSettings::fromBuild().webApplicationOrigin + QStringLiteral("/pro-setup?url=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("https://pro.example.invalid")));
    options.keyboardType = KeyboardType::url;
    options.capitalization = TextCapitalization::none;
    options.textInputAction = TextInputAction::done;
    options.validator = [](const QString& text) { return addressError(text); };
    options.onSubmitted = [this](const QString&) { submit(); };
    // No camera: a pasted app set-up link stands for a scanned one, its server address in the field.
    options.onPaste = [this](const QString& pasted) {
        // A paste is taken over when it is a valid link with the app's scheme, is recognised as a
        // set-up link and carries a server address. In all other cases the lambda returns false
        // with the field untouched.
        const QUrl link(pasted.trimmed(), QUrl::StrictMode);
        if (!link.isValid() || link.scheme() != kAppLinkScheme || !ProSetupLinks::isProSetupLink(link))
            return false;
        const std::optional<QString> server = ProSetupLinks::serverUrlParameter(link);
        if (!server) return false;
        m_address->setText(*server);
        // A QLineEdit counts a text set by code as unmodified; the flag is raised so that the
        // pasted address counts as the user's own input.
        m_address->lineEdit()->setModified(true);
        m_address->lineEdit()->setCursorPosition(static_cast<int>(server->size()));
        return true;
    };
    // Has to be done before the options are moved into the field.
    if (url) options.text = *url;
    m_address = new FreezeSafeTextFormField(std::move(options));
    // submitForm validates m_form, so a field that is not added here would reach the story without
    // its validator having run.
    m_form.add(m_address);
    row->addWidget(m_address, 1);
    column->addLayout(row);
    column->addSpacing(16);
    m_error = makeErrorLabel();
    column->addWidget(m_error);

    m_scaffold = new CreateVaultScaffold(
        tr("Back"),
        [this] {
            // Written with this-> because the variable being declared hides the method of the same
            // name.
            if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
        },
        tr("Continue"), [this] { submit(); }, body);
    fill(this, m_scaffold);
    // The submit waits for showEvent: while the route is being constructed it is on no navigator
    // yet, and onContinuePressed reads the navigator at its start.
    m_submitOnFirstFrame = url.has_value();
}

std::optional<QString> CreateProVaultScreen::addressError(const QString& text) {
    if (text.isEmpty()) return tr("This field is required");
    // An address without a scheme, such as "pro.example.invalid", parses as a path and has no
    // host, so it is refused here. The empty text is tested first to get its own message.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !HttpClient::isAllowedAddress(url)) return tr("Invalid url");
    return std::nullopt;
}

void CreateProVaultScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    // A widget can be shown more than once; clearing the flag below makes only the first time
    // submit.
    if (!m_submitOnFirstFrame) return;
    // A set-up link's address: submitted once, after the first frame.
    m_submitOnFirstFrame = false;
    // With this as its context, the call is dropped if the screen is deleted before the event loop
    // gets to it.
    QTimer::singleShot(0, this, [this] { submit(); });
}

void CreateProVaultScreen::setError(const std::optional<QString>& error) { showError(m_error, error); }

void CreateProVaultScreen::submit() {
    // Both lambdas capture the screen directly: clearError and the start of the story run before
    // submitForm returns. What happens after a wait goes through the QPointers of
    // onContinuePressed.
    submitForm(this, m_running, m_form, [this] { setError(std::nullopt); }, [this] { return onContinuePressed(); },
               QStringLiteral("CreateProVaultScreen.onContinuePressed"));
}

QCoro::Task<> CreateProVaultScreen::onContinuePressed() {
    // Two separate guards, both taken before the first wait: self protects the error label and
    // navigator the push, and the one can go without the other.
    QPointer<CreateProVaultScreen> self(this);
    const QPointer<Navigator> navigator(this->navigator());
    QCoro::Task<> reading = storyInterface<ProVaultSetupStories>().storyCreateProVaultWithUrl(
        m_address->text(),
        [](const QString& bank) { return AppLocalizations::current().pro_setup_bank_verification(bank); },
        [self](const ProServerNotFoundException& error) {
            // failureMessage takes an exception_ptr, so the typed exception is wrapped again to
            // share the same text lookup.
            if (self) self->setError(failureMessage(std::make_exception_ptr(error)));
        },
        [self] {
            if (self) self->setError(tr("An error occurred. Are you sure this is the URL of a Tessaryn PRO server?"));
        },
        [self] {
            if (self) self->setError(tr("This URL cannot be resolved (failed DNS lookup)."));
        },
        [self, navigator](const ProVaultConfig& bankConfig, const QString& url) {
            // Cleared before the push, so that Back does not return to an old error.
            if (self) self->setError(std::nullopt);
            if (navigator) continueProVaultSetup(*navigator, bankConfig, url);
        });
    // runOneAtATime awaits this coroutine, so m_running stays set until the story itself has
    // ended, and a second Continue does nothing until then.
    co_await std::move(reading);
}

// ---- EnrollmentMethodCard ----

namespace {

const QColor kSelectedBackground(0x2E, 0x38, 0x62);
const QColor kBackground(0xEA, 0xEB, 0xEF);
// The divider's style sheet repeats this colour as #D5D7E0.
const QColor kBorder(0xD5, 0xD7, 0xE0);

// Blends each channel in a straight line and gives an opaque colour: t = 0 is from, t = 1 is to.
// Between kText, red 50, and white, red 255, t = 0.5 gives 152.5.
QColor mix(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

}  // namespace

// A card does not select itself: a press calls onPressed, and the screen answers with setSelected.
// That moves m_progress between 0 (plain) and 1 (selected), and the border, background, glyphs and
// texts are all blended at that value, so they change together.
EnrollmentMethodCard::EnrollmentMethodCard(std::function<void()> onPressed, QWidget* parent)
    : QFrame(parent), m_onPressed(std::move(onPressed)) {
    setCursor(Qt::PointingHandCursor);
    // A QFrame takes no focus by default; with StrongFocus both Tab and a click reach the card,
    // which keyPressEvent needs.
    setFocusPolicy(Qt::StrongFocus);
    // The padding sits on the frame itself, and so the layouts put into the cards set their own
    // margins to 0.
    setContentsMargins(10, 20, 10, 20);
    setAttribute(Qt::WA_Hover);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(150);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Each step recolours the labels as well as the box: they are child widgets with their own
        // pixmap or palette, which paintEvent does not touch.
        m_progress = value.toReal();
        applyForeground();
        update();
    });
}

void EnrollmentMethodCard::setSelected(bool selected) {
    // Returns before the animation is touched, so select can be called again with the same method
    // without restarting it.
    if (selected == m_selected) return;
    m_selected = selected;
    setProperty("selected", selected);
    m_animation->stop();
    // Starts from the present progress rather than from an end: a card deselected at 0.6 fades
    // back from 0.6 without a jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    // A card not yet on the screen, such as one that rebuild has just made, takes its final
    // colours at once instead of fading in.
    if (isVisible()) {
        m_animation->start();
    } else {
        m_progress = selected ? 1.0 : 0.0;
        applyForeground();
        update();
    }
}

QColor EnrollmentMethodCard::foreground() const { return mix(kText, Qt::white, m_progress); }

void EnrollmentMethodCard::addGlyph(QLabel* label, const QString& name) {
    // The name is kept because the pixmap has its colour baked in and must be made again for each
    // new one. The label is not owned here: it goes into the card's layout and dies with the card.
    m_glyphs.emplace_back(label, name);
    label->setPixmap(Icons::pixmap(name, foreground(), 24, devicePixelRatioF()));
}

// Takes labels that should follow the card's colour. As with the glyphs, the pointer is kept
// without ownership, so a label must not be deleted before its card.
void EnrollmentMethodCard::addText(QLabel* label) {
    m_texts.push_back(label);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, foreground());
    label->setPalette(palette);
}

void EnrollmentMethodCard::applyForeground() {
    const QColor color = foreground();
    for (auto& [label, name] : m_glyphs) label->setPixmap(Icons::pixmap(name, color, 24, devicePixelRatioF()));
    for (QLabel* label : m_texts) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
}

void EnrollmentMethodCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the border, 1 wide, lies on whole pixels and is not cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(mix(kBorder, kSelectedBackground, m_progress), 1));
    painter.setBrush(mix(kBackground, kSelectedBackground, m_progress));
    painter.drawRoundedRect(box, 8, 8);
    if (TessarynThemeData::showsFocusRing(this)) TessarynThemeData::drawFocusRing(painter, QRectF(rect()), 8);
}

void EnrollmentMethodCard::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release and only inside the card, so dragging off it before letting go cancels the
    // press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed) {
        m_onPressed();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void EnrollmentMethodCard::keyPressEvent(QKeyEvent* event) {
    // A handled key does not reach the base class, which would pass it on to the parent. Enter on
    // a card therefore picks its method and does not press Continue.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_onPressed) {
        m_onPressed();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- ProVaultSsoOrMailConfigScreen ----

ProVaultSsoOrMailConfigScreen::ProVaultSsoOrMailConfigScreen(ProVaultConfig bankConfig, QString url, QWidget* parent)
    : Route(QStringLiteral("ProVaultSsoOrMailConfigScreen"), Kind::page, parent),
      m_bankConfig(std::move(bankConfig)),
      m_url(std::move(url)) {
    auto* body = new QWidget;
    QVBoxLayout* column = bodyColumn(body);
    column->addSpacing(48);
    m_logo = makerLogo(this);
    column->addWidget(m_logo);
    column->addSpacing(24);
    column->addWidget(wrapped(tr("PRO vault setup"), OstrelFont::elementSubTitle().font));
    column->addSpacing(16);
    column->addWidget(outside(m_bankConfig.bankName, OstrelFont::elementTitle().font));
    column->addSpacing(24);
    // Holds the one part that rebuild replaces. The logo and the error label lie outside it, so
    // m_logo and m_error stay valid through each change of state.
    m_stateColumn = new QVBoxLayout;
    m_stateColumn->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_stateColumn);
    column->addSpacing(8);
    // The identity provider's own message can be long: it wraps.
    m_error = makeErrorLabel();
    column->addWidget(m_error);

    // The empty callback keeps Continue disabled until select gives it one.
    m_scaffold = new CreateVaultScaffold(
        tr("Back"),
        [this] {
            if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
        },
        tr("Continue"), {}, body);
    fill(this, m_scaffold);
    // Has to come after the error label and the state column are made, as rebuild writes to both.
    rebuild();
}

// Called by a pressed card and again by rebuild, whose new cards know nothing of the earlier
// choice; m_method carries it over.
void ProVaultSsoOrMailConfigScreen::select(EnrollmentMethod method) {
    m_method = method;
    // The SSO card is drawn as selected only while there is a choice to make. In the later states
    // it stands alone and keeps its plain colours, though m_method still holds sso and Continue
    // still works.
    if (m_ssoCard) m_ssoCard->setSelected(m_state == OpenidSuccessState::pending && method == EnrollmentMethod::sso);
    // Null outside the pending state, which is the only one with an e-mail card.
    if (m_emailCard) m_emailCard->setSelected(method == EnrollmentMethod::email);
    m_scaffold->setOnContinue([this] { submit(); });
}

// Makes the part that depends on m_state anew: pending shows both cards with a divider between
// them, the other states show the SSO card alone, with a notice above it once the user has signed
// in. m_state has to be set before the call.
void ProVaultSsoOrMailConfigScreen::rebuild() {
    // The focus leaves the old cards for the screen first: left to find its own
    // way it would land on a control lower down and scroll the logo away.
    const bool hadFocus = m_stateContent && m_stateContent->isAncestorOf(QApplication::focusWidget());
    if (hadFocus) setFocus(Qt::OtherFocusReason);
    if (m_stateContent) {
        // deleteLater waits for the event loop; hiding takes the old content off the page at once,
        // so that old and new are not shown together.
        m_stateContent->hide();
        m_stateContent->deleteLater();
    }
    // These pointed into the old content. select tests them for null, so they must not keep the
    // old addresses in a state that makes no new card.
    m_ssoCard = nullptr;
    m_emailCard = nullptr;
    m_stateContent = new QWidget;
    QVBoxLayout* column = bodyColumn(m_stateContent);
    const bool pending = m_state == OpenidSuccessState::pending;
    // The redirected state is neither pending nor signed in: it shows the SSO card without a
    // notice and without a check.
    const bool signedIn = m_state == OpenidSuccessState::success ||
                          m_state == OpenidSuccessState::authSuccessButEmailNeedsConfirmation;

    // A choice card's glyph, then its title over its text, on row (all in the card's colours).
    const auto addCardTexts = [](EnrollmentMethodCard* card, QHBoxLayout* row, const QString& glyph,
                                 const QString& titleText, const QString& bodyText) {
        auto* icon = new QLabel;
        card->addGlyph(icon, glyph);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addSpacing(24);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* title = wrapped(titleText, OstrelFont::bodySemiBold().font);
        QLabel* text = wrapped(bodyText, OstrelFont::bodyNormal().font);
        card->addText(title);
        card->addText(text);
        texts->addWidget(title);
        texts->addWidget(text);
        row->addLayout(texts, 1);
    };
    const auto makeSsoCard = [&](bool withCheck) {
        // The state is read at the time of the press: outside pending the card is still there to
        // press but changes nothing.
        auto* card = new EnrollmentMethodCard([this] {
            if (m_state == OpenidSuccessState::pending) select(EnrollmentMethod::sso);
        });
        card->setAccessibleName(tr("SSO"));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(0);
        auto* tag = new QLabel(tr("Authentication method available for this vault").toUpper());
        tag->setFont(OstrelFont::tag().font);
        // The tag has fixed colours and is not handed to addText, so it keeps them when the card
        // turns dark.
        tag->setStyleSheet(QStringLiteral("background: #B2F5EA; color: #323232; border-radius: 4px; padding: 2px 6px;"));
        inner->addWidget(tag, 0, Qt::AlignLeft);
        inner->addSpacing(12);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        addCardTexts(card, row, QStringLiteral("web"), tr("SSO"),
                     tr("SSO (Single-Sign-On) is activated via the administrator console: it automatically "
                        "links your vault to your business user account, without the need for e-mail or "
                        "manual steps."));
        row->addSpacing(24);
        auto* end = new QLabel;
        // The check stays teal in each state, while the other glyph is registered with the card
        // and follows its colour.
        if (withCheck) end->setPixmap(Icons::pixmap(u"check", kTeal, 24, devicePixelRatioF()));
        else card->addGlyph(end, QStringLiteral("open_in_new"));
        row->addWidget(end, 0, Qt::AlignVCenter);
        inner->addLayout(row);
        return card;
    };

    if (pending) {
        column->addWidget(wrapped(tr("Choose which method you would like to continue with:"), OstrelFont::bodyNormal().font));
        column->addSpacing(12);
        m_ssoCard = makeSsoCard(false);
        column->addWidget(m_ssoCard);
        column->addSpacing(24);
        auto* orRow = new QHBoxLayout;
        const auto divider = [] {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: #D5D7E0;"));
            return line;
        };
        orRow->addWidget(divider(), 1);
        orRow->addSpacing(12);
        orRow->addWidget(new QLabel(tr("Or")));
        orRow->addSpacing(12);
        orRow->addWidget(divider(), 1);
        column->addLayout(orRow);
        column->addSpacing(24);
        m_emailCard = new EnrollmentMethodCard([this] { select(EnrollmentMethod::email); });
        m_emailCard->setAccessibleName(tr("E-mail address"));
        auto* row = new QHBoxLayout(m_emailCard);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        addCardTexts(m_emailCard, row, QStringLiteral("mail"), tr("E-mail address"),
                     tr("You must enter your e-mail address to receive a validation link. You will then need "
                        "to click on this link to confirm your identity and finalize the association of "
                        "your vault with your device."));
        column->addWidget(m_emailCard);
        // setTabOrder links only widgets of one window; both cards are already inside
        // m_stateContent here.
        setTabOrder(m_ssoCard, m_emailCard);
    } else {
        if (signedIn) {
            auto* notice = new QFrame;
            notice->setObjectName(QStringLiteral("ssoNotice"));
            // The rule names the frame because QLabel is itself a QFrame: a plain QFrame rule
            // would draw the border around each text too.
            notice->setStyleSheet(QStringLiteral("QFrame#ssoNotice { background: #E6FFFA; border: 1px solid #38B2AC; "
                                                 "border-radius: 8px; } QLabel { color: #323232; }"));
            auto* inner = new QHBoxLayout(notice);
            inner->setContentsMargins(16, 12, 16, 12);
            inner->setSpacing(12);
            auto* check = new QLabel;
            check->setPixmap(Icons::pixmap(u"check", kTeal, 24, devicePixelRatioF()));
            inner->addWidget(check, 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            // Both signed-in states share this notice and the hint below it. They differ in the
            // title here and in where submit goes next.
            texts->addWidget(wrapped(m_state == OpenidSuccessState::success
                                         ? tr("Successful authentication 🎉")
                                         : tr("Successful authentication but enrollment failed. Falling back to "
                                              "manual enrollment."),
                                     OstrelFont::bodySemiBold().font));
            texts->addWidget(
                wrapped(tr("Click on the \"Continue >\" button at the bottom of the page."), OstrelFont::bodyNormal().font));
            inner->addLayout(texts, 1);
            column->addWidget(notice);
            column->addSpacing(32);
        }
        m_ssoCard = makeSsoCard(signedIn);
        column->addWidget(m_ssoCard);
    }
    m_stateColumn->addWidget(m_stateContent);
    // Gives back the focus taken from the old content. The SSO card is the target because each
    // state has one.
    if (hadFocus && m_ssoCard) m_ssoCard->setFocus(Qt::OtherFocusReason);
    // Back stays in every state: after an error or once a method is chosen the user may still go back.
    if (m_method) select(*m_method);
    showError(m_error, m_errorText);
}

// The method decides first, then the state. E-mail opens its own set-up screen whatever became of
// the sign-in; SSO starts the story while pending or redirected, and after a sign-in Continue
// moves on to what its outcome asks for.
void ProVaultSsoOrMailConfigScreen::submit() {
    // While the sign-in story runs, Continue does nothing, whichever method is selected.
    if (!m_method || m_running) return;
    m_errorText.reset();
    showError(m_error, m_errorText);
    const QPointer<Navigator> navigator(this->navigator());
    if (*m_method == EnrollmentMethod::email) {
        // This screen keeps its choice and state in members, so coming back from the e-mail form
        // finds them as they were.
        if (navigator)
            navigator->push(ScreenFactory::create(ScreenNames::ProVaultEmailSetupScreen,
                                                  ScreenArguments()
                                                      .set(QStringLiteral("bankConfig"), m_bankConfig)
                                                      .set(QStringLiteral("url"), m_url)));
        return;
    }
    switch (m_state) {
    case OpenidSuccessState::success:
        // Done before the pop, so that the index is already set when the first route comes to the
        // front.
        if (m_vaultIndex) storyInterface<ProVaultSetupStories>().setInitialProVaultIndex(*m_vaultIndex);
        if (navigator) navigator->popToFirst();
        return;
    case OpenidSuccessState::authSuccessButEmailNeedsConfirmation:
        // The confirmation screen finds its vault by this index, so without one there is nothing
        // to open.
        if (navigator && m_vaultIndex)
            navigator->push(ScreenFactory::create(ScreenNames::EmailConfirmationScreen,
                                                  ScreenArguments().set(QStringLiteral("vaultIndex"), *m_vaultIndex)));
        return;
    case OpenidSuccessState::pending:
    // Handled like pending: when a story has ended with the screen still in this state, Continue
    // starts a new one.
    case OpenidSuccessState::redirected: {
        fireAndForget(runOneAtATime(this, m_running, [this] { return enrollWithSso(); }),
                      QStringLiteral("ProVaultSsoOrMailConfigScreen.enrollVaultWithSSO"));
        return;
    }
    }
}

QCoro::Task<> ProVaultSsoOrMailConfigScreen::enrollWithSso() {
    QPointer<ProVaultSsoOrMailConfigScreen> self(this);
    // Holds self instead of this and is copied into the callbacks below, so a late answer does
    // nothing once the screen has closed.
    const auto moveTo = [self](OpenidSuccessState state, std::optional<int64_t> index) {
        if (!self) return;
        // An absent index leaves the stored one alone. Index and state are both written before
        // rebuild, which draws from m_state and gives Continue its callback again.
        if (index) self->m_vaultIndex = index;
        self->m_state = state;
        self->rebuild();
    };
    QCoro::Task<> enrolling = storyInterface<ProVaultSetupStories>().enrollVaultWithSSO(
        m_url, m_bankConfig,
        [self](const QString& message) {
            if (!self) return;
            // Stored as well as shown, because rebuild writes the label from m_errorText: with the
            // label alone set, the next change of state would wipe the message.
            self->m_errorText = externalDisplayText(message);
            // Shown before the scroll, since reveal measures the label in its place.
            showError(self->m_error, self->m_errorText);
            // The answer to Continue, under the cards: scrolled into view (a short
            // window would hide it), the logo whole or scrolled away, never cut.
            self->m_scaffold->reveal(self->m_error, self->m_logo);
        },
        [moveTo] { moveTo(OpenidSuccessState::redirected, std::nullopt); },
        [moveTo](int64_t index) { moveTo(OpenidSuccessState::success, index); },
        [moveTo](int64_t index) { moveTo(OpenidSuccessState::authSuccessButEmailNeedsConfirmation, index); });
    co_await std::move(enrolling);
}

// ---- ProVaultEmailSetupScreen ----

ProVaultEmailSetupScreen::ProVaultEmailSetupScreen(ProVaultConfig bankConfig, QString url, QWidget* parent)
    : Route(QStringLiteral("ProVaultEmailSetupScreen"), Kind::page, parent),
      m_bankConfig(std::move(bankConfig)),
      m_url(std::move(url)) {
    auto* body = new QWidget;
    QVBoxLayout* column = bodyColumn(body);
    column->addSpacing(48);
    column->addWidget(makerLogo(this));
    column->addSpacing(24);
    column->addWidget(wrapped(tr("PRO vault setup"), OstrelFont::elementSubTitle().font));
    column->addSpacing(16);
    column->addWidget(outside(m_bankConfig.bankName, OstrelFont::elementTitle().font));
    column->addSpacing(24);

    TextFieldOptions options;
    options.decoration.label = tr("Type your pro email");
    options.decoration.hint = QStringLiteral("jane.doe@company.invalid");
    options.keyboardType = KeyboardType::emailAddress;
    options.capitalization = TextCapitalization::none;
    options.textInputAction = TextInputAction::done;
    // The language is copied when the screen is built, so a later change of language does not
    // reach this field's validator.
    options.validator = [language = AppLocalizations::current().language()](const QString& text) {
        return useEmailValidator(language)(text);
    };
    options.onSubmitted = [this](const QString&) { submit(); };
    m_email = new FreezeSafeTextFormField(std::move(options));
    m_form.add(m_email);
    column->addWidget(m_email);
    column->addSpacing(16);
    column->addWidget(
        wrapped(tr("An e-mail will be sent to this address to confirm this device activation."), OstrelFont::bodyNormal().font));
    column->addSpacing(16);
    m_error = makeErrorLabel();
    column->addWidget(m_error);

    m_scaffold = new CreateVaultScaffold(
        tr("Back"),
        [this] {
            if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
        },
        tr("Continue"), [this] { submit(); }, body);
    fill(this, m_scaffold);
}

void ProVaultEmailSetupScreen::setError(const std::optional<QString>& error) { showError(m_error, error); }

void ProVaultEmailSetupScreen::submit() {
    submitForm(this, m_running, m_form, [this] { setError(std::nullopt); }, [this] { return onContinuePressed(); },
               QStringLiteral("ProVaultEmailSetupScreen.onContinuePressed"));
}

QCoro::Task<> ProVaultEmailSetupScreen::onContinuePressed() {
    QPointer<ProVaultEmailSetupScreen> self(this);
    const QPointer<Navigator> navigator(this->navigator());
    // Of the four outcomes the first opens the code screen for the new index and the second goes
    // straight back to the first route. The other two write an error and stay, with the typed
    // address still in the field.
    QCoro::Task<> enrolling = storyInterface<ProVaultSetupStories>().proSetupSubmitEmail(
        m_bankConfig, m_email->text(), m_url,
        [navigator](int64_t index) {
            if (navigator)
                navigator->push(ScreenFactory::create(ScreenNames::EmailConfirmationScreen,
                                                      ScreenArguments().set(QStringLiteral("vaultIndex"), index)));
        },
        [navigator](int64_t index) {
            // Needs neither the screen nor the navigator, so the index is recorded even when both
            // are gone, and before the pop when they are not.
            storyInterface<ProVaultSetupStories>().setInitialProVaultIndex(index);
            if (navigator) navigator->popToFirst();
        },
        [self](std::exception_ptr error) {
            if (self) self->setError(failureMessage(error));
        },
        [self] {
            if (self) self->setError(genericErrorMessage());
        });
    co_await std::move(enrolling);
}

// ---- EmailConfirmationScreen ----

EmailConfirmationScreen::EmailConfirmationScreen(int64_t vaultIndex, QWidget* parent)
    : Route(QStringLiteral("EmailConfirmationScreen"), Kind::page, parent), m_vaultIndex(vaultIndex) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(makePageAppBar(tr("Email verification"), [this] {
        if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
    }));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // The three texts start empty, and followVaultList fills them from the vault list. outside()
    // is used for the plain-text format it leaves on the label; the later setText calls pass
    // through externalDisplayText themselves.
    m_bank = outside(QString(), OstrelFont::elementSubTitle().font);
    column->addWidget(m_bank);
    column->addSpacing(12);
    m_emailLabel = outside(QString(), OstrelFont::bodyExtraBold().font);
    column->addWidget(m_emailLabel);
    column->addSpacing(12);
    m_instruction = outside(QString(), OstrelFont::bodyNormal().font);
    m_instruction->setAlignment(Qt::AlignLeft);
    column->addWidget(m_instruction);
    column->addSpacing(24);

    TextFieldOptions options;
    options.decoration.label = tr("Verification code");
    options.decoration.hint = QStringLiteral("xxxxxxxx");
    options.capitalization = TextCapitalization::none;
    options.secret = true;
    options.textInputAction = TextInputAction::done;
    options.onSubmitted = [this](const QString&) { submit(); };
    m_code = new FreezeSafeTextFormField(std::move(options));
    m_form.add(m_code);
    column->addWidget(m_code);
    m_error = makeErrorLabel();
    m_error->setContentsMargins(0, 12, 0, 0);
    column->addWidget(m_error);
    column->addSpacing(24);
    m_validate = new FilledPurpleButton([this] { submit(); }, tr("Validate"));
    column->addWidget(m_validate);
    column->addStretch(1);
    m_resend = new OutlinedTightColoredButton(
        [this] {
            // Does not go through submitForm, since asking for another mail needs no valid code.
            // It shares m_running with the validation, so the two cannot overlap, and an earlier
            // error stays until the answer comes.
            fireAndForget(runOneAtATime(this, m_running, [this] { return onResendEmailPressed(); }),
                          QStringLiteral("EmailConfirmationScreen.onResendEmailPressed"));
        },
        tr("Send me another email"));
    column->addWidget(m_resend);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);

    // The lambda captures this, so the subscription must not outlast the screen; it is kept in a
    // member for that reason.
    m_listSubscription = vaultListOrchestrator().subscribe([this](const VaultDescriptionList&) { followVaultList(); });
    // Called directly as well, so that the texts do not wait for a change of the list; the labels
    // have to exist by now.
    followVaultList();
}

void EmailConfirmationScreen::followVaultList() {
    // Reads the current list instead of the one passed to the subscriber, so the constructor and
    // the subscription share one path.
    const VaultDescriptionList list = vaultListOrchestrator().value();
    if (list) {
        for (const VaultPublicDescription& description : *list) {
            const auto* pro = std::get_if<ProVaultPublicDescription>(&description);
            // The index alone identifies the vault: with the same index, a changed bank name or
            // e-mail just refreshes the texts.
            if (!pro || pro->index() != m_vaultIndex) continue;
            m_bank->setText(externalDisplayText(pro->config().bankName));
            m_emailLabel->setText(externalDisplayText(pro->email()));
            m_instruction->setText(tr("Type here the code you received by email at ") + externalDisplayText(pro->email()));
            return;
        }
    }
    // The vault was removed while the screen was open: back to the vault list, without a toast.
    if (m_leaving) return;
    // Also reached when there is no list at all or when no Pro vault has the index. The flag lets
    // several changes in a row schedule a single pop.
    m_leaving = true;
    // Deferred because this can run in the constructor, before the screen is on a navigator, or
    // inside the list's notification, where a pop could destroy the subscriber during its own
    // call.
    QTimer::singleShot(0, this, [this] {
        if (Navigator* navigator = this->navigator()) navigator->popToFirst();
    });
}

void EmailConfirmationScreen::setError(const std::optional<QString>& error) { showError(m_error, error); }

void EmailConfirmationScreen::submit() {
    submitForm(this, m_running, m_form, [this] { setError(std::nullopt); }, [this] { return onValidatePressed(); },
               QStringLiteral("EmailConfirmationScreen.onValidatePressed"));
}

QCoro::Task<> EmailConfirmationScreen::onValidatePressed() {
    QPointer<EmailConfirmationScreen> self(this);
    const QPointer<Navigator> navigator(this->navigator());
    // The first two callbacks leave the screen and the third stays, with its text under the code.
    // The last one neither leaves nor touches the screen, so it needs no guard.
    QCoro::Task<> validating = storyInterface<ProVaultSetupStories>().onValidateEmail(
        m_code->text(), m_vaultIndex,
        [navigator] {
            if (navigator) navigator->popToFirst();
        },
        [navigator](std::exception_ptr error) {
            // A notification, because the error label goes away with the screen that the next line
            // pops.
            TessarynNotifications::error(failureMessage(error));
            if (navigator) navigator->popToFirst();
        },
        [self](std::exception_ptr error) {
            if (self) self->setError(failureMessage(error));
        },
        [] { TessarynNotifications::error(genericErrorMessage()); });
    co_await std::move(validating);
}

QCoro::Task<> EmailConfirmationScreen::onResendEmailPressed() {
    QPointer<EmailConfirmationScreen> self(this);
    QCoro::Task<> resending = storyInterface<ProVaultSetupStories>().onResendEmail(
        m_vaultIndex,
        [self] {
            if (self) {
                // The earlier error and code belong to the previous mail; the field is emptied and
                // focused, ready for the new code.
                self->setError(std::nullopt);
                self->m_code->setText(QString());
                self->m_code->lineEdit()->setFocus(Qt::OtherFocusReason);
            }
            // Outside the test on self: the mail has gone out, so the user is told even when the
            // screen has closed in the meantime.
            TessarynNotifications::success(tr("Email sent"));
        },
        [self](std::exception_ptr error) {
            if (self) self->setError(failureMessage(error));
        },
        [self] {
            if (self) self->setError(genericErrorMessage());
        });
    co_await std::move(resending);
}

// The names and argument keys here have to match those used where the screens are created, for
// instance in continueProVaultSetup. They are plain strings, so a misspelt key does not fail to
// compile but falls back to the defaults below.
void registerProVaultCreationScreens() {
    ScreenFactory::registerScreen(QStringLiteral("CreateProVaultScreen"), [](const ScreenArguments& arguments) -> Route* {
        const QString* url = arguments.get<QString>(QStringLiteral("url"));
        // An absent address stays nullopt and does not become an empty string: the constructor
        // submits by itself for any address it is given, even an empty one.
        return new CreateProVaultScreen(url ? std::optional<QString>(*url) : std::nullopt);
    });
    ScreenFactory::registerScreen(QStringLiteral("ProVaultSsoOrMailConfigScreen"),
                                  [](const ScreenArguments& arguments) -> Route* {
                                      const ProVaultConfig* config = arguments.get<ProVaultConfig>(QStringLiteral("bankConfig"));
                                      const QString* url = arguments.get<QString>(QStringLiteral("url"));
                                      // The configuration is copied out of the arguments, so the
                                      // screen does not depend on how long they live.
                                      return new ProVaultSsoOrMailConfigScreen(config ? *config : ProVaultConfig{},
                                                                               url ? *url : QString());
                                  });
    ScreenFactory::registerScreen(QStringLiteral("ProVaultEmailSetupScreen"), [](const ScreenArguments& arguments) -> Route* {
        const ProVaultConfig* config = arguments.get<ProVaultConfig>(QStringLiteral("bankConfig"));
        const QString* url = arguments.get<QString>(QStringLiteral("url"));
        return new ProVaultEmailSetupScreen(config ? *config : ProVaultConfig{}, url ? *url : QString());
    });
    ScreenFactory::registerScreen(QStringLiteral("EmailConfirmationScreen"), [](const ScreenArguments& arguments) -> Route* {
        const int64_t* index = arguments.get<int64_t>(QStringLiteral("vaultIndex"));
        // Without an index the screen gets -1. When no Pro vault in the list has that index,
        // followVaultList leads back to the first route.
        return new EmailConfirmationScreen(index ? *index : -1);
    });
}
