// The vault list screen with fake stories, a fake vault list and a fake
// unlock road: its rows, the deletion confirmations and toasts, the unlock
// road of a row and of a freshly set-up Pro vault, the keyboard, and the
// welcome picture's frosted panel.

#include "gui/pages/vault_list/VaultListScreen.h"

#include "business_logic/business_state/vault_values/InitialProVault.h"
#include "gui/app/Assets.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault_list/VaultListView.h"
#include "gui/pages/vault_list/WelcomeIlustration.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/AppDialogs.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingVaultListFakes.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

const VaultPublicDescription kHome = PersoVaultPublicDescription{1, QStringLiteral("Home")};
const VaultPublicDescription kFamily = PersoVaultPublicDescription{2, QStringLiteral("Famille")};
const VaultPublicDescription kBank = galleryProDescription(3, QStringLiteral("Bank"), QStringLiteral("a@bank.example"));
const VaultPublicDescription kCorp = galleryProDescription(4, QStringLiteral("Corp"), QStringLiteral("b@corp.example"));

class VaultListScreenTest : public ::testing::Test {
public:
    void SetUp() override {
        // The program's look: the heights of the rows and of "Add a vault" are the program's.
        TessarynThemeData::install();
        // The vault screen opened by a road: its biometry flag recorded.
        ScreenFactory::registerScreen(QStringLiteral("VaultScreen"), [this](const ScreenArguments& args) -> Route* {
            EXPECT_FALSE(*args.get<bool>(QStringLiteral("shouldPromptPasswordSetup")));
            vaultScreens.push_back(*args.get<bool>(QStringLiteral("shouldSuggestBiometry")));
            return new Route(QStringLiteral("VaultScreen"));
        });
    }
    void TearDown() override {
        window.reset();
        testsupport::drainEvents();
        ScreenFactory::unregisterScreen(QStringLiteral("VaultScreen"));
        initialProVaultIndexNotifier().setValue(std::nullopt);
    }

    void open(std::vector<VaultPublicDescription> vaults, QSize size = QSize(960, 800)) {
        list.reset();
        list = std::make_unique<ScopedVaultList>(std::move(vaults));
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        screen = new VaultListScreen;
        navigator->push(screen);
        guitest::showActive(*window, size);
    }
    const std::vector<VaultTile*>& tiles() { return screen->listView()->tiles(); }
    void press(VaultTile* tile) {
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(100, 20));
        testsupport::drainEvents();
    }
    ConfirmationDialog* confirmation() {
        testsupport::drainEvents();
        return dynamic_cast<ConfirmationDialog*>(navigator->top());
    }

    ScopedVaultListStories stories;
    ScopedControlFakes controls;
    FakeUnlockRoad road;
    std::unique_ptr<ScopedVaultList> list;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    VaultListScreen* screen = nullptr;
    std::vector<bool> vaultScreens;
};

TEST_F(VaultListScreenTest, WithoutVaultTheWelcomeTextShowsAndNoRow) {
    open({});
    EXPECT_TRUE(screen->listView()->welcomeLabel()->isVisible());
    EXPECT_EQ(screen->listView()->welcomeLabel()->text(),
              QStringLiteral("Welcome to Tessaryn, the password vault for teams and families."));
    EXPECT_TRUE(tiles().empty());
    EXPECT_TRUE(screen->addVaultButton()->isVisible());
    EXPECT_TRUE(screen->illustration()->isVisible());
}

