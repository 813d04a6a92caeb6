// The payment tab: what it shows for each vault state, the safety hint, the
// one open tile and its body, the keyboard, the copies of the bodies' rows,
// the tile menu's edition and deletion.

#include "gui/pages/payment/PaymentsList.h"
#include "gui/pages/payment/PaymentsView.h"
#include "gui/pages/payment/payment_secret/PaymentScreens.h"
#include "gui/pages/payment/payment_secret/PaymentTileContent.h"

#include "gui/app/Navigator.h"
#include "gui/pages/payment/PaymentTestSupport.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/SpeedDial.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/ValueButtons.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingPaymentStories.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace paymenttest;

namespace {

// A window with a navigator whose bottom route plays the vault screen. The view goes on that
// route, and the creation, edition and confirmation screens are pushed above it. Clipboard, toasts
// and stories are recording fakes, so tests read what was asked of them.
class PaymentsViewTest : public ::testing::Test {
public:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        navigator->makeCurrent();
        // The base route makes the depth 1 when nothing is open above the tab.
        navigator->push(new Route(QStringLiteral("VaultScreen")));
        registerPaymentScreens();
    }
    void TearDown() override {
        // Destroys the navigator, its routes and the views, then handles the events they leave
        // behind while the fakes are still alive: members are destroyed after TearDown().
        window.reset();
        testsupport::drainEvents();
    }

    // The view shown inside the window, at its size.
    PaymentsView* show() {
        auto* view = new PaymentsView;
        views.push_back(view);
        // The route on top becomes the parent, so the view is deleted with the window. Call this
        // once per test while the base route is on top, because a widget can't take a second
        // layout.
        view->setParent(navigator->top());
        auto* layout = new QVBoxLayout(navigator->top());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        guitest::showActive(*window, QSize(640, 600));
        return view;
    }

    // Pending events are handled first so that a route just pushed has settled. Returns null when
    // the top route is of another type, so callers assert on it.
    template <class Dialog>
    Dialog* top() {
        testsupport::drainEvents();
        return dynamic_cast<Dialog*>(navigator->top());
    }

    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    std::vector<PaymentsView*> views;
    ScopedControlFakes controls;
    // Declared before `registration`, which is initialised from it; swapping the two would
    // register an unset pointer.
    std::shared_ptr<RecordingPaymentStories> stories = std::make_shared<RecordingPaymentStories>();
    ScopedStoryInterface<PaymentStories> registration{stories};
};

