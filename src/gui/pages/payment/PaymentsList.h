#pragma once

// The payment tab's list: one QListView over the filtered cards and IBANs,
// one delegate painting every tile (PaymentTile: 2 above and below, a 1-px
// border, radius 8; its 48-high PaymentTileHeader: the item's icon, a 4 gap,
// the title semibold and the ⋮ area), and one real widget, the body of the
// open tile (CreditCardTileContent or IbanTileContent), laid under the open
// tile's header.
//
// One item is open at most, kept by identifier: a tap on the open header
// closes it, on another header moves the opening there. The body is
// destroyed (never hidden) when its tile closes, when its item leaves the
// list and by releaseOpen() (another tab, a lock), so that its values are
// hidden again at the next opening. Titles are user data, painted as plain
// text after externalDisplayText.
//
// Keyboard: Up and Down move between tiles, Enter or Space open or close the
// current one, the context-menu key and Shift+F10 open its ⋮ menu.

#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/TileList.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStyledItemDelegate>

// The entries of a tile's menu, in order.
enum class PaymentAction { edit, delete_ };
// "PaymentAction.edit", "PaymentAction.delete".
QString toString(PaymentAction action);

// The item's title: the card's or the IBAN's.
QString paymentTitle(const PaymentElement& element);
// The item's icon: the card glyph or the "123" glyph, in #323232.
QPixmap paymentIcon(const PaymentElement& element, int size = 24);
// The body of an open tile for the item (none for an unknown kind).
QWidget* paymentTileContent(const PaymentElementPtr& element);

// The ⋮ menu of a tile: "Edit", a divider, "Delete" in red. The choice is
// signalled once the menu has closed.
class PaymentActionMenu : public ActionMenu {
    Q_OBJECT
public:
    explicit PaymentActionMenu(PaymentElementPtr element, QWidget* parent = nullptr);
    const PaymentElementPtr& element() const { return m_element; }
    QAction* actionOf(PaymentAction action) const;

signals:
    void chosen(PaymentAction action);

private:
    PaymentElementPtr m_element;
};

class PaymentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kMargin = 2;
    static constexpr int kClosedHeight = 48 + 2 * kMargin;

    explicit PaymentListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setItems(SharedList<PaymentElementPtr> items);
    const PaymentElementPtr& itemAt(int row) const { return (*m_items)[size_t(row)]; }
    int rowOf(const QString& id) const;

    const QString& openId() const { return m_openId; }
    void setOpenId(const QString& id);
    bool isOpenRow(int row) const;
    // The height of the open tile's body, which the delegate adds to its row.
    void setBodyHeight(int height);
    int bodyHeight() const { return m_bodyHeight; }

private:
    SharedList<PaymentElementPtr> m_items;
    QString m_openId;
    int m_bodyHeight = 0;
};

// Paints each PaymentTile and its PaymentTileHeader.
class PaymentTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 48;
    static constexpr int kMenuWidth = 40;
    // Open and closed looks.
    static QColor borderColor(bool open);
    static QColor backgroundColor(bool open);

    explicit PaymentTileDelegate(PaymentListModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Areas of a row (in the row's rectangle).
    static QRect tileRect(const QRect& row);
    static QRect headerRect(const QRect& row);
    static QRect menuRect(const QRect& row);

private:
    PaymentListModel* m_model;
};

class PaymentsList : public OpenRowListView {
    Q_OBJECT
public:
    explicit PaymentsList(QWidget* parent = nullptr);
    ~PaymentsList() override;

    PaymentListModel* listModel() const { return m_model; }
    // The body of the open tile, or null.
    QWidget* openBody() const { return openWidget(); }

    // A new list: the open item kept by identifier (closed when it left).
    void setItems(SharedList<PaymentElementPtr> items);
    // A header's tap: opens the row's item, or closes it when it is the open one.
    void tapRow(int row);
    // Forgets the open item and destroys its body.
    void releaseOpen();

signals:
    void menuRequested(PaymentElementPtr element, QPoint globalPosition);

protected:
    // The body under the open tile's header.
    int openRow() const override;
    int openWidgetWidth() const override;
    bool setOpenWidgetHeight(int measured) override;
    QRect openWidgetRect(const QRect& row, int width) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void syncBody();
    void requestMenu(int row, QPoint globalPosition);

    PaymentListModel* m_model;
    PaymentTileDelegate* m_delegate;
};
