#pragma once

// The credentials tab's list: one QListView over the flat rows of the
// filtered folder tree (FolderTree::getFlatListOfFoldersAndItems), one
// delegate painting every row, and one real widget, the card of the expanded
// credential, laid over its row.
//
// Rows: a folder (40 high: depth bars, chevron, folder icon, name, " • " and
// its credential count, "Cyclic tree!" for a folder in a parent cycle, ⋮), a
// collapsed credential (56 high: depth bars, the 30-wide strength column, a
// light grey card with the kind icon, the name, the half-opacity shared mark
// and ⋮ or, in selection mode, a check box), the "No element" row of an empty
// folder (20 high). Names come from shared vaults and imports: they are
// painted as plain text after externalDisplayText.
//
// Everything the delegate reads is O(1): the counts are the folder models',
// the strengths the accounts', the access level is cached per shared vault
// for the current tree, and the selection is a set of identifiers.
//
// Folding one folder replaces only the rows that changed; a new tree resets
// the rows and keeps the first visible row and the expanded credential by
// identifier. The card of the expanded credential is destroyed (not hidden)
// whenever its row collapses or leaves the list and by releaseExpanded().

#include "business_logic/business_state/search/FolderIdSet.h"
#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "gui/widgets/TileList.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

enum class CredentialRowKind { folder, credential, emptyFolder, unknown };
CredentialRowKind credentialRowKind(const CredentialElementState& element);

// The control at the end of a row.
enum class RowControl { none, sharedFolderMenu, folderMenu, sharedCredentialMenu, credentialMenu, checkBox };

// Which control a row carries. A folder keeps its menu in selection mode; a
// credential shows a menu outside selection mode and a check box in it, each
// only where the user may act on it.
RowControl rowControlFor(CredentialRowKind kind, const QString& id, bool isSharedVault, bool isOneElementSharedVault,
                         AccessLevel level, bool selectionMode);

class FolderForDisplay;

// How a folder row is drawn: indented by depth (a grey bar per level), the
// fold chevron, the folder icon, the name (plain text, or the given one),
// " • " and its count, "Cyclic tree!" for a folder in a parent cycle, and,
// for the pickers, a right chevron at the end; greyed at 38 % opacity.
struct FolderRowLook {
    int64_t depth = 0;
    bool unfolded = true;
    bool trailingChevron = false;
    bool greyed = false;
    std::optional<QString> name;
};
void paintFolderRow(QPainter* painter, const QRect& rect, const FolderForDisplay& folder, const FolderRowLook& look);

class CredentialListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kFolderHeight = 40;
    static constexpr int kCredentialHeight = 56;
    static constexpr int kEmptyRowHeight = 20;

    explicit CredentialListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // A new tree and folding: the rows are reset.
    void setTree(FolderTreePtr tree, QSet<QString> folded);
    // The same tree with another folding: only the rows that changed are removed and inserted.
    void setFolded(QSet<QString> folded);
    // Selection mode (a set, even empty) or none.
    void setSelection(std::optional<QSet<QString>> selectedIds);

    const FolderTreePtr& tree() const { return m_tree; }
    const std::vector<CredentialElementWithDepthAndFoldState>& rows() const { return m_rows; }
    const CredentialElementWithDepthAndFoldState& rowAt(int row) const { return m_rows[size_t(row)]; }
    int rowOf(const QString& id) const;
    CredentialRowKind kindAt(int row) const { return m_kinds[size_t(row)]; }
    bool selectionMode() const { return m_selection.has_value(); }
    bool isSelected(const QString& id) const { return m_selection && m_selection->contains(id); }
    // The level on an element, cached per shared vault for the current tree.
    AccessLevel accessLevelOf(const QString& id) const;
    RowControl controlAt(int row) const;

    // The expanded credential (by identifier), or empty.
    const QString& expandedId() const { return m_expandedId; }
    void setExpandedId(const QString& id);
    bool isExpandedRow(int row) const;
    // The height of the expanded card, which the delegate gives its row.
    void setExpandedHeight(int height);
    int expandedHeight() const { return m_expandedHeight; }

    // Reports a row of an unknown kind once (a programming error).
    static void reportUnknownKind(const CredentialElementState& element);