// Two separate rules: the hint depends on the plan alone, and the body on the items first, then on
// the search. A list with items is shown whatever the search text is.
TEST_F(PaymentsViewTest, TheHintTheEmptyStateTheListOrTheNothingFoundTextFollowTheVault) {
    struct Case {
        bool pro;
        bool items;
        bool search;
        bool hint;
        PaymentsView::Body body;
    };
    // All eight combinations of the three flags. For instance no items with a search gives
    // nothingFound, and the same with items gives list.
    const Case cases[] = {
        {false, false, false, true, PaymentsView::Body::empty},
        {false, false, true, true, PaymentsView::Body::nothingFound},
        {false, true, false, true, PaymentsView::Body::list},
        {false, true, true, true, PaymentsView::Body::list},
        {true, false, false, false, PaymentsView::Body::empty},
        {true, false, true, false, PaymentsView::Body::nothingFound},
        {true, true, false, false, PaymentsView::Body::list},
        {true, true, true, false, PaymentsView::Body::list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pro " << c.pro << " items " << c.items << " search " << c.search);
        std::vector<PaymentElementPtr> items;
        if (c.items) items = {card("3_1", "Visa"), iban("3_2", "Bank")};
        // Declared before the view so that it is destroyed after it: the view is gone when the
        // state is emptied for the next case.
        ScopedPaymentState state(items, c.search ? QStringLiteral("v") : QString(), c.pro);
        PaymentsView view;
        view.resize(600, 500);
        EXPECT_EQ(view.safetyHint() != nullptr, c.hint);
        EXPECT_EQ(view.body(), c.body);
        if (c.body == PaymentsView::Body::list) {
            EXPECT_EQ(view.list()->model()->rowCount(), 2);
        }
        if (c.body == PaymentsView::Body::nothingFound) {
            EXPECT_EQ(view.nothingFoundLabel()->text(), QStringLiteral("No element matches your search"));
        }
    }
}

TEST_F(PaymentsViewTest, ANewListOrSearchRedrawsTheViewAndClearEmptiesTheSearch) {
    ScopedPaymentState state({card("3_1", "Visa")}, QStringLiteral("zz"));
    // Keeps the search "zz" and empties the list by hand, which is the nothing-found case.
    filteredPaymentListState().setValue(listOf({}));
    PaymentsView* view = show();
    EXPECT_EQ(view->body(), PaymentsView::Body::nothingFound);
    QTest::mouseClick(view->footer()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(paymentSearchQueryState().value(), QString());
    // The list is set after the click on clear, as a change of the search text recomputes it and
    // would replace a list set earlier.
    filteredPaymentListState().setValue(listOf({card("3_1", "Visa")}));
    EXPECT_EQ(view->body(), PaymentsView::Body::list);
    // The same empty list as at the start now gives the empty state, because the search text is
    // gone.
    filteredPaymentListState().setValue(listOf({}));
    EXPECT_EQ(view->body(), PaymentsView::Body::empty);
}

TEST_F(PaymentsViewTest, AddYourFirstElementOpensTheAddMenuAndItsEntriesPushTheCreationScreens) {
    ScopedPaymentState state({});
    PaymentsView* view = show();
    ASSERT_EQ(view->body(), PaymentsView::Body::empty);
    EXPECT_EQ(view->emptyState()->button()->text(), QStringLiteral("Add your first element"));
    QTest::mouseClick(view->emptyState()->button(), Qt::LeftButton);
    EXPECT_TRUE(view->addMenuOpen().value());

    // `entry` is the position in the add menu: 0 for the card, 1 for the IBAN.
    const struct {
        int entry;
        const char* screen;
    } entries[] = {{0, "CreditCardCreationScreen"}, {1, "IbanCreationScreen"}};
    for (const auto& e : entries) {
        // Each round opens the menu itself, so it doesn't rely on what the previous tap or pop
        // left behind.
        view->addMenuOpen().setValue(true);
        auto* dial = view->footer()->addMenu();
        ASSERT_NE(dial, nullptr);
        dial->entries()[size_t(e.entry)]->tap();
        testsupport::drainEvents();
        EXPECT_EQ(navigator->top()->routeName(), QString::fromLatin1(e.screen));
        // Back to the tab, so that the next round starts from the same route.
        navigator->pop();
        testsupport::drainEvents();
    }
    // Leaving the tab closes the add menu.
    view->addMenuOpen().setValue(true);
    view->hide();
    EXPECT_FALSE(view->addMenuOpen().value());
}

TEST_F(PaymentsViewTest, TheSafetyHintFlipsOpenWithItsAnswer) {
    for (AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        // The hint below is built inside this scope, so its texts are in the language under test.
        guitest::ScopedLanguage scoped(language);
        ScopedPaymentState state({});
        SafetyHintTile hint;
        hint.show();
        EXPECT_FALSE(hint.isUnfolded());
        EXPECT_TRUE(hint.answerLabel()->isHidden());
        QTest::mouseClick(hint.area(), Qt::LeftButton);
        // Unfolding shows the answer at once, so no animation has to be finished here. Folding is
        // different: the answer is hidden when the animation ends, hence finishAnimation() further
        // down.
        EXPECT_TRUE(hint.isUnfolded());
        EXPECT_FALSE(hint.answerLabel()->isHidden());
        const QString answer = hint.answerLabel()->text();
        EXPECT_TRUE(answer.contains(QStringLiteral("😅")));
        if (language == AppLanguage::english) {
            EXPECT_TRUE(answer.startsWith(QStringLiteral("As with the rest of your data, your bank card data can be "
                                                         "accessed by you only.\nTo be able to read it")));
        } else {
            // The French answer is a single paragraph, while the English one has a line break
            // after its first sentence.
            EXPECT_FALSE(answer.contains(u'\n'));
            EXPECT_TRUE(answer.startsWith(QStringLiteral("Comme pour le reste de vos données")));
        }
        QTest::mouseClick(hint.area(), Qt::LeftButton);
        hint.finishAnimation();
        EXPECT_FALSE(hint.isUnfolded());
        EXPECT_TRUE(hint.answerLabel()->isHidden());
    }
}

// Follows one list through opening, switching, closing, reopening and being replaced. The body is
// a widget built for the open row, so anything revealed in it is lost with it.
TEST_F(PaymentsViewTest, OneTileOpensAtATimeAndItsBodyIsRebuiltHiddenAtEachOpening) {
    ScopedPaymentState state({card("3_1", "Visa", std::nullopt), card("3_2", "Amex"), iban("3_3", "Bank", "", "")});
    PaymentsView* view = show();
    PaymentsList* list = view->list();
    const auto& model = *list->listModel();
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(), QStringLiteral("Visa"));

    // A card without CVV has two rows.
    list->tapRow(0);
    // A QPointer turns null when its object is destroyed, which lets the test see the end of this
    // body.
    QPointer<CreditCardTileContent> first = qobject_cast<CreditCardTileContent*>(list->openBody());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rows().size(), 2u);
    EXPECT_GT(model.bodyHeight(), 0);
    // The row grows by the body: its height is at least the closed height plus what the body asks
    // for.
    EXPECT_GE(list->visualRect(model.index(0)).height(), PaymentListModel::kClosedHeight + first->sizeHint().height());

    // Opening another closes the first and destroys its body.
    list->tapRow(1);
    // Checked right after the tap with no events drained by the test, so the old body must not
    // wait for a later deletion.
    EXPECT_TRUE(first.isNull());
    auto* second = qobject_cast<CreditCardTileContent*>(list->openBody());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->rows().size(), 3u);
    EXPECT_EQ(model.openId(), QStringLiteral("3_2"));
    // Row 0 is back to its closed height now that row 1 is open.
    EXPECT_EQ(list->visualRect(model.index(0)).height(), PaymentListModel::kClosedHeight);

    // A shown number is hidden again after closing and reopening.
    EXPECT_EQ(second->subtitleOf(0)->text(), QStringLiteral("**** **** **** 1111"));
    // The flag covers the number alone: the expiry and the CVV stay masked in the two checks that
    // follow.
    second->numberHidden().setValue(false);
    EXPECT_EQ(second->subtitleOf(0)->text(), QStringLiteral("4111 1111 1111 1111"));
    EXPECT_EQ(second->subtitleOf(1)->text(), QStringLiteral("**/**"));
    EXPECT_EQ(second->subtitleOf(2)->text(), QStringLiteral("•••"));
    // A tap on the open header (painted by the list) closes it.
    const QRect header = PaymentTileDelegate::headerRect(list->visualRect(model.index(1)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(list->openBody(), nullptr);
    EXPECT_TRUE(model.openId().isEmpty());
    list->tapRow(1);
    auto* reopened = qobject_cast<CreditCardTileContent*>(list->openBody());
    ASSERT_NE(reopened, nullptr);
    // A new body starts with the number hidden, although it was shown in the previous one.
    EXPECT_TRUE(reopened->numberHidden().value());
    EXPECT_EQ(reopened->subtitleOf(0)->text(), QStringLiteral("**** **** **** 1111"));

    // An IBAN without BIC and holder has one row.
    list->tapRow(2);
    auto* bank = qobject_cast<IbanTileContent*>(list->openBody());
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->rows().size(), 1u);
    // 33 bullets match the length of the number in groups of four: 27 characters and the 6 spaces
    // between the groups.
    EXPECT_EQ(bank->subtitleOf(0)->text(), QString(33, QChar(0x2022)));

    // The open item is kept by identifier in a new list, closed when it leaves; leaving the tab closes it.
    filteredPaymentListState().setValue(listOf({iban("3_3", "Bank", "", ""), card("3_1", "Visa")}));
    EXPECT_EQ(model.openId(), QStringLiteral("3_3"));
    EXPECT_NE(list->openBody(), nullptr);
    filteredPaymentListState().setValue(listOf({card("3_1", "Visa")}));
    EXPECT_TRUE(model.openId().isEmpty());
    EXPECT_EQ(list->openBody(), nullptr);
    // Row 0 is the card by now. It is opened again so that hiding the view has something to close.
    list->tapRow(0);
    ASSERT_NE(list->openBody(), nullptr);
    view->hide();
    EXPECT_EQ(list->openBody(), nullptr);
}

