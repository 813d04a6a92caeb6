// The bodies hosted in the credentials list: Ctrl+C / Ctrl+B on the current
// row, and a one-time-password countdown that repaints its ring alone.

#include "CredentialTilesFixture.h"
#include "business_logic/services/folder_tree/FolderTree.h"
#include "gui/pages/credential_tiles/ConnectorAccountTile.h"
#include "gui/pages/credential_tiles/InternetAccountTileContent.h"
#include "gui/pages/credential_tiles/SecureCodeScreens.h"
#include "gui/pages/credential_tiles/SecureCodeTileContent.h"
#include "gui/pages/credential_tiles/TotpCard.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/TileCard.h"

#include <QTest>

using namespace credentialtilestest;

namespace {

// Drives a credentials list holding real tile bodies. Helpers build immutable account and code
// states, treeOf() turns them into a folder tree, and showList() displays that tree. Tests then
// either tap a row and search its expanded tile for the body, or make a row current and send a
// Ctrl shortcut. Results are read from the clipboard and toast recorders, or from paint counters
// when the question is what gets redrawn.
InternetAccountStatePtr account(const QString& id, const QString& login, const QString& password,
                                std::optional<TotpUrlDescriptor> totp = std::nullopt) {
    InternetAccountState::Fields fields;
    fields.id = id;
    fields.name = QStringLiteral("Account ") + id;
    fields.parentID = QStringLiteral("0_0");
    fields.login = login;
    fields.password = password;
    fields.totp = std::move(totp);
    return std::make_shared<const InternetAccountState>(std::move(fields));
}

SecureCodeStatePtr secureCode(const QString& id, const QString& code) {
    return std::make_shared<const SecureCodeState>(
        SecureCodeState::Fields{.id = id, .name = QStringLiteral("Code ") + id, .parentID = QStringLiteral("0_0"), .code = code});
}

FolderTreePtr treeOf(const std::vector<InternetAccountStatePtr>& accounts, const std::vector<SecureCodeStatePtr>& codes = {}) {
    return buildFilteredFolderTree(FolderTreeSources{.filter = CredentialFilter::none(),
                                                     .internetAccounts = accounts,
                                                     .secureCodes = codes});
}

// Counts the rows it paints.
class CountingDelegate final : public CredentialListDelegate {
public:
    using CredentialListDelegate::CredentialListDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Counts first and then paints as usual, so the list looks the same with or without the
        // counter.
        ++paints;
        CredentialListDelegate::paint(painter, option, index);
    }
    // Mutable because paint() is const in the base class and still has to count.
    mutable int paints = 0;
};

// Counts the paint events of a widget.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    // Sees the events sent to the watched widget itself; a child's paint event goes to the child
    // and is not counted here. Returning false lets the event carry on to the widget, which still
    // draws.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

class CredentialRowBodiesTest : public CredentialTilesTest {
protected:
    CredentialListView* showList(FolderTreePtr tree) {
        auto* view = new CredentialListView;
        hostLayout->addWidget(view);
        view->setTree(std::move(tree), {});
        testsupport::drainEvents();
        return view;
    }
    // Sends Ctrl plus the given key to the row with this id. The row becomes current before the
    // key goes out, because the shortcut acts on the current row. No row is tapped, so the
    // shortcuts have to work without a tap to open the body.
    void press(CredentialListView* view, const QString& id, Qt::Key key) {
        view->setFocus();
        view->setCurrentIndex(view->listModel()->index(view->listModel()->rowOf(id)));
        QTest::keyClick(view, key, Qt::ControlModifier);
        testsupport::drainEvents();
    }

    // As a fixture member it is built before each test body and lives until after it, covering the
    // whole time rows are opened and screens created.
    ScopedCredentialTileScreens screens;
};

TEST_F(CredentialRowBodiesTest, EachKindOpensOnItsBodyAndTheScreensAreRegistered) {
    ConnectorAccountState::Fields partner;
    partner.id = QStringLiteral("4_1");
    partner.name = QStringLiteral("Partner");
    partner.parentID = QStringLiteral("0_0");
    partner.url = QStringLiteral("https://partner.example.org");
    const std::vector<ConnectorAccountStatePtr> connectors{std::make_shared<const ConnectorAccountState>(partner)};
    const std::vector<InternetAccountStatePtr> accounts{account("2_1", "ada@example.org", "pw-one")};
    const std::vector<SecureCodeStatePtr> codes{secureCode("3_1", "0451")};
    CredentialListView* view = showList(buildFilteredFolderTree(FolderTreeSources{
        .connectorAccounts = connectors, .filter = CredentialFilter::none(), .internetAccounts = accounts, .secureCodes = codes}));
    // Taps the row with this id and returns the tile open afterwards. The row is looked up again
    // on each call, so callers depend on ids and not on positions, even with another row already
    // open.
    const auto bodyOf = [&](const QString& id) {
        view->tapRow(view->listModel()->rowOf(id));
        testsupport::drainEvents();
        return view->expandedTile();
    };
    EXPECT_NE(bodyOf("2_1")->findChild<InternetAccountTileContent*>(), nullptr);
    EXPECT_NE(bodyOf("3_1")->findChild<SecureCodeTileContent*>(), nullptr);
    EXPECT_NE(bodyOf("4_1")->findChild<ConnectorAccountTile*>(), nullptr);

    // The factory hands back a raw Route that the caller owns; the cast then proves which screen
    // was registered under the name.
    std::unique_ptr<Route> creation(ScreenFactory::create(ScreenNames::SecureCodeCreationScreen));
    EXPECT_NE(dynamic_cast<SecureCodeCreationScreen*>(creation.get()), nullptr);
    std::unique_ptr<Route> edition(ScreenFactory::create(ScreenNames::SecureCodeEditionScreen,
                                                         ScreenArguments().set(QStringLiteral("id"), QStringLiteral("3_1"))));
    EXPECT_NE(dynamic_cast<SecureCodeEditionScreen*>(edition.get()), nullptr);
}

