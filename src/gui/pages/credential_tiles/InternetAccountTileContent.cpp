/*
 * Fills the body of an internet account with one card per value the account holds, choosing
 * between a real card and a blind one by the user's access level. The content subscribes to that
 * level and rebuilds the whole column at each change, so no card has to follow the level itself.
 * Copies end in ClipboardButton, while opening a link, reading the password history and restoring
 * a password go through the stories. Callbacks that may run late hold a guarded pointer or shared
 * account state rather than a bare this.
 */
#include "gui/pages/credential_tiles/InternetAccountTileContent.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/credential_tiles/ContentCards.h"
#include "gui/pages/credential_tiles/TotpCard.h"
#include "gui/services/CredentialTileStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/DisplayHelpers.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/ValueButtons.h"
#include "gui/widgets/credential/PasswordHistory.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The advice bar: 5 px high with rounded ends, in the rating's colour.
class StrengthBar final : public QWidget {
public:
    StrengthBar(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour) { setFixedHeight(5); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        // The radius is half the fixed height of 5, which makes the ends full half circles.
        painter.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
    }

private:
    QColor m_colour;
};

// The bar's colour comes from the aggregate strength alone, the text from the whole rating.
QWidget* passwordAdvice(const DetailedStrength& strength, QWidget* parent) {
    auto* advice = new QWidget(parent);
    auto* column = new QVBoxLayout(advice);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(6);
    column->addWidget(new StrengthBar(strengthColor(strength.aggStrength), advice));
    auto* text = new QLabel(strengthDescription(strength), advice);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(OstrelFont::hintRegular().font);
    column->addWidget(text);
    return advice;
}

// The button has no parent yet; callers pass it on to a TileCard with the card's other buttons.
TessarynButton* iconButton(const char16_t* glyph, const QString& name, std::function<void()> onPressed) {
    auto* button = new TessarynButton("icon", std::move(onPressed), QString());
    button->setIconOnly(Icons::icon(glyph, TessarynColors::icon, 20), name);
    button->setIconSize(QSize(20, 20));
    return button;
}

}  // namespace

bool maySeeSecrets(const AccessLevel& level) { return level.canSeeSecrets(); }

bool urlCarriesUserInfo(const QString& url) {
    // The authority runs from after "scheme://" (or the start) to the first "/", "?" or "#".
    const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
    const qsizetype start = schemeEnd >= 0 ? schemeEnd + 3 : 0;
    qsizetype end = url.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = url.indexOf(stop, start);
        // The nearest of the three stops wins, whatever order they are tried in; with none of them
        // the authority runs to the end of the address.
        if (at >= 0) end = std::min(end, at);
    }
    return url.mid(start, end - start).contains(QLatin1Char('@'));
}

PasswordCard::PasswordCard(QString password, QString accountId, QWidget* parent)
    : QWidget(parent), m_password(std::move(password)), m_accountId(std::move(accountId)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString title = tr("Password");
    m_label = new TileCardTextSubtitle(QString());
    m_label->setTextFormat(Qt::PlainText);
    auto* history = iconButton(u"history", tr("Password history"), [this] { showHistory(); });
    auto* obscure = new ObscureTextButton(m_obscured, 20, title.toLower());
    // The copy button holds its own value, so it has to be told when the password changes; see
    // setDisplayedPassword().
    m_copy = new ClipboardButton(m_password, title, true);
    m_card = new TileCard(title, m_label, [this] { copy(); }, {history, obscure, m_copy}, this);
    layout->addWidget(m_card);
    m_subscription = m_obscured.subscribe([this](const bool&) { refresh(); });
    // The label was created empty; this first call gives it the masked text.
    refresh();
}

void PasswordCard::refresh() {
    m_label->setText(m_obscured.value() ? hideCharacters(m_password) : m_password);
}

// Keeps the three places that show or copy the password in step: the member read by copy(), the
// copy button's value and the label. The label keeps its current state, masked or not.
void PasswordCard::setDisplayedPassword(const QString& password) {
    m_password = password;
    m_copy->setValue(password);
    refresh();
}

void PasswordCard::copy() { ClipboardButton::copyValue(m_password, tr("Password"), true); }

void PasswordCard::showHistory() {
    Navigator* navigator = Route::navigatorOf(this);
    if (!navigator) return;
    std::vector<PasswordHistoryEntry> entries;
    // The history is read synchronously and may throw; the error ends here as a toast, and no page
    // is opened.
    try {
        entries = storyInterface<CredentialTileStories>().storyGetPasswordHistory(m_accountId);
    } catch (...) {
        TessarynNotifications::error(genericErrorMessage());
        return;
    }
    // The restore callback needs the page that is being constructed with it. The shared holder is
    // captured while still empty and filled by the assignment below; the QPointer inside it turns
    // null once the page is deleted.
    auto history = std::make_shared<QPointer<PasswordHistory>>();
    QPointer<PasswordCard> self(this);
    const QString accountId = m_accountId;
    *history = new PasswordHistory(std::move(entries), [self, history, accountId](const QString& password) {
        fireAndForget(storyInterface<CredentialTileStories>().storyRestoreAccountPassword(
                          accountId, password,
                          [self, history, password] {
                              TessarynNotifications::success(tr("Account edited"));
                              // The restore may finish after this card has gone, for example after
                              // a rebuild: the toast shows anyway, the card is updated only if it
                              // lives.
                              if (self) self->setDisplayedPassword(password);
                              Navigator* navigator = Navigator::current();
                              // Pops only while the history page is still on top; otherwise the
                              // user has moved on and another page would be closed.
                              if (*history && navigator && navigator->top() == *history) navigator->pop();
                          },
                          [] { TessarynNotifications::error(genericErrorMessage()); }),
                      "storyRestoreAccountPassword");
    });
    navigator->push(*history);
}