// The open body lies under its header, as wide as the tile, wherever the
// list is scrolled to; opening it here brings the scroll bar, which narrows
// the tile.
TEST_F(PaymentsViewTest, TheOpenBodyStaysUnderItsHeaderWhileTheListScrolls) {
    // The list stands alone here, without a PaymentsView or a vault state, so its items are given
    // through setItems().
    PaymentsList list;
    guitest::showActive(list, QSize(600, 200));
    list.setItems(listOf({iban("3_1", "Bank"), card("3_2", "Amex"), card("3_3", "Visa")}));
    QScrollBar* bar = list.verticalScrollBar();
    // The three closed tiles fit in the 200 pixels, so a scroll range can come only from the
    // opened body.
    ASSERT_EQ(bar->maximum(), 0);
    list.tapRow(1);
    ASSERT_NE(list.openBody(), nullptr);
    // More than 40 so that the offset 37 used below is within reach and is not cut down to the
    // maximum.
    ASSERT_GT(bar->maximum(), 40);
    // Every value is read again at each call, since the rectangles move with the scroll position
    // and the width changes with the scroll bar.
    const auto expectUnderItsHeader = [&](const char* where) {
        const QRect rowRect = list.visualRect(list.listModel()->index(1));
        const QRect header = PaymentTileDelegate::headerRect(rowRect);
        const int height = list.listModel()->bodyHeight();
        EXPECT_EQ(rowRect.height(), PaymentListModel::kClosedHeight + height) << where;
        // One pixel is left free on either side, hence x = 1 and the width less 2. QRect::bottom()
        // is the last line inside the rectangle: a header at y = 10 and 60 high ends at 69, so the
        // body starts at 70.
        EXPECT_EQ(list.openBody()->geometry(), QRect(1, header.bottom() + 1, list.viewport()->width() - 2, height)) << where;
    };
    expectUnderItsHeader("opened");
    // Jumps both ways and by different amounts: to the end, near the top, to the very top, to the
    // middle, then to one pixel from the top. A body moved by a wrong offset would drift away from
    // its header.
    for (const int value : {bar->maximum(), 37, 0, bar->maximum() / 2, 1}) {
        bar->setValue(value);
        expectUnderItsHeader(QByteArray::number(value).constData());
    }
}

