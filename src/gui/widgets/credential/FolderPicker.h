#pragma once

// The folder picker, used by every move and by the creation forms.
//
// showFolderPicker(navigator, elements) pushes the picker page ("_FolderList":
// a full-window dialog route with its own bar, titled "Pick a folder", and a
// close button) and completes with the folder chosen, or null when the page
// closed without one (close button, Escape, navigation). Its rows are the
// folders of flatFilteredFolderListState (the root first, labelled "Root
// folder"), drawn like the credential list's folders, unfolded, with a right
// chevron and indented by depth. The folders that none of the elements may
// go to (unusableFoldersForPicker) are greyed and ignore clicks and Enter; a
// usable one asks "Pick folder "<name>"?" and, confirmed while the page is
// still shown, closes it with that folder. Below the rows a SearchFooter on
// folderSearchState; the search text stays between openings. Keyboard: the
// arrows and Enter on the rows, Ctrl+F to the search field, Escape closes.
//
// FolderPickerFormField(onChanged): the read-only "Create in folder" field
// of the creation forms. It starts on the root (the first folder of
// flatFolderListState) and reports nothing until used; a click, Enter or
// Space opens the picker with no element, and a chosen folder is shown and
// its identifier reported. A picker closed without a choice keeps the
// previous choice and reports nothing. Toasts keep clear of the field
// (TessarynToasts::keepClear).

#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/app/Route.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <vector>

class FolderIcon;
class Navigator;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class SearchFooter;
class TessarynButton;

using FolderForDisplayPtr = std::shared_ptr<const FolderForDisplay>;

// The picker's rows: folders with their depth, and whether each may be picked.
class FolderPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;
    // Qt::UserRole: whether the row may be picked (bool).
    static constexpr int kUsableRole = Qt::UserRole;

    explicit FolderPickerModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows that are not folders are left out.
    void setRows(const FolderRowList& rows, QSet<QString> unusable);
    FolderForDisplayPtr folderAt(int row) const;
    int64_t depthAt(int row) const;
    bool isUsable(int row) const;
    int rowOf(const QString& id) const;
    // The name a row shows: "Root folder" for the root, else the folder's own (plain text).
    QString displayNameAt(int row) const;

private:
    struct Row {
        FolderForDisplayPtr folder;
        int64_t depth;
        bool usable;
    };
    std::vector<Row> m_rows;
};

class FolderPickerDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FolderPickerDelegate(FolderPickerModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    FolderPickerModel* m_model;
};

// The picker page (the route "_FolderList").
class FolderPickerPage : public Route {
    Q_OBJECT
public:
    explicit FolderPickerPage(std::vector<CredentialElementStatePtr> elements, QWidget* parent = nullptr);
    ~FolderPickerPage() override;

    QListView* listView() const { return m_list; }
    FolderPickerModel* model() const { return m_model; }
    SearchFooter* footer() const { return m_footer; }
    TessarynButton* closeButton() const { return m_close; }
    QLabel* titleLabel() const { return m_title; }

    // A click or Enter on a row: nothing on a greyed row; else the
    // confirmation, then the page closes with the folder.
    QCoro::Task<> pick(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    std::vector<CredentialElementStatePtr> m_elements;
    QLabel* m_title;
    TessarynButton* m_close;
    QListView* m_list;
    FolderPickerModel* m_model;
    SearchFooter* m_footer;
    std::vector<Subscription> m_subscriptions;
};

// The folder chosen, or null when the picker closed without a choice.
QCoro::Task<FolderForDisplayPtr> showFolderPicker(Navigator& navigator,
                                                  std::vector<CredentialElementStatePtr> elements = {});

class FolderPickerFormField : public QWidget {
    Q_OBJECT
public:
    explicit FolderPickerFormField(std::function<void(QString folderId)> onChanged, QWidget* parent = nullptr);

    // The folder shown (the root at first; null while the vault has no folder list).
    const FolderForDisplayPtr& chosen() const { return m_chosen; }
    QLineEdit* lineEdit() const { return m_line; }
    QLabel* labelWidget() const { return m_label; }
    FolderIcon* folderIcon() const { return m_icon; }

    // Opens the picker and takes its answer.
    QCoro::Task<> open();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void display(const FolderForDisplayPtr& folder);

    std::function<void(QString)> m_onChanged;
    FolderForDisplayPtr m_chosen;
    QLabel* m_label;
    QLineEdit* m_line;
    QHBoxLayout* m_iconSlot;
    FolderIcon* m_icon = nullptr;
    bool m_opening = false;
};

// Registers "showFolderPicker" (given "elements") and "FolderPickerFormField"
// (given "onChanged") in the ScreenFactory.
void registerFolderPickerScreens();