InternetAccountTileContent::InternetAccountTileContent(InternetAccountStatePtr account, QWidget* parent)
    : QWidget(parent), m_account(std::move(account)) {
    m_layout = new QVBoxLayout(this);
    // 8 px inside the row that hosts the body.
    m_layout->setContentsMargins(8, 0, 8, 0);
    m_layout->setSpacing(8);
    m_level = storyInterface<CredentialTileStories>().watchAccessLevel(m_account->id());
    // The level must be assigned before subscribing and before rebuild(), which reads it through
    // maySee().
    m_levelSubscription = m_level->subscribe([this](const AccessLevel&) { rebuild(); });
    rebuild();
}

bool InternetAccountTileContent::maySee() const { return maySeeSecrets(m_level->value()); }

void InternetAccountTileContent::rebuild() {
    // takeAt() hands the item over, so it is deleted here. The widgets are deleted later, because
    // a rebuild may be triggered while one of them is still handling an event, and hidden at once
    // so that old cards do not linger beside the new ones.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old card is only waiting for deletion; passwordCard() must not return it when no new one
    // is made.
    m_passwordCard = nullptr;
    const InternetAccountState& account = *m_account;
    const bool see = maySee();

    if (!account.login().isEmpty()) {
        const QString title = tr("Login/email for this website");
        // The tap holds the account state itself, so it needs nothing from this widget.
        const InternetAccountStatePtr held = m_account;
        m_layout->addWidget(new TileCard(title, new TileCardTextSubtitle(account.login()),
                                         [held] { copyLogin(*held); },
                                         {new ClipboardButton(account.login(), title, true)}, this));
    }
    if (!account.password().isEmpty()) {
        if (see) {
            // A fresh card starts masked, so a change of level also hides a password that was
            // being shown.
            m_passwordCard = new PasswordCard(account.password(), account.id(), this);
            m_layout->addWidget(m_passwordCard);
            if (account.strength()) m_layout->addWidget(passwordAdvice(*account.strength(), this));
        } else {
            m_layout->addWidget(new NoAccessContentCard(tr("Password"), this));
        }
    }
    // A blind user still learns that a key exists, but the card receives an empty descriptor in
    // its place.
    if (account.totp()) m_layout->addWidget(new TotpCard(see ? *account.totp() : TotpUrlDescriptor{}, see, this));
    for (const QString& url : account.urls()) {
        if (url.isEmpty()) continue;
        const QString title = tr("Url");
        QPointer<InternetAccountTileContent> self(this);
        auto* open = iconButton(u"launch", tr("Open this url in browser"), [self, url] {
            if (self) self->openLink(url);
        });
        // Only an address with user information is copied as sensitive, unlike the login and the
        // password.
        auto* copy = new ClipboardButton(url, title, urlCarriesUserInfo(url));
        m_layout->addWidget(new TileCard(title, new TileCardUrlSubtitle(url),
                                         [self, url] {
                                             if (self) self->openLink(url);
                                         },
                                         {open, copy}, this));
    }
    // As with the key, the text is replaced by an empty one before it reaches the card.
    if (account.note() && !account.note()->isEmpty())
        m_layout->addWidget(new NoteCard(see ? *account.note() : QString(), see, this));
}

void InternetAccountTileContent::openLink(const QString& url) {
    // The story decides whether to ask and awaits the answer. The lambda captures nothing, so its
    // coroutine does not depend on the lambda object or on this widget while the dialog is open.
    // Without a navigator nobody can be asked, which counts as a refusal.
    auto askConfirmation = []() -> QCoro::Task<bool> {
        Navigator* navigator = Navigator::current();
        if (!navigator) co_return false;
        ConfirmationDialog::Options options;
        options.cancelLabel = tr("Cancel");
        options.message = tr("You are about to open a web address containing sensitive information with an insecure "
                             "protocol. Do you want to continue?");
        options.confirmLabel = tr("Proceed");
        options.title = tr("Warning");
        options.confirmColor = TessarynColors::warning;
        QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(options));
        co_return co_await std::move(asking);
    };
    fireAndForget(storyInterface<CredentialTileStories>().storyOpenAccountLink(
                      m_account, url, std::move(askConfirmation), [] {},
                      [] { TessarynNotifications::error(genericErrorMessage()); }),
                  "storyOpenAccountLink");
}

// Static, so that the list's shortcut can copy without an unfolded body; the caller therefore has
// to supply the right to see, and a blind user or an empty password leaves the clipboard as it
// was.
void InternetAccountTileContent::copyPassword(const InternetAccountState& account, bool maySee) {
    if (!maySee || account.password().isEmpty()) return;
    ClipboardButton::copyValue(account.password(), tr("Password"), true);
}

// Takes no access right, because the login is shown at any level; it is still copied as sensitive.
void InternetAccountTileContent::copyLogin(const InternetAccountState& account) {
    if (account.login().isEmpty()) return;
    ClipboardButton::copyValue(account.login(), tr("Login/email for this website"), true);
}