TEST_F(VaultListScreenTest, RowsFollowTheListProRowsOnTwoLines) {
    open({kHome, kFamily, kBank});
    EXPECT_FALSE(screen->listView()->welcomeLabel()->isVisible());
    ASSERT_EQ(tiles().size(), 3u);
    struct Row {
        QString title;
        std::optional<QString> email;
    };
    const std::vector<Row> expected = {{"Home", std::nullopt}, {"Famille", std::nullopt}, {"Bank", "a@bank.example"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tiles()[i]->titleLabel()->text(), expected[i].title);
        EXPECT_EQ(tiles()[i]->subtitleLabel() ? std::optional(tiles()[i]->subtitleLabel()->text()) : std::nullopt,
                  expected[i].email);
        EXPECT_LE(tiles()[i]->width(), VaultTile::kMaxWidth);
        EXPECT_LE(tiles()[i]->height(), VaultTile::kMaxHeight);
    }
    EXPECT_EQ(tiles()[2]->accessibleName(), QStringLiteral("Bank - a@bank.example"));
    // A removal rebuilds the rows at the list's next notification; the focused row keeps the focus.
    tiles()[2]->setFocus();
    ScopedVaultList::set({kBank});
    testsupport::drainEvents();
    ASSERT_EQ(tiles().size(), 1u);
    EXPECT_EQ(tiles()[0]->titleLabel()->text(), QStringLiteral("Bank"));
    EXPECT_TRUE(tiles()[0]->hasFocus());
}

TEST_F(VaultListScreenTest, DeletionAsksTheConfirmationOfTheKindAndTellsTheOutcome) {
    struct Case {
        const char* name;
        AppLanguage language;
        VaultPublicDescription vault;
        bool confirm;
        bool fails;
        QString title;
        QString message;
        QStringList toasts;
    };
    const QString persoTitle = QStringLiteral("Remove this vault?");
    const QString persoMessage = QStringLiteral(
        "Your data will be erased from this device. If you have not synced your vault on another device, your data "
        "will be lost forever.");
    const QString proTitle = QStringLiteral("Delete vault on this device");
    const QString proMessage = QStringLiteral(
        "You will lose the ability to use the password forgotten procedure if this is your last authorized device.");
    const std::vector<Case> cases = {
        {"personal, refused", AppLanguage::english, kHome, false, false, persoTitle, persoMessage, {}},
        {"personal, deleted", AppLanguage::english, kHome, true, false, persoTitle, persoMessage,
         {"success: Vault and associated data deleted"}},
        {"Pro, failed", AppLanguage::english, kBank, true, true, proTitle, proMessage,
         {"error: The vault deletion failed"}},
        {"Pro, refused", AppLanguage::english, kBank, false, false, proTitle, proMessage, {}},
        {"French personal, deleted", AppLanguage::french, kHome, true, false,
         QStringLiteral("Supprimer ce coffre-fort\u00A0?"),
         QStringLiteral("Vos données seront effacées sur cet appareil. Si vous n'avez pas synchronisé votre "
                        "coffre-fort sur un autre appareil, toutes vos données seront définitivement perdues\u00A0!"),
         {QStringLiteral("success: Coffre-fort et données associées supprimées")}},
        {"French Pro, failed", AppLanguage::french, kBank, true, true,
         QStringLiteral("Supprimer le coffre-fort sur cet appareil"),
         QStringLiteral("Vous perdrez la faculté d'utiliser la procédure de mot de passe oublié s'il s'agit de votre "
                        "dernier appareil autorisé."),
         {QStringLiteral("error: La suppression du coffre a échoué")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guitest::ScopedLanguage language(c.language);
        open({c.vault});
        stories.stories->calls.clear();
        stories.stories->fails = c.fails;
        controls.toasts->shown.clear();
        ASSERT_EQ(tiles().size(), 1u);
        tiles()[0]->menu()->actions().front()->trigger();
        auto* dialog = confirmation();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), c.title);
        EXPECT_NE(dialog->findChild<QLabel*>(), nullptr);
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>()) texts.append(label->text());
        EXPECT_TRUE(texts.contains(c.message)) << texts.join(u'|').toStdString();
        QTest::mouseClick(c.confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        testsupport::drainEvents();
        const QString index = QString::number(vaultIndexOf(c.vault));
        EXPECT_EQ(stories.stories->calls,
                  (QStringList{"storyDeleteLockedVault:" + index, c.confirm ? "confirmed" : "refused"}));
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        EXPECT_EQ(navigator->depth(), 1);
        window.reset();
        testsupport::drainEvents();
    }
}

