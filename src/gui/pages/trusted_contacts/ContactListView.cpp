/*
 * Shows the trusted contacts as painted tiles under a header, with a menu for each contact and a
 * speed dial, and runs the action chosen in a menu. A change of the contact list or of the current
 * vault calls reload, which sets the header's warnings and then hands the contacts to the model
 * that the delegate paints from. showMenu turns contactMenuEntries into a menu whose entries call
 * run with a copy of the contact, and run starts the matching coroutine. The handlers pass
 * callbacks to the contact stories; these may fire after the page is gone, so they hold copies and
 * QPointers instead of the page itself.
 */
#include "gui/pages/trusted_contacts/ContactListView.h"

#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/trusted_contacts/ContactRecoveryCodeScreen.h"
#include "gui/pages/trusted_contacts/NewContactScreens.h"
#include "gui/services/ContactScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/FloatingActionButton.h"
#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/SpeedDial.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kContactTileName{0x11, 0x11, 0x11};
const QColor kContactTileHint{0x58, 0x60, 0x81};
const QColor kContactTileDivider{0xEA, 0xEB, 0xEF};

ContactScreenStories& contactStories() { return storyInterface<ContactScreenStories>(); }

// Takes the taller of the font's real height and its nominal line height, so glyphs are not cut
// when the font is taller. A 20 px font with a line height of 1.5 gives 30 unless its metrics
// exceed that. tileSizeHint and paintTile both measure with this function, which keeps the row
// height and the painted lines in step.
int contactTileLineHeight(const TextStyle& style) {
    return std::max(QFontMetrics(style.font).height(), qRound(style.font.pixelSize() * style.lineHeight));
}

// The contact's name as it goes into a sentence.
QString shownName(const QString& name) { return externalDisplayText(name); }

// The parameters are taken by value because they live in the coroutine's frame while the dialog is
// open; references could dangle by then. A navigator that has gone counts as a refusal, so the
// caller's story does not go ahead.
QCoro::Task<bool> askContactToProceed(QPointer<Navigator> navigator, QString title, QString message) {
    if (!navigator) co_return false;
    ConfirmationDialog::Options options;
    options.title = std::move(title);
    options.message = std::move(message);
    options.cancelLabel = ContactListView::tr("Cancel");
    options.confirmLabel = ContactListView::tr("Proceed");
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(options));
    co_return co_await std::move(asking);
}

// The check that the person asking is the contact in person.
QCoro::Task<bool> askContactIdentity(QPointer<Navigator> navigator, QString name) {
    if (!navigator) co_return false;
    const QString shown = shownName(name);
    ConfirmationDialog::Options options;
    options.title = ContactListView::tr("With great power comes great responsibility");
    // The name appears three times in the message, and one arg call fills all three, since arg
    // replaces each occurrence of the lowest-numbered marker.
    options.message =
        ContactListView::tr("CAREFUL: Before proceeding, make sure that the person who asks you to activate this "
                            "procedure is indeed %1. Do not trust a simple written message. You must see %1 or talk "
                            "to him or her on the phone to verify his identity. Without that, you could reveal %1's "
                            "data to a usurper.")
            .arg(shown);
    options.cancelLabel = ContactListView::tr("Cancel");
    // The dialog upper-cases the whole label, the name with it.
    options.confirmLabel = ContactListView::tr("THIS IS %1, PROCEED").arg(externalMnemonicSafeText(name));
    options.confirmColor = TessarynColors::warning;
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(options));
    co_return co_await std::move(asking);
}

// True for "7.4 or higher"; "7.0 to 7.3" and a closed dialog give false.
QCoro::Task<bool> askContactAppVersion(QPointer<Navigator> navigator) {
    if (!navigator) co_return false;
    ConfirmationDialog::Options options;
    options.message = ContactListView::tr("What version of the app is your contact using?");
    options.cancelLabel = ContactListView::tr("7.0 to 7.3");
    options.confirmLabel = ContactListView::tr("7.4 or higher");
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(options));
    co_return co_await std::move(asking);
}