private:
    void rebuildKinds();
    std::vector<CredentialElementWithDepthAndFoldState> flatten() const;

    FolderTreePtr m_tree;
    QSet<QString> m_folded;
    std::vector<CredentialElementWithDepthAndFoldState> m_rows;
    std::vector<CredentialRowKind> m_kinds;
    std::optional<QSet<QString>> m_selection;
    mutable QHash<QString, AccessLevel> m_levels;
    QString m_expandedId;
    int m_expandedHeight = kCredentialHeight;
};

class CredentialListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kDepthStep = 21;  // 11 gap, 2 bar, 8 gap
    static constexpr int kStrengthWidth = 30;
    static constexpr int kMenuWidth = 36;

    explicit CredentialListDelegate(CredentialListModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Areas of a row (in the row's rectangle).
    QRect controlRect(const QRect& row, int index) const;
    QRect sharedMarkRect(const QRect& row, int index) const;
    int contentLeft(int index) const;

private:
    // A collapsed credential's name, elided to its room, and the shared mark
    // after it (a null rectangle for an element that is not shared).
    struct NameLayout {
        QRect nameRect;
        QString name;
        QRect sharedMark;
    };
    NameLayout nameLayout(const QRect& row, int index) const;
    void paintFolder(QPainter* painter, const QRect& rect, int row) const;
    void paintCredential(QPainter* painter, const QRect& rect, int row) const;
    void paintEmptyRow(QPainter* painter, const QRect& rect, int row) const;
    void paintDepthBars(QPainter* painter, const QRect& rect, int64_t depth, int barHeight) const;
    void paintControl(QPainter* painter, const QRect& rect, int row) const;

    CredentialListModel* m_model;
};

// The header and body of the expanded credential, tinted with the accent colour.
class CredentialTile : public QFrame {
    Q_OBJECT
public:
    enum class Kind { internetAccount, secureCode, connectorAccount };
    // The body of a kind of credential, filled by the screens of that kind; none: an empty body.
    using BodyProvider = std::function<QWidget*(const CredentialElementStatePtr& element)>;
    static BodyProvider& bodyProvider(Kind kind);

    CredentialTile(CredentialElementStatePtr element, bool tappable, QWidget* parent = nullptr);
    const CredentialElementStatePtr& element() const { return m_element; }
    QWidget* header() const { return m_header; }

signals:
    void tapped();
    void menuRequested(QPoint globalPosition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CredentialElementStatePtr m_element;
    QWidget* m_header;
    bool m_tappable;
};

// CredentialListFolded: the list itself.
class CredentialListView : public OpenRowListView {
    Q_OBJECT
public:
    explicit CredentialListView(QWidget* parent = nullptr);
    ~CredentialListView() override;

    // Ctrl+C (main) and Ctrl+B (login) on the current credential row copy a
    // value of its body, through the copies of the bodies' screens, which fill
    // this. Answers whether the row's kind has such copies: the key is then
    // used up even when nothing was copied (blind access, empty value).
    enum class CopyKey { main, login };
    using CopyShortcut = std::function<bool(const CredentialElementStatePtr& element, CopyKey key)>;
    static CopyShortcut& copyShortcut();

    CredentialListModel* listModel() const { return m_model; }
    CredentialListDelegate* delegate() const { return m_delegate; }
    // The card of the expanded credential, or null.
    CredentialTile* expandedTile() const { return static_cast<CredentialTile*>(openWidget()); }

    // A new tree: rows rebuilt, first visible row and expanded credential kept by identifier.
    void setTree(FolderTreePtr tree, QSet<QString> folded);
    void setFolded(QSet<QString> folded);
    // The row's tap: fold or unfold a folder, expand or collapse a credential; nothing on a forced row.
    void tapRow(int row);
    // Forgets the expanded credential and destroys its card.
    void releaseExpanded();

signals:
    // A folder's tap: the view asks the stored folding to switch.
    void folderSwitchRequested(const QString& folderId);
    void menuRequested(CredentialElementStatePtr element, RowControl control, QPoint globalPosition);
    void selectionToggled(CredentialElementStatePtr element, bool selected);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    int openRow() const override;
    int openWidgetWidth() const override;
    bool setOpenWidgetHeight(int measured) override;
    QRect openWidgetRect(const QRect& row, int width) const override;

private:
    void syncTile();
    void requestMenu(int row, QPoint globalPosition);
    QString firstVisibleId() const;

    CredentialListModel* m_model;
    CredentialListDelegate* m_delegate;
};
