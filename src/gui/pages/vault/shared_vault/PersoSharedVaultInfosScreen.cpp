/*
 * Shows who belongs to a personal shared vault and lets the user change it. Two hooks, one on the
 * vault and one on the user's own index, trigger rebuild(), which derives the recipients and owner
 * flags and then the list's rows. showMenu() offers the actions those flags allow, and onAction()
 * asks for confirmation before it starts the matching story. No action edits the rows itself: they
 * change when a hook fires again. Dialogs and stories suspend, so code that resumes later works on
 * copies and QPointers.
 */
#include "gui/pages/vault/shared_vault/PersoSharedVaultInfosScreen.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/pages/trusted_contacts/TrustedContactPicker.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/pages/vault/shared_vault/RecipientRows.h"
#include "gui/pages/vault/shared_vault/SharingScreenParts.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/FloatingActionButton.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {


// The picking step that onAddRecipient() hands to its story. As a plain function it keeps its
// arguments in its own coroutine frame, whereas a coroutine lambda would read its captures from a
// closure that may be gone when it resumes. A navigator already destroyed yields no contact.
QCoro::Task<std::optional<QString>> persoSharingPickContact(QPointer<Navigator> navigator,
                                                            std::vector<TrustedContactState> contacts) {
    if (!navigator) co_return std::nullopt;
    QCoro::Task<std::optional<QString>> picking = showTrustedContactPicker(*navigator, std::move(contacts));
    co_return co_await std::move(picking);
}

// With the navigator destroyed the answer is false, so onAction() stops there and changes nothing.
QCoro::Task<bool> persoSharingConfirm(QPointer<Navigator> navigator, ConfirmationDialog::Options options) {
    if (!navigator) co_return false;
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(options));
    co_return co_await std::move(asking);
}

}  // namespace

PersoSharedVaultInfosScreen::PersoSharedVaultInfosScreen(QString elementId, QString elementName, QWidget* parent)
    : Route(QStringLiteral("PersoSharedVaultInfosScreen"), Kind::page, parent), m_elementId(std::move(elementId)),
      m_elementName(std::move(elementName)) {
    SharingScreenStories& stories = storyInterface<SharingScreenStories>();
    m_vault = stories.usePersoSharedVault(m_elementId);
    m_myIndex = stories.useMyRecipientIndex(m_elementId);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makePageAppBar(tr("Who can access %1").arg(externalDisplayText(m_elementName)), [this] {
        if (navigator()) navigator()->backAction();
    }, &m_title));
    m_model = new RecipientRowModel(this);
    m_list = new RecipientRowList(m_model, nullptr);
    m_list->setBottomRoom(FloatingActionButton::kRoom);
    m_list->setAccessibleName(tr("Recipients"));
    layout->addWidget(m_list, 1);
    m_add = new FloatingActionButton(this, QStringLiteral("person_add"), tr(" Add a recipient"), [this] {
        fireAndForget(onAddRecipient(), QStringLiteral("PersoSharedVaultInfosScreen.onAddRecipient"));
    });
    // The row number serves directly as an index into m_recipients. This holds because rebuild()
    // writes the recipients first, in the same order, and the footer after them.
    connect(m_list, &RecipientRowList::menuRequested, this, [this](int row, QPoint position) {
        showMenu(row, position);
    });
    // Both signals lead to the same full rebuild, because the rows need the vault and the user's
    // index together and either may change first. The direct call stays last: it uses m_model and
    // m_add.
    connect(m_vault.get(), &SharingHook::changed, this, &PersoSharedVaultInfosScreen::rebuild);
    connect(m_myIndex.get(), &SharingHook::changed, this, &PersoSharedVaultInfosScreen::rebuild);
    rebuild();
}

PersoSharedVaultInfosScreen::~PersoSharedVaultInfosScreen() = default;

// Runs a level lookup that may throw. The report has to be made inside the catch block, where
// there is a current exception. The flag limits it to one per screen: if the user's own lookup and
// those of five recipients fail, six levels fall back to reader and one report is sent.
AccessLevel PersoSharedVaultInfosScreen::levelOrReader(const std::function<AccessLevel()>& getter) {
    try {
        return getter();
    } catch (...) {
        // Counted as a reader: the screen then offers nothing it could not do.
        if (!m_levelFailureReported) {
            m_levelFailureReported = true;
            reportCurrentException(QStringLiteral("PersoSharedVaultInfosScreen"));
        }
        return ReaderAccess;
    }
}

