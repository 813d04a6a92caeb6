// Screenshot gallery states of the shared-vault access screens, the level
// dialog and the recipient addition; shared-vault and recipient names are in
// the picture's language.

#include "gallery/Gallery.h"

#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/shared_vault/PersoSharedVaultInfosScreen.h"
#include "gui/pages/vault/shared_vault/ProSharedVaultInfosScreen.h"
#include "gui/pages/vault/shared_vault/ProSharedVaultRecipientAdditionScreen.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/TextFields.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingSharingScreenStories.h"

#include <QApplication>
#include <QLineEdit>

namespace sharing_screens_gallery {

// Builds a complete app window for a named gallery state and returns it as the picture's widget.
// galleryFrame registers recording stories and opens an App; the builder for a screen then fills
// those stories, pushes the screen and lets events run before giving the App back. Objects that
// must outlast a builder are held by callbacks given to the context. The fixed eight rounds here
// give work queued in one round a later round to run in.
void settle() {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
}

struct GalleryFrame {
    std::unique_ptr<App> app;
    std::shared_ptr<RecordingSharingScreenStories> stories;
};

GalleryFrame galleryFrame(GalleryContext& context) {
    auto stories = std::make_shared<RecordingSharingScreenStories>();
    auto registration = std::make_shared<ScopedStoryInterface<SharingScreenStories>>(stories);
    // The empty callback matters for its capture: its copy of the pointer keeps the registration
    // alive after this function returns. Without it the registration would end here, before a
    // screen is built.
    context.after([registration] {});
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    app->navigator().push(new Route(QStringLiteral("VaultScreen")));
    return {std::move(app), stories};
}

// ---- personal ----

std::unique_ptr<QWidget> persoScreen(GalleryContext& context, AccessLevel myLevel, bool coOwner) {
    GalleryFrame frame = galleryFrame(context);
    frame.stories->myLevel = myLevel;
    // Levels are keyed by recipient index, and the user is index 1. The states come out as {1:
    // owner} for the only owner, {1: owner, 3: owner} for the co-owner and {0: owner, 1: reader}
    // for the reader.
    frame.stories->recipientLevels = {{1, myLevel}};
    // A reader's vault has an owner; an owner alone is the only one.
    if (myLevel != OwnerAccess) frame.stories->recipientLevels[0] = OwnerAccess;
    if (coOwner) frame.stories->recipientLevels[3] = OwnerAccess;
    frame.stories->setMyRecipientIndex(1);
    // One name is very long, and one holds an ampersand, tags and %1, which would come out altered
    // if a label took them for a shortcut, markup or a placeholder.
    frame.stories->setPersoSharedVault(SharedVaultDTO{
        context.sample("Family", "Famille"),
        {{0, QStringLiteral("Léa Martin"), {}},
         {1, QStringLiteral("Jean-Baptiste Dupont"), {}},
         {2, QStringLiteral("Tom & Jerry <b>%1</b>"), {}},
         {3, context.sample("Marie-Christine de La Rochefoucauld-Montmorency, cousin on the mother's side",
                            "Marie-Christine de La Rochefoucauld-Montmorency, cousine du côté maternel"), {}},
         {4, QStringLiteral("Paul"), {}}}});
    frame.app->navigator().push(
        new PersoSharedVaultInfosScreen(QStringLiteral("3_17/1_3_5"), context.sample("Bank accounts", "Comptes bancaires")));
    settle();
    return std::move(frame.app);
}

TESSARYN_GALLERY_STATE("PersoSharedVaultInfosScreen", "only-owner", [](GalleryContext& context) {
    return persoScreen(context, OwnerAccess, false);
});
TESSARYN_GALLERY_STATE("PersoSharedVaultInfosScreen", "co-owner", [](GalleryContext& context) {
    return persoScreen(context, OwnerAccess, true);
});
TESSARYN_GALLERY_STATE("PersoSharedVaultInfosScreen", "reader", [](GalleryContext& context) {
    return persoScreen(context, ReaderAccess, false);
});

// ---- Pro ----

std::vector<ProSharedVaultRecipientWithEmail> proRecipients(AccessLevel myLevel, bool secondOwner) {
    std::vector<ProSharedVaultRecipientWithEmail> recipients{{1, QStringLiteral("lea.martin@banque.example"), myLevel}};
    if (secondOwner) recipients.push_back({2, QStringLiteral("direction@banque.example"), OwnerAccess});
    // This condition excludes the one above, so id 2 is added at most once. A lone owner gets ids
    // 1, 3, 4 and 5; a reader gets 1 to 5 with id 2 as owner, so the list still has an owner.
    if (myLevel != OwnerAccess && !secondOwner) recipients.push_back({2, QStringLiteral("direction@banque.example"), OwnerAccess});
    recipients.push_back({3, QStringLiteral("jean-baptiste.dupont-de-la-rochefoucauld@filiale-assurances.banque.example"),
                          ReaderAccess});
    recipients.push_back({4, QStringLiteral("paul@banque.example"), ReaderAccess});
    recipients.push_back({5, QStringLiteral("stagiaire@banque.example"), BlindAccess});
    return recipients;
}

std::unique_ptr<QWidget> proScreen(GalleryContext& context, int state, AccessLevel myLevel, bool secondOwner,
                                   std::vector<int64_t> selection = {}, int dialogCount = 0) {
    GalleryFrame frame = galleryFrame(context);
    // Must equal the address of recipient 1, since the user's own row is found by address.
    frame.stories->proEmail = QStringLiteral("lea.martin@banque.example");
    // State 0 is loading, 1 is the error and any other value the filled list. It is set before the
    // screen is created, so the screen finds it from the start.
    if (state == 0) frame.stories->setRecipientListLoading();
    else if (state == 1) frame.stories->setRecipientListError();
    else frame.stories->setRecipientList(proRecipients(myLevel, secondOwner));
    auto* screen = new ProSharedVaultInfosScreen(QStringLiteral("sv12/7"), context.sample("Payroll", "Paie"));
    frame.app->navigator().push(screen);
    // The selection goes through the screen's own handler instead of being set directly. With {2,
    // 3, 4}, owner 1 stays outside, so owner 2 is not the last unselected owner.
    for (int64_t id : selection) screen->onToggleRecipientSelect(id, true);
    settle();
    if (dialogCount > 0) {
        // The lambda captures nothing and takes parameters instead: the coroutine can stay
        // suspended after the lambda object is gone, and a capture would then dangle. The
        // navigator reference stays good because moving the unique_ptr does not move the App.
        fireAndForget([](Navigator& navigator, int count) -> QCoro::Task<> {
            QCoro::Task<std::optional<EditAccessLevelResult>> asking = requestAccessLevelInput(navigator, count);
            co_await std::move(asking);
        }(frame.app->navigator(), dialogCount), QStringLiteral("gallery"));
        settle();
    }
    return std::move(frame.app);
}

TESSARYN_GALLERY_STATE("ProSharedVaultInfosScreen", "only-owner", [](GalleryContext& context) {
    return proScreen(context, 2, OwnerAccess, false);
});
TESSARYN_GALLERY_STATE("ProSharedVaultInfosScreen", "owner-selection", [](GalleryContext& context) {
    return proScreen(context, 2, OwnerAccess, true, {2, 3, 4});
});
TESSARYN_GALLERY_STATE("ProSharedVaultInfosScreen", "reader", [](GalleryContext& context) {
    return proScreen(context, 2, ReaderAccess, false);
});
TESSARYN_GALLERY_STATE("ProSharedVaultInfosScreen", "loading", [](GalleryContext& context) {
    return proScreen(context, 0, OwnerAccess, false);
});
TESSARYN_GALLERY_STATE("ProSharedVaultInfosScreen", "error", [](GalleryContext& context) {
    return proScreen(context, 1, OwnerAccess, false);
});
TESSARYN_GALLERY_STATE("AccessLevelDialog", "one", [](GalleryContext& context) {
    return proScreen(context, 2, OwnerAccess, true, {3}, 1);
});
// The dialog's count is passed apart from the selection and has to agree with it: three ids, count
// 3.
TESSARYN_GALLERY_STATE("AccessLevelDialog", "three", [](GalleryContext& context) {
    return proScreen(context, 2, OwnerAccess, true, {2, 3, 4}, 3);
});

// ---- addition ----

std::unique_ptr<QWidget> additionScreen(GalleryContext& context, const QString& typed, std::optional<QStringList> found,
                                        QStringList picked = {}) {
    GalleryFrame frame = galleryFrame(context);
    auto timers = std::make_shared<ManualDebounceTimers>();
    context.after([timers] {});
    auto* screen = new ProSharedVaultRecipientAdditionScreen(
        context.sample("Payroll", "Paie"), 12, {QStringLiteral("paul@banque.example"), QStringLiteral("lea.martin@banque.example")},
        timers);
    frame.app->navigator().push(screen);
    settle();
    screen->searchField()->setText(typed);
    // The change is reported by hand and its timer fired at once, so the search text is in place
    // before the candidates arrive, with no real delay.
    screen->onChanged(typed);
    timers->fireAll();
    // nullopt leaves the stories' candidates untouched, while an empty list stands for a finished
    // search that found nothing.
    if (found) frame.stories->setCandidates(*found);
    for (const QString& email : picked) screen->onSelectEmail(email);
    if (!picked.isEmpty()) {
        // Picking empties the field, so some text is put back for the picture. The timers are not
        // fired again, so the candidates found for "pau" stay.
        screen->searchField()->setText(QStringLiteral("ba"));
    }
    settle();
    return std::move(frame.app);
}

// The first address is also among the existing recipients that additionScreen passes, so it
// appears greyed. The last one holds an ampersand and %1, which must be shown as typed.
const QStringList kGalleryCandidates{QStringLiteral("paul@banque.example"), QStringLiteral("pauline.roux@banque.example"),
                                     QStringLiteral("paulo.santos-ferreira@filiale-assurances.banque.example"),
                                     QStringLiteral("pa&ul%1@banque.example")};

TESSARYN_GALLERY_STATE("ProSharedVaultRecipientAdditionScreen", "short-text", [](GalleryContext& context) {
    return additionScreen(context, QStringLiteral("pa"), std::nullopt);
});
TESSARYN_GALLERY_STATE("ProSharedVaultRecipientAdditionScreen", "no-result", [](GalleryContext& context) {
    return additionScreen(context, QStringLiteral("zzz"), QStringList{});
});
TESSARYN_GALLERY_STATE("ProSharedVaultRecipientAdditionScreen", "candidates", [](GalleryContext& context) {
    return additionScreen(context, QStringLiteral("pau"), kGalleryCandidates);
});
TESSARYN_GALLERY_STATE("ProSharedVaultRecipientAdditionScreen", "two-selected", [](GalleryContext& context) {
    return additionScreen(context, QStringLiteral("pau"), kGalleryCandidates,
                          {QStringLiteral("pauline.roux@banque.example"),
                           QStringLiteral("paulo.santos-ferreira@filiale-assurances.banque.example")});
});

}  // namespace sharing_screens_gallery