TEST_F(VaultListScreenTest, APressRunsTheRoadAndAnUnlockedVaultOpensWithoutTheBiometryFlag) {
    open({kHome, kBank});
    road.unlocks = true;
    press(tiles()[1]);
    EXPECT_EQ(road.runs, std::vector<int64_t>{3});
    EXPECT_EQ(vaultScreens, std::vector<bool>{false});
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "VaultScreen"}));
}

TEST_F(VaultListScreenTest, ACancelledRoadLeavesTheVaultListOnTop) {
    open({kHome});
    press(tiles()[0]);
    EXPECT_EQ(road.runs, std::vector<int64_t>{1});
    EXPECT_EQ(road.ended, 1);
    EXPECT_TRUE(vaultScreens.empty());
    EXPECT_EQ(navigator->routeNames(), QStringList{"VaultListScreen"});
    // Ended: the row may start its road again.
    press(tiles()[0]);
    EXPECT_EQ(road.runs, (std::vector<int64_t>{1, 1}));
}

TEST_F(VaultListScreenTest, WhileARoadRunsItsRowStartsNothingAndOtherMenusStillOpen) {
    open({kHome, kFamily});
    road.held = true;
    press(tiles()[0]);
    press(tiles()[0]);
    QTest::mouseDClick(tiles()[0], Qt::LeftButton, {}, QPoint(100, 20));
    testsupport::drainEvents();
    EXPECT_EQ(road.runs, std::vector<int64_t>{1});
    EXPECT_TRUE(screen->listView()->isRoadRunning(1));

    tiles()[1]->setFocus();
    QTest::keyClick(tiles()[1], Qt::Key_F10, Qt::ShiftModifier);
    testsupport::drainEvents();
    EXPECT_TRUE(tiles()[1]->menu()->isVisible());
    tiles()[1]->menu()->hide();

    road.release();
    testsupport::drainEvents();
    EXPECT_FALSE(screen->listView()->isRoadRunning(1));
}

TEST_F(VaultListScreenTest, AFreshlySetUpProVaultOpensOnceAfterTheFrameWithTheBiometryFlag) {
    road.unlocks = true;
    setInitialProVaultIndex(4);
    open({kHome, kBank, kCorp});
    EXPECT_EQ(road.runs, std::vector<int64_t>{4});
    EXPECT_EQ(vaultScreens, std::vector<bool>{true});
    // Pressed by hand, the same vault opens without the flag.
    navigator->popToFirst();
    press(tiles()[2]);
    EXPECT_EQ(road.runs, (std::vector<int64_t>{4, 4}));
    EXPECT_EQ(vaultScreens, (std::vector<bool>{true, false}));
}

TEST_F(VaultListScreenTest, TheInitialProVaultWaitsForTheFrame) {
    open({kBank});
    setInitialProVaultIndex(3);
    EXPECT_TRUE(road.runs.empty());
    testsupport::drainEvents();
    EXPECT_EQ(road.runs, std::vector<int64_t>{3});
}

TEST_F(VaultListScreenTest, TabFollowsReadingOrderAndEnterOnARowStartsItsRoad) {
    open({kHome, kBank});
    std::vector<QWidget*> order;
    screen->extensionButton()->setFocus();
    testsupport::drainEvents();
    for (int i = 0; i < 5; ++i) {
        order.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        testsupport::drainEvents();
    }
    const std::vector<QWidget*> expected = {screen->extensionButton(), screen->settingsButton(), tiles()[0], tiles()[1],
                                            screen->addVaultButton()};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(screen->extensionButton()->toolTip(), QStringLiteral("Browser extension setups"));
    EXPECT_EQ(screen->settingsButton()->accessibleName(), QStringLiteral("Access global settings"));

    tiles()[1]->setFocus();
    QTest::keyClick(tiles()[1], Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(road.runs, std::vector<int64_t>{3});
}

TEST_F(VaultListScreenTest, TopButtonsAndAddAVaultLeadToTheirScreens) {
    open({});
    QTest::mouseClick(screen->extensionButton(), Qt::LeftButton);
    EXPECT_EQ(stories.stories->calls, QStringList{"showBrowserExtensionSetupsDialog"});
    QTest::mouseClick(screen->settingsButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "SettingsScreen"}));
    navigator->popToFirst();
    QTest::mouseClick(screen->addVaultButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "CreateVaultScreen"}));
}