void PersoSharedVaultInfosScreen::rebuild() {
    // An open menu was built from the previous owner flags, so it is closed before they change.
    if (m_menu) m_menu->close();
    const std::optional<SharedVaultDTO>& sharedVault = m_vault->value();
    // The derived state is emptied as well, so that showMenu() and the accessors do not answer
    // from the lost vault while the screen waits to be popped.
    if (!sharedVault) {
        m_recipients.clear();
        m_amOwner = m_onlyOwner = false;
        m_model->setRows({});
        m_add->hide();
        leaveScreenLater();
        return;
    }
    SharingScreenStories& stories = storyInterface<SharingScreenStories>();
    const std::optional<int64_t> myIndex = m_myIndex->value();
    const AccessLevel myLevel = levelOrReader([&] { return stories.storyGetMyAccessLevel(m_elementId); });
    m_recipients.clear();
    m_recipients.reserve(sharedVault->recipients.size());
    bool otherOwner = false;
    for (const PersoSharedVaultRecipient& recipient : sharedVault->recipients) {
        Recipient row{recipient, false, myIndex && *myIndex == recipient.idx};
        // A failed lookup makes this recipient a non-owner. That errs on the strict side: an owner
        // who goes unrecognised is not counted in otherOwner, so the user may be taken for the
        // only owner and kept from leaving.
        row.isOwner = levelOrReader([&] { return stories.storyGetRecipientAccessLevel(m_elementId, recipient.idx); }) ==
                      OwnerAccess;
        if (row.isOwner && !row.isMe) otherOwner = true;
        m_recipients.push_back(std::move(row));
    }
    m_amOwner = myLevel == OwnerAccess;
    // If the user and one other recipient are owners, this is false. Once the other is demoted,
    // the next rebuild makes it true. For a user who is not an owner it stays false, so they can
    // leave.
    m_onlyOwner = m_amOwner && !otherOwner;

    std::vector<RecipientRow> rows;
    rows.reserve(m_recipients.size() + 1);
    for (size_t i = 0; i < m_recipients.size(); ++i) {
        const Recipient& recipient = m_recipients[i];
        RecipientRow row;
        row.text = recipient.recipient.name;
        row.key = int64_t(i);
        row.isMe = recipient.isMe;
        row.meSuffix = recipient.isMe;
        row.tag = recipient.isOwner ? tr("Owner") : QString();
        row.hasMenu = m_amOwner || recipient.isMe;
        rows.push_back(std::move(row));
    }
    RecipientRow footer;
    footer.kind = RecipientRowKind::footer;
    rows.push_back(footer);
    m_model->setRows(std::move(rows));
    m_add->setVisible(m_amOwner);
    m_add->place();
}

// Reached from rebuild() when the vault is lost and from a successful leave; m_leaving makes the
// two share one pop. The zero timer lets the running call finish first, which matters when the
// constructor's own rebuild() finds no vault. With the screen as its context, the timer is dropped
// if the screen is destroyed.
void PersoSharedVaultInfosScreen::leaveScreenLater() {
    if (m_leaving) return;
    m_leaving = true;
    QTimer::singleShot(0, this, [this] {
        Navigator* shownIn = navigator();
        if (!sharingscreens::isOnStack(shownIn, this)) return;
        sharingscreens::popBackToVaultScreen(*shownIn, this);
    });
}

void PersoSharedVaultInfosScreen::showMenu(int recipient, QPoint globalPosition) {
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
        m_menu = nullptr;
    }
    // With three recipients, rows 0 to 2 pass and the footer, row 3, is refused.
    if (recipient < 0 || recipient >= int(m_recipients.size())) return;
    const Recipient& row = m_recipients[size_t(recipient)];
    if (!m_amOwner && !row.isMe) return;
    auto* menu = new ActionMenu(this);
    // Copied, because a rebuild may replace m_recipients before an entry is chosen.
    const PersoSharedVaultRecipient target = row.recipient;
    auto run = [this, target](PersoContactAction action) {
        return [this, target, action] {
            fireAndForget(onAction(action, target), QStringLiteral("PersoSharedVaultInfosScreen.onAction"));
        };
    };
    // An owner on a non-owner's row gets "Make owner", the divider and "Exclude"; a non-owner on
    // their own row gets "Leave" alone. For a sole owner the last flag of "Remove ownership" and
    // "Leave" is false, so that the vault keeps an owner.
    if (m_amOwner && row.isOwner)
        menu->addEntry({QStringLiteral("visibility"), tr("Remove ownership"), false, !m_onlyOwner,
                        run(PersoContactAction::makeNotOwner)});
    if (m_amOwner && !row.isOwner)
        menu->addEntry({QStringLiteral("edit"), tr("Make owner"), false, true, run(PersoContactAction::makeOwner)});
    if (m_amOwner) menu->addDivider();
    if (m_amOwner && !row.isMe)
        menu->addEntry({QStringLiteral("block"), tr(" Exclude from shared vault"), false, true,
                        run(PersoContactAction::exclude)});
    if (row.isMe)
        menu->addEntry({QStringLiteral("exit_to_app"), tr(" Leave shared vault"), false, !m_onlyOwner,
                        run(PersoContactAction::leave)});
    m_menu = menu;
    menu->popupInWindow(globalPosition);
}