// Asks through the deletion dialog instead of the plain confirmation one, but keeps the same
// contract as askContactToProceed: false when the navigator is gone, otherwise the dialog's
// answer.
QCoro::Task<bool> askContactDeletion(QPointer<Navigator> navigator, QString name) {
    if (!navigator) co_return false;
    const QString shown = shownName(name);
    QCoro::Task<bool> asking = showDeletionConfirmationDialog(
        *navigator,
        ContactListView::tr("This will remove the accounts and backups %1 shares with you and %1 will no longer have "
                            "access to the accounts you share with him or her.\nThis DOES NOT delete any shared vault "
                            "that you could have with this contact.")
            .arg(shown),
        ContactListView::tr("Delete this trusted contact?"));
    co_return co_await std::move(asking);
}

// A plain function without captures, so a story can call it as its error callback at any time,
// even once the page has been destroyed.
void showContactGenericError() { TessarynNotifications::error(genericErrorMessage()); }

// Headings and dividers carry no action. Code that walks the entries has to look at the kind
// before it reads the action.
ContactMenuEntry contactMenuHeading(const QString& label) {
    return {ContactMenuEntry::Kind::heading, std::nullopt, label, {}, false};
}
ContactMenuEntry contactMenuDivider() { return {ContactMenuEntry::Kind::divider, std::nullopt, {}, {}, false}; }
// The one helper that fills in an action, and it does so for each entry it builds; showMenu relies
// on this when it dereferences the optional unchecked.
ContactMenuEntry contactMenuEntry(ContactTileAction action, const QString& label, const char* icon, bool destructive = false) {
    return {ContactMenuEntry::Kind::entry, action, label, QString::fromLatin1(icon), destructive};
}

}  // namespace

// A pending contact gets five items: Reinvite, a divider, the last heading, Edit name and Delete.
// An accepted one gets nine to eleven, because each of my two backups contributes exactly one
// item, either the offer or the revocation, while the two recovery codes appear only when the
// contact's backup is held here.
std::vector<ContactMenuEntry> contactMenuEntries(const TrustedContactState& contact) {
    std::vector<ContactMenuEntry> entries;
    if (contact.invitationPending) {
        entries.push_back(contactMenuEntry(ContactTileAction::reinvite, ContactListView::tr("Reinvite"), "refresh"));
    } else {
        entries.push_back(contactMenuHeading(ContactListView::tr("My data")));
        if (contact.hasMyDataBackup)
            entries.push_back(contactMenuEntry(ContactTileAction::cancelDataBackup, ContactListView::tr("Revoke data backup"),
                                    "cloud_off", true));
        else
            entries.push_back(contactMenuEntry(ContactTileAction::initDataBackup, ContactListView::tr("Entrust data backup"),
                                    "cloud"));
        if (contact.hasMyMasterPasswordBackup)
            entries.push_back(contactMenuEntry(ContactTileAction::cancelMasterPasswordBackup,
                                    ContactListView::tr("Revoke master password backup"), "remove_circle_outline",
                                    true));
        else
            entries.push_back(contactMenuEntry(ContactTileAction::giveBackupOfMyMasterPassword,
                                    ContactListView::tr("Send a backup of my master password"), "vpn_key"));
        entries.push_back(contactMenuDivider());
        entries.push_back(contactMenuHeading(ContactListView::tr("My contact's data")));
        // The two recovery codes are independent of each other: a contact may have entrusted one
        // backup, both or neither, and an absent one leaves no disabled entry behind.
        if (contact.iHaveHisDataBackup)
            entries.push_back(contactMenuEntry(ContactTileAction::generateDataBackupCode,
                                    ContactListView::tr("Generate a data recovery code"), "restore"));
        if (contact.iHaveHisMasterPasswordBackup)
            entries.push_back(contactMenuEntry(ContactTileAction::generateMasterPasswordBackupCode,
                                    ContactListView::tr("Generate a master password recovery code"), "lock_open"));
    }
    entries.push_back(contactMenuDivider());
    entries.push_back(contactMenuHeading(ContactListView::tr("Other actions")));
    entries.push_back(contactMenuEntry(ContactTileAction::edit, ContactListView::tr("Edit name"), "edit"));
    entries.push_back(contactMenuEntry(ContactTileAction::delete_, ContactListView::tr("Delete"), "delete", true));
    return entries;
}