// In the default 960 x 640 window and the sizes around it, "Add a vault" lies
// wholly in the window whatever the number of vaults, and the rows get the
// room: the picture gives way (whole) before any row is cut, so four rows
// show whole in the default window. Rows that still do not fit scroll by
// themselves, their scroll bar beside them, the page never; no scroll bar
// shows while everything fits, and a picture shown keeps its panel whole.
TEST_F(VaultListScreenTest, FourRowsAndAddAVaultLieWhollyInTheDefaultWindowAndOnlyTheRowsScroll) {
    const VaultPublicDescription more[] = {PersoVaultPublicDescription{5, QStringLiteral("Work")},
                                           PersoVaultPublicDescription{6, QStringLiteral("Club")}};
    struct Case {
        QSize size;
        std::vector<VaultPublicDescription> vaults;
        bool rowsScroll;
        bool pictureShown;
    };
    const std::vector<Case> cases = {
        {QSize(960, 640), {}, false, true},
        {QSize(960, 640), {kHome, kFamily, kBank, kCorp}, false, false},
        {QSize(960, 640), {kHome}, false, true},
        {QSize(960, 640), {kHome, kFamily}, false, true},
        {QSize(640, 640), {kHome, kFamily, kBank, kCorp, more[0], more[1]}, true, false},
        {QSize(960, 480), {kHome, kFamily, kBank, kCorp}, true, false},
        {QSize(1440, 900), {kHome, kFamily, kBank, kCorp}, false, true},
        {QSize(1590, 640), {kHome}, false, true},
        {QSize(960, 1200), {kHome, kFamily, kBank, kCorp, more[0], more[1]}, false, true},
        // Six rows short of no more than the blank above the first and below
        // the last: that blank comes from the gaps, no scroll bar for it.
        {QSize(960, 700), {kHome, kFamily, kBank, kCorp, more[0], more[1]}, false, false},
        {QSize(960, 690), {kHome, kFamily, kBank, kCorp, more[0], more[1]}, false, false},
        {QSize(1590, 700), {kHome, kFamily, kBank, kCorp, more[0], more[1]}, false, false},
        {QSize(1590, 686), {kHome, kFamily, kBank, kCorp, more[0], more[1]}, false, false},
        {QSize(960, 676), {kHome, kFamily, kBank, kCorp, more[0], more[1]}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << ", " << c.vaults.size() << " vaults");
        open(c.vaults, c.size);
        QPushButton* add = screen->addVaultButton();
        const QRect inWindow(add->mapTo(window.get(), QPoint(0, 0)), add->size());
        EXPECT_TRUE(window->rect().contains(inWindow)) << inWindow.top() << ".." << inWindow.bottom();
        EXPECT_EQ(add->visibleRegion().boundingRect(), add->rect());
        EXPECT_FALSE(screen->scrollArea()->verticalScrollBar()->isVisible());
        QScrollBar* rowsBar = screen->listScrollArea()->verticalScrollBar();
        EXPECT_EQ(rowsBar->isVisible(), c.rowsScroll);
        ASSERT_EQ(tiles().size(), c.vaults.size());
        if (!c.rowsScroll) {
            // Every row whole, inside the window.
            for (VaultTile* tile : tiles()) {
                EXPECT_EQ(tile->visibleRegion().boundingRect(), tile->rect()) << qPrintable(tile->titleLabel()->text());
                EXPECT_TRUE(window->rect().contains(QRect(tile->mapTo(window.get(), QPoint(0, 0)), tile->size())));
            }
        } else {
            // The scroll bar beside the rows, not at the window's edge.
            const int rowsRight = tiles().front()->mapTo(window.get(), QPoint(tiles().front()->width(), 0)).x();
            const int barLeft = rowsBar->mapTo(window.get(), QPoint(0, 0)).x();
            EXPECT_GE(barLeft, rowsRight);
            EXPECT_LE(barLeft - rowsRight, VaultListView::kRowSideMargin);
            // At least the first two rows show whole.
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(tiles()[i]->visibleRegion().boundingRect(), tiles()[i]->rect()) << i;
        }
        WelcomeIlustration* picture = screen->illustration();
        EXPECT_EQ(picture->isVisible(), c.pictureShown);
        if (c.pictureShown) {
            EXPECT_TRUE(picture->rect().contains(picture->panelRect()));
            const QRect pictureInWindow(picture->mapTo(window.get(), QPoint(0, 0)), picture->size());
            EXPECT_EQ(pictureInWindow.bottom(), window->height() - 1);
            EXPECT_GE(pictureInWindow.top(), inWindow.bottom());
            // The moon not cut by the picture's top edge.
            EXPECT_GE(picture->moonRect().top(), 0) << picture->height();
            EXPECT_LE(picture->moonRect().bottom(), picture->height() - 1);
        }
    }
}