// Goes through the keyboard first and the mouse last, on the same spy, so the expected counts add
// up from one step to the next.
TEST_F(PaymentsViewTest, KeysMoveOpenAndAskTheMenu) {
    ScopedPaymentState state({card("3_1", "Visa"), iban("3_2", "Bank")});
    PaymentsView* view = show();
    PaymentsList* list = view->list();
    QSignalSpy menus(list, &PaymentsList::menuRequested);
    list->setFocus();
    // Sets the starting row, so that one press of Down leads to row 1 for certain.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(list->listModel()->openId(), QStringLiteral("3_2"));
    // Return opened the tile and Space closes it: both keys act on the current row and toggle it.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(list->listModel()->openId().isEmpty());
    QTest::keyClick(list, Qt::Key_Menu);
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    // Two requests, one for the Menu key and one for Shift+F10. Asserted because the next line
    // reads the first of them.
    ASSERT_EQ(menus.size(), 2);
    // The signal carries the element itself, here the IBAN of the current row 1.
    EXPECT_EQ(menus[0][0].value<PaymentElementPtr>()->id(), QStringLiteral("3_2"));
    // A click on ⋮ asks the menu too, without opening the tile.
    const QRect menu = PaymentTileDelegate::menuRect(list->visualRect(list->model()->index(0, 0)));
    // The click is on row 0 while row 1 is current, and the tile must stay closed although the ⋮
    // lies on it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, menu.center());
    EXPECT_EQ(menus.size(), 3);
    EXPECT_TRUE(list->listModel()->openId().isEmpty());
}

