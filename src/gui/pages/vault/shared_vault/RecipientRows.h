#pragma once

// The recipient lists of the shared-vault screens (model/view: one delegate
// paints every row, so lists of thousands of recipients scroll and reload
// smoothly). The rows a screen gives, top to bottom:
//
// | Kind         | Drawn                                                                    |
// |--------------|--------------------------------------------------------------------------|
// | header       | the screen's header widget laid over the row                              |
// | sectionTitle | the top of a bordered box: title (bold), "(description)" in italics, a divider |
// | recipient    | [check box] [green dot: the user's row] text [" (me)"] [tag] [⋮]           |
// | none         | "None" in italic grey, inside the box                                     |
// | sectionEnd   | the bottom of the box and 16 of space                                     |
// | footer       | 128 of blank space, so that the floating button never hides a row        |
//
// A recipient row's text comes from outside (names, e-mails) and is drawn as
// written after externalDisplayText, cut with an ellipsis. A greyed row is
// drawn in #C0C3D0 and cannot be activated; a picked row has a check icon on
// #F1F5FF.
//
// Keyboard: Up and Down move among the recipient rows; Space toggles the
// current row's check box, or activates it when it has none; Enter activates
// it; the Menu key and Shift+F10 open its menu. Mouse: the check box and the
// ⋮ button are hit-tested by the delegate; a click elsewhere on a row
// activates it; a right-click opens its menu.

#include "gui/widgets/HeaderListView.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

enum class RecipientRowKind { header, sectionTitle, recipient, none, sectionEnd, footer };

struct RecipientRow {
    RecipientRowKind kind = RecipientRowKind::recipient;
    QString text;         // the name or e-mail; the section's title
    QString description;  // a section's description
    QString tag;          // drawn in light purple at the right ("Owner")
    int64_t key = -1;     // the screen's identifier of the row (recipient id or index, position)
    bool boxed = false;   // inside a section's box
    bool isMe = false;
    bool meSuffix = false;  // " (me)" after the text
    bool dot = false;       // the green dot of the user's row
    bool checkable = false;
    bool checked = false;
    bool hasMenu = false;
    bool greyed = false;
    bool picked = false;
    bool activatable = false;
};

namespace RecipientRowRole {
enum : int { kind = Qt::UserRole + 1, checkable, checked, hasMenu, greyed, picked, activatable, key };
}

class RecipientRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces every row (one reset).
    void setRows(std::vector<RecipientRow> rows);
    // Changes one row in place (one dataChanged).
    void setRow(int row, RecipientRow value);
    const std::vector<RecipientRow>& rows() const { return m_rows; }
    const RecipientRow& rowAt(int row) const { return m_rows[size_t(row)]; }
    // The first row of that kind holding that key, or -1.
    int rowOfKey(int64_t key) const;
    // The header row's height changed.
    void notifyHeaderChanged();

private:
    std::vector<RecipientRow> m_rows;
};

class RecipientRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    static constexpr int kPadding = 12;
    static constexpr int kBoxMargin = 12;
    static constexpr int kCheckSize = 20;
    static constexpr int kMenuWidth = 48;
    static constexpr int kFooterHeight = 128;

    explicit RecipientRowDelegate(const RecipientRowModel* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The check box and the ⋮ button of a recipient row drawn in rect.
    static QRect checkRect(const RecipientRow& row, const QRect& rect);
    static QRect menuRect(const RecipientRow& row, const QRect& rect);
    void setHeaderHeight(std::function<int(int width)> height) { m_headerHeight = std::move(height); }

private:
    const RecipientRowModel* m_model;
    std::function<int(int)> m_headerHeight;
};

class RecipientRowList : public HeaderListView {
    Q_OBJECT
public:
    // The model is the caller's; header: the widget laid over a header row (may be null).
    RecipientRowList(RecipientRowModel* model, QWidget* header, QWidget* parent = nullptr);

    RecipientRowModel* rowModel() const { return m_model; }
    // The current row when it is a recipient row, -1 otherwise.
    int currentRow() const;
    // Where a row's check box and ⋮ button are, in viewport coordinates (tests click there).
    QRect checkBoxRect(int row) const;
    QRect menuButtonRect(int row) const;

signals:
    void toggleRequested(int row, bool willBeChecked);
    void menuRequested(int row, QPoint globalPosition);
    void activated(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool hasHeaderRow() const override;
    void headerChanged() override;

private:
    bool isRecipient(int row) const;
    void moveCurrent(int step);
    void press(int row);
    void requestMenu(int row, std::optional<QPoint> globalPosition);

    RecipientRowModel* m_model;
    RecipientRowDelegate* m_delegate;
};