// Six rows in windows of every height around the one that just holds them:
// one pixel less of window is at most one pixel less of gap or one more of
// scrolling, never a jump of the rows; they show whole as long as the gaps
// can give the blank around them.
TEST_F(VaultListScreenTest, TheRowsFollowTheWindowsHeightPixelByPixel) {
    const std::vector<VaultPublicDescription> six = {kHome, kFamily, kBank, kCorp,
                                                     PersoVaultPublicDescription{5, QStringLiteral("Work")},
                                                     PersoVaultPublicDescription{6, QStringLiteral("Club")}};
    struct Shown {
        int top;     // the first row's top in the window
        int scroll;  // how far the rows scroll
    };
    std::optional<Shown> previous;
    for (int height = 720; height >= 640; --height) {
        SCOPED_TRACE(height);
        open(six, QSize(960, height));
        QScrollBar* bar = screen->listScrollArea()->verticalScrollBar();
        const Shown shown{tiles().front()->mapTo(window.get(), QPoint(0, 0)).y(), bar->isVisible() ? bar->maximum() : 0};
        EXPECT_FALSE(screen->scrollArea()->verticalScrollBar()->isVisible());
        if (previous) {
            EXPECT_LE(std::abs(shown.top - previous->top), 1) << previous->top << " then " << shown.top;
            EXPECT_LE(shown.scroll - previous->scroll, 1) << previous->scroll << " then " << shown.scroll;
            EXPECT_GE(shown.scroll, previous->scroll);
        }
        previous = shown;
    }
    // The rows scroll by as much as the window lacks beyond the blank around them.
    EXPECT_GT(previous->scroll, 0);
}

// A row's menu opens under its ⋮, never over it, its card wholly inside the
// window even for a row at the window's right edge.
TEST_F(VaultListScreenTest, ARowsMenuOpensUnderItsButtonWhollyInsideTheWindow) {
    open({kHome, kFamily, kBank, kCorp}, QSize(640, 640));
    VaultTile* tile = tiles()[1];
    tile->openMenu();
    QMenu* menu = tile->menu();
    testsupport::spinUntil([menu] { return menu->isVisible(); });
    const QRect card = menu->geometry().marginsRemoved(menu->contentsMargins());
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect button(tile->menuButton()->mapToGlobal(QPoint(0, 0)), tile->menuButton()->size());
    EXPECT_TRUE(windowRect.contains(card)) << card.right() << " " << windowRect.right();
    EXPECT_FALSE(card.intersects(button));
    EXPECT_GT(card.top(), button.top());
    menu->close();
}