// A heading is added only when at least one backup line follows it, so the result has from zero to
// six lines. With hasMyDataBackup and iHaveHisDataBackup set and the others not, it has four: two
// headings, each with one indented line. tileSizeHint counts these lines and paintTile draws them,
// so both must use this function.
std::vector<ContactSubtitleLine> contactSubtitleLines(const TrustedContactState& contact) {
    std::vector<ContactSubtitleLine> lines;
    if (contact.hasMyDataBackup || contact.hasMyMasterPasswordBackup) {
        lines.push_back({ContactListView::tr("My data"), false});
        if (contact.hasMyDataBackup) lines.push_back({ContactListView::tr("My data backup"), true});
        if (contact.hasMyMasterPasswordBackup) lines.push_back({ContactListView::tr("My master password backup"), true});
    }
    if (contact.iHaveHisDataBackup || contact.iHaveHisMasterPasswordBackup) {
        lines.push_back({ContactListView::tr("My contact's data"), false});
        if (contact.iHaveHisDataBackup) lines.push_back({ContactListView::tr("Their data backup"), true});
        if (contact.iHaveHisMasterPasswordBackup)
            lines.push_back({ContactListView::tr("Their master password backup"), true});
    }
    return lines;
}

// ---------------------------------------------------------------------------

void ContactListModel::setContacts(std::vector<TrustedContactState> contacts) {
    // The vector has to change between the begin and end calls, because views drop their old
    // indexes at the reset and read rows again after it. References and pointers taken earlier
    // from contactAt do not survive this call.
    beginResetModel();
    m_contacts = std::move(contacts);
    endResetModel();
}

// The number is a position in m_contacts, not a model row; deviceOfRow makes that translation
// elsewhere. A position out of range and a role not listed here both give an invalid QVariant.
QVariant ContactListModel::deviceData(int contact, int role) const {
    if (contact < 0 || contact >= deviceCount()) return {};
    switch (role) {
    case DeviceListRole::name: return m_contacts[size_t(contact)].name;
    case DeviceListRole::hasMenu: return true;
    // The device list's notion of a current item has no counterpart among contacts, so no tile is
    // marked.
    case DeviceListRole::isCurrent: return false;
    default: return {};
    }
}

// ---------------------------------------------------------------------------

namespace {

// Returns a pointer into the model's own vector, valid until the next setContacts, so callers use
// it within one paint or measure and do not keep it. It is null for an index of another model, for
// an invalid index, and for a row that stands for no contact.
const TrustedContactState* contactOfTileIndex(const QModelIndex& index) {
    const auto* model = qobject_cast<const ContactListModel*>(index.model());
    if (!model) return nullptr;
    const int contact = model->deviceOfRow(index.row());
    return contact < 0 ? nullptr : &model->contactAt(contact);
}

}  // namespace

// Adds up the same parts that paintTile lays out from top to bottom: padding, title line, subtitle
// lines, padding. A change to the vertical layout in one of them must be made in the other, or
// text will be cut or leave a gap.
QSize TrustedContactTile::tileSizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TrustedContactState* contact = contactOfTileIndex(index);
    const int lines = contact ? static_cast<int>(contactSubtitleLines(*contact).size()) : 0;
    const int height = kPadding + contactTileLineHeight(OstrelFont::elementTitle()) +
                       lines * contactTileLineHeight(OstrelFont::hintRegular()) + kPadding;
    // A contact without subtitle lines could come out lower than the menu button, so the height
    // never falls below kMenuWidth plus 4 above and 4 below.
    return QSize(option.rect.width(), std::max(height, kMenuWidth + 2 * 4));
}