TEST_F(PaymentsViewTest, EveryCopyIsSensitiveWithTheRawValueAndTheRowsToastInBothLanguages) {
    struct Row {
        bool isCard;
        int row;
        QString value;
        QString english;
        QString french;
    };
    // `value` is what must reach the clipboard, unmasked and without the spaces of the display:
    // the number is shown as "**** **** **** 1111" or in groups of four, but copied as sixteen
    // digits.
    const Row rows[] = {
        {true, 0, "4111111111111111", "Card number copied to clipboard", "Numéro de carte copié dans le presse-papier"},
        {true, 1, "05/27", "Expiry date (MM/YY) copied to clipboard", "Date d'expiration (MM/AA) copié dans le presse-papier"},
        {true, 2, "123", "CVV copied to clipboard", "CVV copié dans le presse-papier"},
        {false, 0, "FR7630006000011234567890189", "IBAN copied to clipboard", "IBAN copié dans le presse-papier"},
        {false, 1, "BNPAFRPPXXX", "BIC copied to clipboard", "BIC copié dans le presse-papier"},
        {false, 2, "JOHN SMITH", "Account holder name copied to clipboard", "Nom du titulaire copié dans le presse-papier"},
    };
    for (AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        for (const Row& r : rows) {
            SCOPED_TRACE(r.english.toStdString());
            std::unique_ptr<PaymentTileContentBase> body;
            // Built anew for each row, inside the language scope, so that the toast comes in the
            // right language and nothing is left from the row before.
            if (r.isCard) body = std::make_unique<CreditCardTileContent>(card("3_1", "Visa"));
            else body = std::make_unique<IbanTileContent>(iban("3_2", "Bank"));
            // Gives the body its full height, so that its last row has room to be clicked.
            body->resize(500, body->sizeHint().height());
            body->show();
            TileCard* tile = body->rows()[size_t(r.row)];
            // The row's tap, then its copy button: the same value, sensitive, shown or not.
            controls.clipboard->copies.clear();
            controls.toasts->shown.clear();
            QTest::mouseClick(tile->area(), Qt::LeftButton);
            // The row and its button are two ways to the same copy, which is why two copies and
            // two toasts are expected below.
            auto* button = tile->findChild<ClipboardButton*>();
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isSensitive());
            QTest::mouseClick(button, Qt::LeftButton);
            testsupport::drainEvents();
            ASSERT_EQ(controls.clipboard->copies.size(), 2u);
            for (const auto& copy : controls.clipboard->copies) {
                EXPECT_EQ(copy.value, r.value);
                EXPECT_TRUE(copy.isSensitive);
            }
            const QString toast = QStringLiteral("success: ") + (language == AppLanguage::english ? r.english : r.french);
            // Compares the whole list, so a missing, extra or differently worded toast fails too.
            EXPECT_EQ(controls.toasts->shown, (QStringList{toast, toast}));
        }
        // A failed copy.
        controls.clipboard->fails = true;
        controls.toasts->shown.clear();
        CreditCardTileContent body(card("3_1", "Visa"));
        body.show();
        QTest::mouseClick(body.rows()[0]->area(), Qt::LeftButton);
        EXPECT_EQ(controls.toasts->shown,
                  QStringList{QStringLiteral("error: ") + (language == AppLanguage::english
                                                                ? QStringLiteral("Could not copy content to clipboard.")
                                                                : QStringLiteral("La copie dans le presse-papier a échoué."))});
        // Both languages share this fake. Left on, the flag would make the copies of the French
        // round fail.
        controls.clipboard->fails = false;
    }
}