TEST(WelcomeIlustrationTest, TheFrostedPanelIsComputedOncePerSize) {
    WelcomeIlustration picture;
    picture.resize(900, 320);
    picture.show();
    testsupport::drainEvents();
    const int first = picture.frostComputations();
    EXPECT_EQ(first, 1);
    for (int i = 0; i < 3; ++i) picture.repaint();
    EXPECT_EQ(picture.frostComputations(), first);
    EXPECT_EQ(picture.frostedPanel().size(), QSize(200, 200));
    EXPECT_EQ(picture.panelRect(), QRect(900 - 50 - 200, 50, 200, 200));
    picture.resize(700, 320);
    testsupport::drainEvents();
    picture.repaint();
    EXPECT_EQ(picture.frostComputations(), first + 1);
    EXPECT_GE(picture.height(), WelcomeIlustration::kMinimumHeight);
}

// The panel with the version stays on the night sky, 50 from the top (less in
// a short picture: centred) and right of the part of the picture shown, at
// any width and height: never on the white above a lower picture. A widget
// wider than the picture has it scaled to its whole width (no white on its
// sides); in a narrow one the panel never covers the safe.
TEST(WelcomeIlustrationTest, ThePanelStaysOnThePictureOffTheSafeAndThePictureFillsTheWidth) {
    const QSize pictureSize = AssetGenImage(QStringLiteral("assets/welcome-illu.jpg")).image().size();
    WelcomeIlustration picture;
    for (const int width : {480, 560, 640, 720, 960, 1440, 1920}) {
        for (const int height : {WelcomeIlustration::kSmallestHeight, 300, 420}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            picture.resize(width, height);
            const QRect drawn = picture.pictureRect();
            EXPECT_GE(drawn.bottom(), height - 1);
            EXPECT_LE(drawn.left(), 0);
            EXPECT_GE(drawn.right(), width - 1);
            EXPECT_EQ(drawn.width() * pictureSize.height(), drawn.height() * pictureSize.width());
            const QRect shown = drawn & picture.rect();
            const QRect panel = picture.panelRect();
            EXPECT_TRUE(shown.contains(panel));
            EXPECT_EQ(panel.top() - shown.top(),
                      std::min(WelcomeIlustration::kPanelOffset, (height - WelcomeIlustration::kPanelSize) / 2));
            EXPECT_EQ(shown.right() - panel.right(), WelcomeIlustration::kPanelOffset);
            EXPECT_FALSE(panel.intersects(picture.safeRect())) << picture.safeRect().right() << " " << panel.left();
            // The safe shows whole wherever it is not taller than the widget (scaled up twice, it is).
            if (picture.safeRect().height() <= height) {
                EXPECT_TRUE(shown.contains(picture.safeRect()));
            }
        }
    }
    // Where the panel leaves the safe room, the picture stays centred.
    picture.resize(960, 300);
    EXPECT_EQ(picture.pictureRect(), QRect(QPoint(0, 300 - pictureSize.height()), pictureSize));
}

// A picture lower than the widget keeps the moon in sight: whole with a
// little sky above it where the height shows it and the safe both (the snow
// under the safe goes first), else all of it the safe leaves; the safe stays
// whole and the picture reaches the bottom. The height a picture asks for
// (wantedHeight) shows both at any width.
TEST(WelcomeIlustrationTest, TheMoonStaysInSightInALowPicture) {
    WelcomeIlustration picture;
    for (const int width : {960, 1440, 1590, 1920}) {
        for (const int height : {WelcomeIlustration::kSmallestHeight, 280, 300, 330, 420,
                                 WelcomeIlustration::wantedHeight(width)}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            picture.resize(width, height);
            const QRect drawn = picture.pictureRect();
            const double scale = double(drawn.height()) / 320;
            const int sky = int(WelcomeIlustration::kMoonSky * scale);
            const QRect shown = drawn & picture.rect();
            const QRect moon = picture.moonRect();
            const QRect safe = picture.safeRect();
            EXPECT_GE(drawn.bottom(), height - 1);
            if (safe.height() <= height) EXPECT_TRUE(shown.contains(safe));
            const int band = safe.bottom() - moon.top() + 1 + sky;
            if (band <= height) {
                EXPECT_TRUE(shown.contains(moon)) << moon.top();
                EXPECT_GE(moon.top() - shown.top(), sky - 1);
            } else {
                EXPECT_GE((moon & shown).height(), std::min(moon.height(), moon.height() + sky - (band - height) - 2))
                    << moon.top();
            }
            if (height >= WelcomeIlustration::wantedHeight(width)) EXPECT_LE(band, height + 2);
        }
    }
}

