#pragma once

// The payment tab of the vault screen, 12 in from each side: the safety hint
// (not in a Pro vault), then the "Add your first element" button (no item, no
// search text), the list, or "No element matches your search"; a 64-high
// strip; and the search footer on the vault's payment search text, with its
// add menu ("Add a credit card", "Add an IBAN") pinned to the bottom.
//
// The open tile and the add menu's flag live while the tab is shown: leaving
// it (another tab, a lock) closes both and destroys the open tile's body.
// The search text is the vault's and survives the tab.
//
// A tile's menu: Edit pushes the card's or IBAN's edition screen with its id;
// Delete asks the deletion story, which confirms "Delete this item?" first.

#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/app/Route.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <vector>

class ClickableArea;
class PaymentActionMenu;
class PaymentsList;
class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QPushButton;
class QStackedWidget;
class SearchFooter;
enum class PaymentAction;

// The foldable "Is it safe to keep my bank information here?" card.
class SafetyHintTile : public QFrame {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;
    explicit SafetyHintTile(QWidget* parent = nullptr);

    bool isUnfolded() const { return m_unfolded; }
    void flip();
    ClickableArea* area() const { return m_area; }
    QLabel* answerLabel() const { return m_answer; }
    // Ends the cross-fade at once (screenshots).
    void finishAnimation();

private:
    bool m_unfolded = false;
    ClickableArea* m_area = nullptr;
    QLabel* m_answer = nullptr;
    QWidget* m_gap = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_fade = nullptr;
};

// "Add your first element": opens the footer's add menu.
class PaymentListEmpty : public QWidget {
    Q_OBJECT
public:
    explicit PaymentListEmpty(ObservableValue<bool>& addMenuOpen, QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }

private:
    QPushButton* m_button;
};

class PaymentsView : public Route {
    Q_OBJECT
public:
    enum class Body { empty, list, nothingFound };
    explicit PaymentsView(QWidget* parent = nullptr);
    ~PaymentsView() override;

    Body body() const { return m_body; }
    SafetyHintTile* safetyHint() const { return m_hint; }
    PaymentListEmpty* emptyState() const { return m_empty; }
    PaymentsList* list() const { return m_list; }
    QLabel* nothingFoundLabel() const { return m_nothingFound; }
    SearchFooter* footer() const { return m_footer; }
    ObservableValue<bool>& addMenuOpen() { return m_addMenuOpen; }
    // The tile menu last opened (while it lives).
    PaymentActionMenu* actionMenu() const;

    // What a tile menu's entry does for the item.
    void act(const PaymentElementPtr& element, PaymentAction action);
    QCoro::Task<> deleteItem(PaymentElementPtr element);

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeOverlays();
    void openMenu(const PaymentElementPtr& element, QPoint globalPosition);

    ObservableValue<bool> m_addMenuOpen{false};
    Body m_body = Body::empty;
    QWidget* m_bodyHost = nullptr;
    SafetyHintTile* m_hint = nullptr;
    QStackedWidget* m_stack = nullptr;
    PaymentListEmpty* m_empty = nullptr;
    PaymentsList* m_list = nullptr;
    QLabel* m_nothingFound = nullptr;
    SearchFooter* m_footer = nullptr;
    QPointer<QMenu> m_menu;
    std::vector<Subscription> m_subscriptions;
};

// Registers the payment tab and the card and IBAN screens in the ScreenFactory.
void registerPaymentScreens();