TEST_F(CredentialRowBodiesTest, CopyShortcutsOfTheCurrentRow) {
    struct Case {
        const char* what;
        AccessLevel level;
        QString id;
        Qt::Key key;
        // No value means that the shortcut must do nothing visible: no copy and no toast either.
        std::optional<std::pair<QString, QString>> copied;  // value, toast
    };
    // Blind access blocks the password and the code but not the login, which is copied just as for
    // a reader. The empty fields are tried as owner, so there the missing value is the reason
    // nothing is copied, not the access level.
    const Case cases[] = {
        {"password", ReaderAccess, "2_1", Qt::Key_C, {{"pw-one", "success: Password copied to clipboard"}}},
        {"login", ReaderAccess, "2_1", Qt::Key_B,
         {{"ada@example.org", "success: Login/email for this website copied to clipboard"}}},
        {"blind password", BlindAccess, "2_1", Qt::Key_C, std::nullopt},
        {"blind login", BlindAccess, "2_1", Qt::Key_B,
         {{"ada@example.org", "success: Login/email for this website copied to clipboard"}}},
        {"empty password", OwnerAccess, "2_2", Qt::Key_C, std::nullopt},
        {"empty login", OwnerAccess, "2_2", Qt::Key_B, std::nullopt},
        {"secure code", OwnerAccess, "3_1", Qt::Key_C, {{"0451", "success: Code copied to clipboard"}}},
        {"blind secure code", BlindAccess, "3_1", Qt::Key_C, std::nullopt},
    };
    CredentialListView* view = showList(
        treeOf({account("2_1", "ada@example.org", "pw-one"), account("2_2", QString(), QString())}, {secureCode("3_1", "0451")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is built once for the whole table, so a new level has to take effect on rows
        // that are already there.
        tiles.stories->level->setValue(c.level);
        // Both recorders accumulate. Without clearing, the login case would find two copies, its
        // own and the password's, and fail the size check.
        fakes.clipboard->copies.clear();
        fakes.toasts->shown.clear();
        press(view, c.id, c.key);
        if (!c.copied) {
            EXPECT_TRUE(fakes.clipboard->copies.empty());
            EXPECT_TRUE(fakes.toasts->shown.isEmpty());
            continue;
        }
        // Stops the test before the first entry is read if nothing was copied.
        ASSERT_EQ(fakes.clipboard->copies.size(), 1u);
        EXPECT_EQ(fakes.clipboard->copies[0].value, c.copied->first);
        // Holds for every copied value, the login included.
        EXPECT_TRUE(fakes.clipboard->copies[0].isSensitive);
        EXPECT_EQ(fakes.toasts->shown, QStringList{c.copied->second});
    }
}

TEST_F(CredentialRowBodiesTest, CountdownTicksRepaintTheRingAloneInsideTheList) {
    TotpUrlDescriptor key;
    key.secret = QStringLiteral("JBFHX9CSUMMI2IFV");
    auto* view = new CredentialListView;
    auto* delegate = new CountingDelegate(view->listModel(), view);
    // Installed before the tree is set, so rows are painted through the counting delegate from the
    // start.
    view->setItemDelegate(delegate);
    hostLayout->addWidget(view);
    // The second account stays closed, leaving an ordinary row in the list that a careless repaint
    // would reach.
    view->setTree(treeOf({account("2_1", "ada@example.org", "pw-one", key), account("2_2", "bob", "pw-two")}), {});
    view->tapRow(view->listModel()->rowOf("2_1"));
    testsupport::drainEvents();
    ASSERT_NE(view->expandedTile(), nullptr);
    auto* card = view->expandedTile()->findChild<TotpCard*>();
    ASSERT_NE(card, nullptr);
    card->generateTotpCode();
    testsupport::drainEvents();
    ASSERT_NE(card->ring(), nullptr);
    // A hidden widget gets no paint events, so the counts below mean something only if the ring is
    // visible.
    ASSERT_TRUE(card->ring()->isVisible());

    // The counters start once the code is generated and events are drained, which keeps the paints
    // caused by opening the row out of the totals.
    PaintCounter cardPaints(card->card());
    PaintCounter tilePaints(view->expandedTile());
    const int ringBefore = card->ring()->paintCount();
    delegate->paints = 0;
    for (int tick = 0; tick < 30; ++tick) {
        advance(100);
        testsupport::drainEvents(2);
        // Checked at each step, so a skipped repaint cannot be made up for by a double one later.
        // The first pass, tick 0, expects one paint more than before, and the last, tick 29,
        // expects thirty more.
        EXPECT_EQ(card->ring()->paintCount(), ringBefore + tick + 1) << tick;
    }
    // Zero over all thirty steps: a single repaint of a list row, the card or the surrounding tile
    // is enough to fail.
    EXPECT_EQ(delegate->paints, 0);
    EXPECT_EQ(cardPaints.paints, 0);
    EXPECT_EQ(tilePaints.paints, 0);
}

}  // namespace