// Works inwards from both ends of the row: x moves right past the person glyph, and right moves
// left past the menu button and then past the pending label. The name and the subtitle lines get
// what is left between the two.
void TrustedContactTile::paintTile(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const TrustedContactState* contact = contactOfTileIndex(index);
    if (!contact) return;
    const QRect row = option.rect;
    // The icons are requested at the device's pixel ratio, so that they stay sharp on scaled
    // screens.
    const qreal ratio = painter->device()->devicePixelRatioF();
    // The view paints its rows with one shared painter, so the fonts and pens set below must not
    // leak into the next row. The early return above comes before the save, which keeps save and
    // restore paired.
    painter->save();
    painter->fillRect(QRect(row.left(), row.top(), row.width(), 1), kContactTileDivider);
    // The tint needs the row to have the focus, the window to be active and focus rings to be
    // switched on; keyboard focus alone does not show it.
    const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active) &&
                         TessarynThemeData::focusRingsShown();
    // Drawn before the content so that it lies behind the text, at an alpha of 20 out of 255, and
    // starting one pixel down so that the divider keeps its colour.
    if (focused) painter->fillRect(row.adjusted(0, 1, 0, 0), QColor(0x4D, 0x54, 0xD1, 20));

    int x = row.left() + kPadding;
    const int titleHeight = contactTileLineHeight(OstrelFont::elementTitle());
    int y = row.top() + kPadding;
    // Centres the glyph on the title line and not on the whole row, so it stays beside the name
    // however many subtitle lines follow. A title line of 30 with an icon of 24 would move it down
    // by 3.
    painter->drawPixmap(x, y + (titleHeight - kIconSize) / 2,
                        Icons::pixmap(u"person", TessarynColors::icon, kIconSize, ratio));
    x += kIconSize + kPadding;
    int right = menuRect(row).left();

    // "Invitation pending" at the end, before the menu button, centred on the row.
    if (contact->invitationPending) {
        painter->setFont(OstrelFont::hintMedium().font);
        const QString pending = ContactListView::tr("Invitation pending");
        // A few pixels to spare: the elision measures a little wider than the advance.
        const int width = painter->fontMetrics().horizontalAdvance(pending) + 4;
        // On a narrow row the label may not run over the person glyph: its left edge stops at x,
        // and the text is elided to the space that remains.
        const int left = std::max(x, right - width);
        painter->setPen(TessarynColors::warning);
        painter->drawText(QRect(left, row.top(), right - left, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(pending, Qt::ElideRight, right - left));
        // From here on the name and the subtitles end one padding before the label.
        right = left - kPadding;
    }
    // Clamped because a narrow row can leave the right limit to the left of x, which would make
    // the width negative.
    const int room = std::max(0, right - x);

    painter->setFont(OstrelFont::elementTitle().font);
    painter->setPen(kContactTileName);
    painter->drawText(QRect(x, y, room, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(externalDisplayText(contact->name), Qt::ElideRight, room));
    y += titleHeight;

    const int lineHeight = contactTileLineHeight(OstrelFont::hintRegular());
    painter->setFont(OstrelFont::hintRegular().font);
    painter->setPen(kContactTileHint);
    // These lines also stop at the reduced right limit. The pending label is centred on the full
    // row height, so it can stand level with any of them, not just with the name.
    for (const ContactSubtitleLine& line : contactSubtitleLines(*contact)) {
        const int left = x + (line.indented ? kIndent : 0);
        const int width = std::max(0, right - left);
        painter->drawText(QRect(left, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(line.text, Qt::ElideRight, width));
        y += lineHeight;
    }
    const QRect menu = menuRect(row);
    // QRect::center rounds down for even sizes, and the added 1 makes up for it. In a rectangle 40
    // wide starting at 0 the centre is 19, and an icon of 24 then starts at 19 - 12 + 1 = 8, which
    // leaves 8 on each side.
    painter->drawPixmap(menu.center().x() - kIconSize / 2 + 1, menu.center().y() - kIconSize / 2 + 1,
                        Icons::pixmap(u"more_vert", TessarynColors::icon, kIconSize, ratio));
    painter->restore();
}

// ---------------------------------------------------------------------------

ContactListHeader::ContactListHeader(QWidget* parent)
    : QWidget(parent),
      m_help(new QLabel(ContactListView::tr(
          "This page displays your trusted contacts.\n\nYou can share secrets with them securely, and you can "
          "nominate them to help you recover your data if you've lost all your devices, or to help you recover your "
          "master password if you've forgotten it.\n\nPlease note that if you lose all your devices and also have "
          "forgotten your master password, your data will no longer be decryptable."))),
      m_dataWarning(new AdviceTile(ContactListView::tr(
          "DANGER! You have not set up a backup of your vault with a trusted contact. If you lose all your devices, "
          "your data will be lost."))),
      m_passwordWarning(new AdviceTile(ContactListView::tr(
          "DANGER! You have not set up a backup of your master password with a trusted contact. You will not be able "
          "to use the forgotten password procedure. Go to \"menu\" > \"Vault's password & biometry\" to activate the "
          "backup."))),
      m_empty(new QLabel(ContactListView::tr("No trusted contacts."))) {
    // The labels and tiles are created without a parent; adding them to this layout makes them
    // children of the header, which then deletes them.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    m_help->setTextFormat(Qt::PlainText);
    m_help->setWordWrap(true);
    m_help->setFont(OstrelFont::bodyNormal().font);
    column->addWidget(m_help);
    column->addWidget(m_dataWarning);
    column->addWidget(m_passwordWarning);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(OstrelFont::bodyNormal().font);
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty);
}

// The three flags are independent: an empty list shows the data warning together with the empty
// text. The layout gives hidden widgets no space, so the remaining ones close up.
void ContactListHeader::setState(bool dataWarning, bool passwordWarning, bool empty) {
    m_dataWarning->setVisible(dataWarning);
    m_passwordWarning->setVisible(passwordWarning);
    m_empty->setVisible(empty);
}

// ---------------------------------------------------------------------------

ContactListView::ContactListView(QWidget* parent) : Route(QStringLiteral("ContactListView"), Kind::page, parent) {
    // The order matters in this constructor: the list is built from the model and the header, the
    // dial from the list, and the subscriptions come last because reload uses the model and the
    // header.
    m_model = new ContactListModel(this);
    m_header = new ContactListHeader;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new DeviceTileList(m_model, m_header, nullptr, new TrustedContactTile);
    m_list->setAccessibleName(tr("Trusted contacts"));
    layout->addWidget(m_list);

    // The screens are created when an entry is chosen, not here, so each choice starts with a
    // fresh one. push takes charge of the new screen.
    std::vector<TessarynSpeedDialChild*> entries{
        new TessarynSpeedDialChild(this, Icons::icon(u"qr_code_scanner", Qt::white, 24), tr("Scan an invitation code"),
                                   [this] { push(new NewContactScanScreen); }),
        new TessarynSpeedDialChild(this, Icons::icon(u"add", Qt::white, 24), tr("Generate an invitation"),
                                   [this] { push(new NewContactScreen); }),
    };
    m_dial = new SpeedDial(std::move(entries), m_dialOpen, m_list);
    // No layout manages the dial, so its position has to be worked out again whenever the list
    // changes size. The filter reports those changes to eventFilter.
    m_list->installEventFilter(this);
    placeDial();

    connect(m_list, &DeviceTileList::menuRequested, this, &ContactListView::showMenu);
    // Both callbacks ignore the value they receive and let reload read the current state, so it
    // does not matter which of the two sources changed. The subscriptions are kept in members
    // because the callbacks use this page.
    m_contacts = trustedContactListState().subscribe([this](const std::vector<TrustedContactState>&) { reload(); });
    m_vault = currentVault().subscribe([this](const std::optional<CurrentVault>&) { reload(); });
    // Fills the page for the first time; until setState has run, none of the header's warnings or
    // its empty text has been hidden.
    reload();
}

// Defined here, where ActionMenu is a complete type; the header only declares it.
ContactListView::~ContactListView() = default;

// The QPointer turns null by itself once the menu has been destroyed, so no code here has to reset
// it.
ActionMenu* ContactListView::openMenu() const { return m_menu; }

// Works on its own copy of the list, which it can then move into the model. The header's three
// flags have to be computed before that move, since the vector is not usable for them afterwards.
void ContactListView::reload() {
    std::vector<TrustedContactState> contacts = trustedContactListState().value();
    // One contact holding the data backup is enough to clear the warning. For an empty list
    // none_of is true, so the warning shows there as well.
    const bool dataWarning = std::none_of(contacts.begin(), contacts.end(),
                                          [](const TrustedContactState& contact) { return contact.hasMyDataBackup; });
    const bool passwordWarning = contactStories().shouldShowPasswordBackupWarning(contacts);
    m_header->setState(dataWarning, passwordWarning, contacts.empty());
    m_model->setContacts(std::move(contacts));
}

// Positions are relative to the list. In a list 400 wide, a dial of 56 with a margin of 16 would
// go to x = 400 - 56 - 16 = 328. Raising it keeps it above the list's other child widgets, which
// would otherwise be able to cover it.
void ContactListView::placeDial() {
    m_dial->move(m_list->width() - SpeedDial::kSize - FloatingActionButton::kMargin,
                 m_list->height() - SpeedDial::kSize - FloatingActionButton::kMargin);
    m_dial->raise();
}

// Only observes: the event goes on to the base class and its answer is returned, so the list still
// handles its own resize and show.
bool ContactListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) placeDial();
    return Route::eventFilter(watched, event);
}

