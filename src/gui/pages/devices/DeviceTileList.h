#pragma once

// The list both device tabs share (model/view: one delegate paints every
// tile). Rows, top to bottom: the header (one widget, laid over its row: the
// intro text and, while the user should add a device, the orange advice
// tile, 12 in from the sides), one tile per device, then a blank row of 128
// so that the floating add button never hides the last tile. A 1-px divider
// separates the rows.
//
// A tile (DeviceTileDelegate): the devices glyph (dark grey), then the name
// (elementTitle, #111111, plain text) followed for this very device by
// " (current)" in #4D54D1; under it either one orange line (warningLine) or
// the detail lines (hintRegular); the ⋮ button at the right when the tile has
// a menu. Names and other texts from servers are shown after
// externalDisplayText.
//
// Keyboard: Up and Down move between tiles (the header and the blank row are
// skipped), the Menu key and Shift+F10 open the current tile's menu; a click
// on the ⋮ button and a right-click open the clicked tile's.

#include "gui/widgets/HeaderListView.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class AdviceTile;

namespace DeviceListRole {
enum : int {
    kind = Qt::UserRole + 1,  // DeviceRowKind
    name,                     // QString, as received
    isCurrent,                // bool
    hasMenu,                  // bool
    warningLine,              // QString: shown in orange in place of the detail lines; empty for none
    detailLines,              // QStringList
    lastActivity,             // QString: the personal tiles' "Last active …" line
};
}

enum class DeviceRowKind { header, device, footer };

// Row 0 is the header, rows 1..deviceCount() the devices, the last one the blank row.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kFooterHeight = 128;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    virtual int deviceCount() const = 0;
    // The device's position in the list for a row, -1 for the header and the blank row.
    int deviceOfRow(int row) const;
    static int rowOfDevice(int device) { return device + 1; }

    // The header's height changed (the advice tile came or went, a new width).
    void notifyHeaderChanged();

protected:
    virtual QVariant deviceData(int device, int role) const = 0;
};

class DeviceTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPadding = 12;
    static constexpr int kIconSize = 24;
    static constexpr int kMenuWidth = 48;

    explicit DeviceTileDelegate(QObject* parent = nullptr);

    // The header and the blank row here; a tile's row through paintTile and tileSizeHint.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The ⋮ button of a tile's row.
    static QRect menuRect(const QRect& row);
    // The header's height at a width (set by the list).
    void setHeaderHeight(std::function<int(int width)> height) { m_headerHeight = std::move(height); }

protected:
    // A device's tile (other lists of the same frame paint their own rows).
    virtual void paintTile(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    virtual QSize tileSizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const;

private:
    std::function<int(int)> m_headerHeight;
};

class DeviceTileList : public HeaderListView {
    Q_OBJECT
public:
    // The model is the caller's (it may be shared with tests); header: the widget of row 0;
    // delegate: the rows' painter, a device tile's when none (the list owns it).
    DeviceTileList(DeviceListModel* model, QWidget* header, QWidget* parent = nullptr,
                   DeviceTileDelegate* delegate = nullptr);

    DeviceListModel* deviceModel() const { return m_model; }
    // The row of the current tile, -1 when none.
    int currentDevice() const;

signals:
    // The user asked for a tile's menu (only tiles that have one).
    void menuRequested(int device, QPoint globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void headerChanged() override;

private:
    void requestMenu(int row, std::optional<QPoint> globalPosition);
    void moveCurrent(int step);

    DeviceListModel* m_model;
    DeviceTileDelegate* m_delegate;
};

// The header row's widget: the intro (hintRegular) and, below it, the advice
// tile with the warning, shown or not; 12 in from the sides.
class DeviceListHeader : public QWidget {
    Q_OBJECT
public:
    DeviceListHeader(const QString& intro, const QString& warning, QWidget* parent = nullptr);
    void setWarningShown(bool shown);
    AdviceTile* warningTile() const { return m_warning; }

private:
    AdviceTile* m_warning;
};