// Checks the menu by itself first, then hands its two actions straight to the view, so no popup
// has to be opened on screen.
TEST_F(PaymentsViewTest, TheMenuEditsAndDeletesAfterTheConfirmation) {
    ScopedPaymentState state({card("3_1", "Visa"), iban("3_2", "Bank")});
    PaymentsView* view = show();
    // The menu's entries, in order, with the divider between them.
    PaymentActionMenu menu(card("3_1", "Visa"));
    // The separator counts as an action, so Edit is at 0 and Delete at 2.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Edit"));
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actions()[2]->text(), QStringLiteral("Delete"));
    EXPECT_FALSE(ActionMenu::isDestructive(menu.actions()[0]));
    EXPECT_TRUE(ActionMenu::isDestructive(menu.actions()[2]));
    std::vector<PaymentAction> chosen;
    QObject::connect(&menu, &PaymentActionMenu::chosen, [&](PaymentAction action) { chosen.push_back(action); });
    menu.actions()[2]->trigger();
    EXPECT_TRUE(chosen.empty());  // once the menu has closed
    // The choice is sent through the event loop, so it arrives here and not during trigger().
    testsupport::drainEvents();
    EXPECT_EQ(chosen, std::vector<PaymentAction>{PaymentAction::delete_});
    EXPECT_EQ(toString(PaymentAction::edit), QStringLiteral("PaymentAction.edit"));
    EXPECT_EQ(toString(PaymentAction::delete_), QStringLiteral("PaymentAction.delete"));

    // Edit: the edition screen of the item's kind, with its id.
    view->act(filteredPaymentListState().value()->at(1), PaymentAction::edit);
    testsupport::drainEvents();
    auto* ibanEdition = dynamic_cast<IbanEditionScreen*>(navigator->top());
    ASSERT_NE(ibanEdition, nullptr);
    // The title shows that the right identifier was passed on, since the edition screen looks the
    // IBAN up by it.
    EXPECT_EQ(ibanEdition->form()->titleField()->text(), QStringLiteral("Bank"));
    navigator->pop();
    view->act(filteredPaymentListState().value()->at(0), PaymentAction::edit);
    testsupport::drainEvents();
    auto* cardEdition = dynamic_cast<CreditCardEditionScreen*>(navigator->top());
    ASSERT_NE(cardEdition, nullptr);
    EXPECT_EQ(cardEdition->form()->titleField()->text(), QStringLiteral("Visa"));
    navigator->pop();
    testsupport::drainEvents();

    struct Case {
        int item;
        bool confirm;
        bool fails;
        QStringList toasts;
    };
    // Cancelling deletes nothing and shows no toast. A confirmed deletion names the kind of item,
    // and a failed one shows the general error.
    const Case cases[] = {
        {0, false, false, {}},
        {0, true, false, {"success: Credit card deleted"}},
        {1, true, false, {"success: IBAN deleted"}},
        {1, true, true, {"error: An error occurred."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toasts.join(u',').toStdString());
        controls.toasts->shown.clear();
        // Cleared for each case so that the counts below stand for this case alone.
        stories->deleted.clear();
        stories->fails = c.fails;
        // The list still has both items after the earlier cases: the recording stories note a
        // deletion and leave the state alone, so index 1 stays valid.
        view->act(filteredPaymentListState().value()->at(size_t(c.item)), PaymentAction::delete_);
        auto* dialog = top<ConfirmationDialog>();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(c.confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        testsupport::drainEvents();
        // The request is recorded even when the stories are set to fail, so the last case also
        // counts one.
        EXPECT_EQ(stories->deleted.size(), c.confirm ? 1u : 0u);
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        // Back on the base route: the dialog closes after a cancel, a success and a failure alike.
        EXPECT_EQ(navigator->depth(), 1);
    }
}

}  // namespace