// Takes ownership of the route in either case: it goes to the navigator, or is deleted when the
// page is not inside one. Callers can pass a new screen directly and must not use it afterwards.
void ContactListView::push(Route* route) {
    Navigator* navigator = Route::navigatorOf(this);
    if (!navigator) {
        delete route;
        return;
    }
    navigator->push(route);
}

void ContactListView::showMenu(int contact, QPoint globalPosition) {
    // contactAt does not check its index, so a number that no longer fits the list has to be
    // stopped here.
    if (contact < 0 || contact >= m_model->deviceCount()) return;
    // At most one menu is open at a time. The old one is a child of the page and would otherwise
    // stay until the page dies; deleteLater lets it finish any event it is still handling.
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
    }
    // A copy, because reload can replace the model's vector while the menu is open. The entry's
    // callback captures this copy too, so the action applies to the contact the menu was opened
    // for, even if the rows have moved.
    const TrustedContactState target = m_model->contactAt(contact);
    auto* menu = new ActionMenu(this);
    // Multiplies before dividing, since 3 / 4 alone is 0 in integers: a window 900 wide allows
    // 675. The lower bound of 1 keeps the limit positive for a window without width.
    menu->setMaxWidth(std::max(1, window()->width() * 3 / 4));
    for (const ContactMenuEntry& item : contactMenuEntries(target)) {
        switch (item.kind) {
        case ContactMenuEntry::Kind::heading: menu->addHeading(item.label); break;
        case ContactMenuEntry::Kind::divider: menu->addDivider(); break;
        case ContactMenuEntry::Kind::entry: {
            const ContactTileAction action = *item.action;
            menu->addEntry({item.iconName, item.label, item.destructive, true,
                            [this, action, target] { run(action, target); }});
            break;
        }
        }
    }
    m_menu = menu;
    menu->popupInWindow(globalPosition);
}