// The picture is blurred once for every widget; each size's panel is the blur of what lies
// beneath it (the picture, bottom centre, on the window's colour), tinted.
TEST(WelcomeIlustrationTest, ThePictureIsBlurredOnceAndEachPanelIsTheBlurOfWhatLiesBeneathIt) {
    const QImage picture = AssetGenImage(QStringLiteral("assets/welcome-illu.jpg")).image();
    ASSERT_FALSE(picture.isNull());
    const int blursBefore = WelcomeIlustration::blurComputations();
    WelcomeIlustration widget;
    widget.show();
    WelcomeIlustration another;
    another.show();
    const QSize sizes[] = {{900, 320}, {701, 320}, {640, 400}, {1440, 700}, {300, 300}, {1200, 330}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        widget.resize(size);
        testsupport::drainEvents();
        another.resize(size + QSize(30, 0));
        testsupport::drainEvents();
        EXPECT_LE(WelcomeIlustration::blurComputations() - blursBefore, 1);
        const QRect panel = widget.panelRect();
        // A scaled picture has its blur scaled: compared where the picture is drawn as it is.
        if (widget.pictureRect().size() != picture.size()) continue;
        const int margin = 45;  // three deviations
        const QRect region = panel.adjusted(-margin, -margin, margin, margin);
        QImage beneath(region.size(), QImage::Format_ARGB32_Premultiplied);
        beneath.fill(widget.palette().color(QPalette::Window));
        QPainter(&beneath).drawImage(widget.pictureRect().topLeft() - region.topLeft(), picture);
        QImage expected = WelcomeIlustration::boxBlur3(beneath, WelcomeIlustration::boxBlurWidth(15.0))
                              .copy(QRect(QPoint(margin, margin), panel.size()));
        QPainter(&expected).fillRect(expected.rect(), QColor(0x2E, 0x38, 0x62, 0x1A));
        EXPECT_EQ(widget.frostedPanel(), expected);
    }
}

TEST(WelcomeIlustrationTest, ThreeBoxBlursSpreadLightSymmetricallyToAboutThreeDeviations) {
    EXPECT_EQ(WelcomeIlustration::boxBlurWidth(15.0), 28);
    QImage bright(121, 121, QImage::Format_ARGB32_Premultiplied);
    bright.fill(qRgba(0, 0, 0, 255));
    for (int y = 50; y <= 70; ++y)
        for (int x = 50; x <= 70; ++x) bright.setPixel(x, y, qRgba(255, 255, 255, 255));
    const QImage spread = WelcomeIlustration::boxBlur3(bright, 28);
    ASSERT_EQ(spread.size(), bright.size());
    EXPECT_EQ(spread.pixel(60 - 20, 60), spread.pixel(60 + 20, 60));
    EXPECT_EQ(spread.pixel(60, 60 - 20), spread.pixel(60 + 20, 60));
    EXPECT_GT(qRed(spread.pixel(60, 60)), qRed(spread.pixel(60 + 20, 60)));
    EXPECT_LT(qRed(spread.pixel(60, 60)), 255);
    EXPECT_GT(qRed(spread.pixel(60 + 20, 60)), 0);
    EXPECT_EQ(qRed(spread.pixel(0, 0)), 0);
}

}  // namespace