// The message callbacks capture nothing and call tr through the class, so they do not depend on
// the screen still existing. The picker callback holds the navigator in a QPointer for the same
// reason.
QCoro::Task<> PersoSharedVaultInfosScreen::onAddRecipient() {
    const QPointer<Navigator> navigator(navigatorOf(this));
    QCoro::Task<> adding = storyInterface<SharingScreenStories>().storyPersoSharedVaultAddRecipient(
        [](const TessarynException*) { TessarynNotifications::error(PersoSharedVaultInfosScreen::tr("Cannot invite contact")); },
        [] { TessarynNotifications::error(PersoSharedVaultInfosScreen::tr("No trusted contact to invite")); },
        [] { TessarynNotifications::error(PersoSharedVaultInfosScreen::tr("This contact has not yet accepted your invitation.")); },
        [] { TessarynNotifications::success(PersoSharedVaultInfosScreen::tr("Successfully invited contact")); },
        [navigator](std::vector<TrustedContactState> contacts) {
            return persoSharingPickContact(navigator, std::move(contacts));
        },
        m_elementId);
    co_await std::move(adding);
}

// The recipient comes by value, and the identifier and display name are copied at the start,
// because the screen may go away while the dialog or the story is pending. The first switch words
// the question; the second, reached after a yes, runs the story.
QCoro::Task<> PersoSharedVaultInfosScreen::onAction(PersoContactAction action, PersoSharedVaultRecipient recipient) {
    const QPointer<PersoSharedVaultInfosScreen> self(this);
    const QPointer<Navigator> navigator(navigatorOf(this));
    const QString elementId = m_elementId;
    const QString name = externalDisplayText(recipient.name);
    SharingScreenStories& stories = storyInterface<SharingScreenStories>();
    ConfirmationDialog::Options options;
    options.cancelLabel = tr("Cancel");
    switch (action) {
    case PersoContactAction::makeOwner:
        options.title = tr("Make %1 owner of this shared vault?").arg(name);
        options.message = tr("He/she will be able to perform potentially destructive actions on elements of this "
                             "shared vault.");
        options.confirmLabel = tr("Make owner");
        options.confirmColor = sharingscreens::kOrange;
        break;
    case PersoContactAction::makeNotOwner:
        options.message = tr("Remove %1 ownership of this shared vault?").arg(name);
        options.confirmLabel = tr("Remove ownership");
        options.confirmColor = sharingscreens::kOrange;
        break;
    case PersoContactAction::exclude:
        options.title = tr("Remove %1 access to %2?").arg(externalDisplayText(m_elementName), name);
        options.message = tr("He/she will not be able to access it anymore.");
        options.confirmLabel = tr("Exclude");
        options.confirmIsDestructive = true;
        break;
    case PersoContactAction::leave:
        options.title = tr("Leave this shared vault?");
        options.message = tr("You will not be able to access it anymore.");
        options.confirmLabel = tr("Leave");
        options.confirmIsDestructive = true;
        break;
    }
    QCoro::Task<bool> asking = persoSharingConfirm(navigator, std::move(options));
    if (!co_await std::move(asking)) co_return;
    auto done = [] { TessarynNotifications::success(PersoSharedVaultInfosScreen::tr("Done")); };
    switch (action) {
    case PersoContactAction::makeOwner: {
        QCoro::Task<> running = stories.storyPersoSharedVaultGiveOwnership(
            [name](const TessarynException* error) {
                TessarynNotifications::error(
                    PersoSharedVaultInfosScreen::tr("Cannot promote %1 to owner: %2").arg(name, sharingscreens::failureMessage(error)));
            },
            done, std::move(recipient), elementId);
        co_await std::move(running);
        break;
    }
    case PersoContactAction::makeNotOwner: {
        QCoro::Task<> running = stories.storyPersoSharedVaultRemoveOwnership(
            [name](const TessarynException* error) {
                TessarynNotifications::error(
                    PersoSharedVaultInfosScreen::tr("Cannot revoke %1: %2").arg(name, sharingscreens::failureMessage(error)));
            },
            done, std::move(recipient), elementId);
        co_await std::move(running);
        break;
    }
    case PersoContactAction::exclude: {
        QCoro::Task<> running = stories.storyPersoSharedVaultExcludeRecipient(
            [](const TessarynException*) {
                TessarynNotifications::error(PersoSharedVaultInfosScreen::tr("The recipients exclusion failed."));
            },
            [] { TessarynNotifications::success(PersoSharedVaultInfosScreen::tr("Contact excluded")); }, std::move(recipient), elementId);
        co_await std::move(running);
        break;
    }
    case PersoContactAction::leave: {
        // Only while the screen is still shown.
        if (!self || !sharingscreens::isOnStack(self->navigator(), self)) co_return;
        // The index is read after the dialog, so the story gets the value the hook holds at the
        // moment of leaving. The callback tests self again, since the story suspends too.
        QCoro::Task<> running = stories.storyPersoSharedVaultLeave(
            self->m_myIndex->value(),
            [](const TessarynException*) { TessarynNotifications::error(PersoSharedVaultInfosScreen::tr("Cannot leave shared vault")); },
            [self] {
                TessarynNotifications::success(PersoSharedVaultInfosScreen::tr("Shared vault left"));
                if (self) self->leaveScreenLater();
            },
            elementId);
        co_await std::move(running);
        break;
    }
    }
}