// Picks the handler and its name together, so that the started task is labelled with the method it
// runs, for example ContactListView.onEditPressed. The switch has no default: a new
// ContactTileAction needs its own case here, because the handler pointer is null until a case sets
// it.
void ContactListView::run(ContactTileAction action, const TrustedContactState& contact) {
    QCoro::Task<> (ContactListView::*handler)(TrustedContactState) = nullptr;
    const char* name = "";
    switch (action) {
    case ContactTileAction::initDataBackup: handler = &ContactListView::onInitBackupPressed; name = "onInitBackupPressed"; break;
    case ContactTileAction::cancelDataBackup:
        handler = &ContactListView::onCancelDataBackupPressed;
        name = "onCancelDataBackupPressed";
        break;
    case ContactTileAction::cancelMasterPasswordBackup:
        handler = &ContactListView::onCancelMasterPasswordBackupPressed;
        name = "onCancelMasterPasswordBackupPressed";
        break;
    case ContactTileAction::generateDataBackupCode:
        handler = &ContactListView::onGenerateDataBackupCodePressed;
        name = "onGenerateDataBackupCodePressed";
        break;
    case ContactTileAction::generateMasterPasswordBackupCode:
        handler = &ContactListView::onGenerateMasterPasswordBackupCodePressed;
        name = "onGenerateMasterPasswordBackupCodePressed";
        break;
    case ContactTileAction::reinvite: handler = &ContactListView::onReinvitePressed; name = "onReinvitePressed"; break;
    case ContactTileAction::edit: handler = &ContactListView::onEditPressed; name = "onEditPressed"; break;
    case ContactTileAction::delete_: handler = &ContactListView::onDeletePressed; name = "onDeletePressed"; break;
    case ContactTileAction::giveBackupOfMyMasterPassword:
        handler = &ContactListView::onSendBackupOfMyMasterPasswordToTrustedContact;
        name = "onSendBackupOfMyMasterPasswordToTrustedContact";
        break;
    }
    // The handler takes its contact by value, so the coroutine owns a copy and the reference
    // passed to run may end as soon as this method returns.
    QCoro::Task<> running = (this->*handler)(contact);
    fireAndForget(std::move(running), QStringLiteral("ContactListView.") + QString::fromLatin1(name));
}

// ---- handlers: nothing of `this` is touched after the first wait but through a QPointer.

QCoro::Task<> ContactListView::onInitBackupPressed(TrustedContactState contact) {
    // Copied out first because the contact itself is moved into the story below, while the
    // callbacks still need the name.
    const QString name = contact.name;
    // Looked up now, while the page certainly exists; the question may be asked later, when only
    // the QPointer can tell whether the navigator is still there.
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    // The callbacks are, in order, for failure, for success and for the question. The last one is
    // not a coroutine itself: it returns the task of askContactToProceed, which holds its own
    // copies of the arguments and so does not depend on the lambda's captures while the dialog is
    // open.
    QCoro::Task<> running = contactStories().storyInitDataBackupWithContact(
        std::move(contact), showContactGenericError,
        [name] { TessarynNotifications::success(tr("Encrypted copy of your data sent to %1").arg(shownName(name))); },
        [navigator, name] {
            return askContactToProceed(navigator, tr("Entrust data backup"),
                                tr("You are about to give %1 an access to an encrypted copy of your data. If you have "
                                   "a master password, %1 will not be able to read it. Do you want to proceed?")
                                    .arg(shownName(name)));
        });
    co_await std::move(running);
}

// The reverse of onInitBackupPressed, built the same way; the menu offers it only while the
// contact holds my data backup.
QCoro::Task<> ContactListView::onCancelDataBackupPressed(TrustedContactState contact) {
    const QString name = contact.name;
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    QCoro::Task<> running = contactStories().storyCancelDataBackupWithContact(
        std::move(contact), showContactGenericError,
        [name] { TessarynNotifications::success(tr("Data backup with %1 revoked.").arg(shownName(name))); },
        [navigator, name] {
            return askContactToProceed(navigator, tr("Revoke data backup"),
                                tr("%1 will no longer be able to help you recover your data in case you lose all your "
                                   "devices. Do you want to proceed?")
                                    .arg(shownName(name)));
        });
    co_await std::move(running);
}

// Follows the pattern of the data backup's revocation but leaves that backup alone; the two are
// given and revoked separately.
QCoro::Task<> ContactListView::onCancelMasterPasswordBackupPressed(TrustedContactState contact) {
    const QString name = contact.name;
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    QCoro::Task<> running = contactStories().storyCancelMasterPasswordBackupWithContact(
        std::move(contact), showContactGenericError,
        [name] {
            TessarynNotifications::success(tr("Master password backup with %1 revoked.").arg(shownName(name)));
        },
        [navigator, name] {
            return askContactToProceed(
                navigator, tr("Revoke master password backup"),
                tr("%1 will no longer be able to help you reset your master password. Do you want to proceed?")
                    .arg(shownName(name)));
        });
    co_await std::move(running);
}

// Passes no question, so the choice in the menu is the only confirmation asked for here, and
// neither a navigator nor the name is needed. Failure gets its own introduction before the generic
// message instead of the shared error callback.
QCoro::Task<> ContactListView::onSendBackupOfMyMasterPasswordToTrustedContact(TrustedContactState contact) {
    QCoro::Task<> running = contactStories().storyInitMasterPasswordBackupWithContact(
        std::move(contact),
        [] { TessarynNotifications::error(tr("Cannot activate forgotten password procedure: ") + genericErrorMessage()); },
        [] { TessarynNotifications::success(tr("Forgotten password procedure activated")); });
    co_await std::move(running);
}

QCoro::Task<> ContactListView::onGenerateDataBackupCodePressed(TrustedContactState contact) {
    const QString name = contact.name;
    // The result callback has to push from this page, so besides the navigator it needs a guarded
    // pointer to the page itself.
    const QPointer<ContactListView> self(this);
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    QCoro::Task<> running = contactStories().storyGenerateContactDataBackupCode(
        std::move(contact), showContactGenericError,
        [self, name](const PhysicalDataTransferDTO& code) {
            // The code can arrive after a wait. If the page has been destroyed or is hidden by
            // then, no screen is pushed over whatever the user has moved on to.
            if (!self || !self->isVisible()) return;
            self->push(new ContactRecoveryCodeScreen(ContactRecoveryCodeScreen::Backup::data, name,
                                                     code.expirationDate, code.physicalTransferCodes));
        },
        [navigator, name] { return askContactIdentity(navigator, name); });
    co_await std::move(running);
}

// Differs from the data code in one more question: after the callback for the identity check comes
// one for the contact's app version, whose true or false goes back to the story.
QCoro::Task<> ContactListView::onGenerateMasterPasswordBackupCodePressed(TrustedContactState contact) {
    const QString name = contact.name;
    const QPointer<ContactListView> self(this);
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    QCoro::Task<> running = contactStories().storyGenerateContactMasterPasswordBackupCode(
        std::move(contact), showContactGenericError,
        [self, name](const PhysicalDataTransferDTO& code) {
            // The same guard as for the data code: the page must still exist and be visible before
            // a screen is pushed from it.
            if (!self || !self->isVisible()) return;
            self->push(new ContactRecoveryCodeScreen(ContactRecoveryCodeScreen::Backup::masterPassword, name,
                                                     code.expirationDate, code.physicalTransferCodes));
        },
        [navigator, name] { return askContactIdentity(navigator, name); },
        [navigator] { return askContactAppVersion(navigator); });
    co_await std::move(running);
}

QCoro::Task<> ContactListView::onReinvitePressed(TrustedContactState contact) {
    const QString name = contact.name;
    const QPointer<ContactListView> self(this);
    // No confirmation is passed. On success the story supplies the vault's name along with the new
    // invitation, and both go to the QR screen with the contact's name.
    QCoro::Task<> running = contactStories().storyReinviteTrustedContact(
        std::move(contact), showContactGenericError,
        [self, name](const PhysicalDataTransferDTO& invitation, const QString& vaultName) {
            if (!self || !self->isVisible()) return;
            self->push(new NewContactQRScreen(name, vaultName, invitation.physicalTransferCodes,
                                              invitation.expirationDate));
        });
    co_await std::move(running);
}

// Here the handler opens the dialog itself, before the story starts, because the story needs the
// new name as an argument. After the wait it uses only its own parameter and static functions, so
// the page may be gone by then.
QCoro::Task<> ContactListView::onEditPressed(TrustedContactState contact) {
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    if (!navigator) co_return;
    QCoro::Task<std::optional<QString>> asking = showTextEditionDialog(*navigator, tr("New contact name"), contact.name);
    const std::optional<QString> newName = co_await std::move(asking);
    // No value means the dialog ended without a name; the story is not started and no notification
    // appears.
    if (!newName) co_return;
    // The contact can be moved only now, since the dialog above took its present name as the
    // starting text.
    QCoro::Task<> running = contactStories().storyEditTrustedContactName(
        std::move(contact), *newName, showContactGenericError,
        [] { TessarynNotifications::success(tr("Contact updated")); });
    co_await std::move(running);
}

// The name is kept only for the question; the success message does without it. Removing the tile
// is not done here: the list follows when the contact state changes and reload runs.
QCoro::Task<> ContactListView::onDeletePressed(TrustedContactState contact) {
    const QString name = contact.name;
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    QCoro::Task<> running = contactStories().storyDeleteTrustedContact(
        std::move(contact), showContactGenericError, [] { TessarynNotifications::success(tr("Contact deleted")); },
        [navigator, name] { return askContactDeletion(navigator, name); });
    co_await std::move(running);
}
